// The speakers on the SDL audio device. The header keeps SDL to itself.
#pragma once

#include <memory>
#include <string>

#include "front/native/speakers.h"

namespace zirv::host {

// `program` begins the line the speakers say when they close (what was left out).
std::unique_ptr<Speakers> MakeSdlSpeakers(const std::string& program);

}  // namespace zirv::host
