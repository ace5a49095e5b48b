// The program's entry: what runs when DOS starts it.
#pragma once

namespace zirv::intro {

// The initialisation of the runtime and console, the start-up tables of the graphics, the
// player's defaults, then the start-up and the show.
void ProgramEntry();

// Every program-wide variable of every layer back to its value at program start, so that one
// process (a test, a fuzzer, a benchmark) can run the program more than once.
void ResetProgramState();

}  // namespace zirv::intro
