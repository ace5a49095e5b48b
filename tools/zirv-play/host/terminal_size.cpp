/*
 * Reads the window size with an ioctl and turns SIGWINCH into a flag to poll, since a signal
 * handler may do little more than store a sig_atomic_t.
 */
#include "tools/zirv-play/host/terminal_size.h"

#include <sys/ioctl.h>

#include <csignal>

namespace zirv::play {

namespace {

volatile sig_atomic_t resized = 0;
bool watching = false;

void OnResize(int) { resized = 1; }

}  // namespace

TerminalSize QueryTerminalSize(int fd) {
  TerminalSize size;
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return size;
  // A reported 0 keeps the default for that dimension alone.
  if (ws.ws_col > 0) size.columns = ws.ws_col;
  if (ws.ws_row > 0) size.rows = ws.ws_row;
  return size;
}

void WatchTerminalResizes() {
  if (watching) return;
  watching = true;
  struct sigaction action {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  // Reads and waits of the player go on undisturbed.
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

bool TakeTerminalResize() {
  if (!resized) return false;
  // Several resizes between two calls count as one.
  resized = 0;
  return true;
}

}  // namespace zirv::play
