// The terminal's size, asked of it once and again whenever it says it changed (SIGWINCH).
#pragma once

namespace zirv::play {

struct TerminalSize {
  int columns = 80;
  int rows = 24;
};

// The size of the terminal on `fd`; 80 by 24 when it does not say.
TerminalSize QueryTerminalSize(int fd);

// Starts listening for the terminal's resizes (once per process; the handler only raises a
// flag).
void WatchTerminalResizes();
// True once the terminal was resized since the last call.
bool TakeTerminalResize();

}  // namespace zirv::play
