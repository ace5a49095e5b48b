// The terminal as the run found it. The single-key read puts the terminal into a raw mode
// (no echo, no line editing) for as long as it waits; whatever way the run ends (a return, an
// exception, exit(), a second Ctrl+C) the terminal gets its settings back.
#pragma once

#include <termios.h>

namespace zirv::host {

// Raw mode on a terminal for the lifetime of the object: no echo, one key at a time, Ctrl+C
// still a signal. Does nothing when `fd` is not a terminal. Nested uses restore in order.
class RawTerminal {
 public:
  explicit RawTerminal(int fd = 0);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool active() const { return active_; }

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};
};

// Puts back the settings the first RawTerminal found, if one is still active. Safe in a
// signal handler.
void RestoreTerminal();

}  // namespace zirv::host
