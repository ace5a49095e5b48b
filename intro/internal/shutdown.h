// The one regular end of the program, from the end of the show or from Escape.
#pragma once

#include <cstdint>

namespace zirv::intro {

struct ShutdownState {
  uint8_t begun = 0;
};
extern ShutdownState shutdownState;

inline bool ShutdownBegun() { return shutdownState.begun != 0; }

// Stops the music, releases everything the start-up obtained in its fixed order, gives the
// keyboard and timer back, deletes the module file, restores the text screen and prints the
// closing line. Never returns: the program ends with exit code 0, and whatever scene was
// running is abandoned. It must run once only: the keyboard service asks ShutdownBegun
// before it starts it.
[[noreturn]] void Shutdown();

}  // namespace zirv::intro
