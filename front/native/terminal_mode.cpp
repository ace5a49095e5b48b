#include "front/native/terminal_mode.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "front/core/stop_signals.h"

namespace zirv::host {

namespace {

// What the outermost raw mode found; kept apart from the objects so that a signal handler
// and exit() can put it back.
struct TerminalState {
  termios found{};
  int fd = -1;
  volatile sig_atomic_t saved = 0;
  int depth = 0;
  bool atexitInstalled = false;
};
TerminalState terminal;

void RestoreAtExit() { RestoreTerminal(); }

}  // namespace

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (!isatty(fd_) || tcgetattr(fd_, &saved_) != 0) return;
  if (terminal.depth == 0) {
    terminal.found = saved_;
    terminal.fd = fd_;
    terminal.saved = 1;
    if (!terminal.atexitInstalled) {
      std::atexit(RestoreAtExit);
      SetAbruptEndRestore(RestoreTerminal);
      terminal.atexitInstalled = true;
    }
  }
  termios raw = saved_;
  // No echo and no line editing, one byte at a time; ISIG stays so that Ctrl+C is a signal.
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) return;
  ++terminal.depth;
  active_ = true;
}

RawTerminal::~RawTerminal() {
  if (!active_) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  if (--terminal.depth == 0) terminal.saved = 0;
}

void RestoreTerminal() {
  if (terminal.saved) tcsetattr(terminal.fd, TCSANOW, &terminal.found);
}

}  // namespace zirv::host
