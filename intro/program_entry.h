// The program's entry: what runs when DOS starts it.
#pragma once

namespace zirv::intro {

// The initialisation of the runtime and console, the start-up tables of the graphics, the
// player's defaults, then the start-up and the show.
void ProgramEntry();

}  // namespace zirv::intro
