// The music travels inside the program in two pieces; the player's loader reads modules
// from files only, so the start-up writes the pieces into a temporary file and loads that.
#pragma once

#include <string_view>

#include "intro/program_entry.h"

namespace zirv::intro {

// In the root of drive C, whatever the current drive and directory.
constexpr std::string_view moduleFileName = kModuleFilePath;

// Creates (or replaces) the file and writes both pieces. Any failure, a short write
// included, ends the program through the runtime's fatal-error path and leaves whatever
// was written.
void WriteModuleFile();

}  // namespace zirv::intro
