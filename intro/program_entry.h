// The program's entry: what runs when DOS starts it.
#pragma once

#include <string_view>

namespace zirv::intro {

// The initialisation of the runtime and console, the start-up tables of the graphics, the
// player's defaults, then the start-up and the show.
void ProgramEntry();

// The same after every program-wide variable is back at its start value: for a front end
// that runs the program again in its process (a seek back to an earlier moment).
void ProgramEntryAfterReset();

// The temporary file the program writes its module into on drive C, and deletes at the end.
inline constexpr std::string_view kModuleFilePath = "c:\\$$zirv$$.mod";

// The show's scenes are numbered 1 to this; each announces itself on the scene marker port.
constexpr int kSceneCount = 21;

}  // namespace zirv::intro
