// The speakers on the SDL audio device. The header keeps SDL to itself.
#pragma once

#include <memory>

#include "front/native/speakers.h"

namespace zirv::host {

std::unique_ptr<Speakers> MakeSdlSpeakers();

}  // namespace zirv::host
