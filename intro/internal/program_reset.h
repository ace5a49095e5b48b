// Running the program more than once in one process.
#pragma once

namespace zirv::intro {

// Every program-wide variable of every layer back to its value at program start, so that one
// process (a test, a fuzzer, a benchmark) can run the program more than once.
void ResetProgramState();

}  // namespace zirv::intro
