// What `zirv --help` prints: the options, the card kinds, the window's keys and the
// environment the program reads.
#pragma once

#include <string>

namespace zirv::host {

std::string UsageText();

}  // namespace zirv::host
