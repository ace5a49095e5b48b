#include "platform/host/terminal_mode.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/devices/keyboard_controller.h"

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

struct StopState {
  volatile sig_atomic_t pending = 0;
  volatile sig_atomic_t signals = 0;
  volatile sig_atomic_t first = 0;  // the number of the first signal of the run
  bool installed = false;
};
StopState stop;

// What the second Ctrl+C cleans up; plain arrays, as a signal handler may only read them.
struct AbruptEnd {
  static constexpr int kFiles = 16;
  static constexpr int kProcesses = 4;
  char files[kFiles][4096] = {};
  volatile sig_atomic_t fileUsed[kFiles] = {};
  volatile sig_atomic_t processes[kProcesses] = {};
};
AbruptEnd abrupt;

void CleanUpAbruptly() {
  for (int i = 0; i < AbruptEnd::kProcesses; ++i) {
    if (abrupt.processes[i] > 0) kill(pid_t(abrupt.processes[i]), SIGKILL);
  }
  for (int i = 0; i < AbruptEnd::kFiles; ++i) {
    if (abrupt.fileUsed[i]) unlink(abrupt.files[i]);
  }
}

void RestoreAtExit() { RestoreTerminal(); }

void OnStopSignal(int number) {
  stop.signals = stop.signals + 1;
  if (stop.first == 0) stop.first = number;
  if (stop.signals >= 2) {
    // The program did not end on the first request: leave now, terminal first, and take
    // the half-made captures along.
    RestoreTerminal();
    CleanUpAbruptly();
    std::signal(number, SIG_DFL);
    raise(number);
    return;
  }
  stop.pending = 1;
}

}  // namespace

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (!isatty(fd_) || tcgetattr(fd_, &saved_) != 0) return;
  if (terminal.depth == 0) {
    terminal.found = saved_;
    terminal.fd = fd_;
    terminal.saved = 1;
    if (!terminal.atexitInstalled) {
      std::atexit(RestoreAtExit);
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

int AddAbruptEndFile(const std::string& path) {
  if (path.size() >= sizeof abrupt.files[0]) return -1;
  for (int i = 0; i < AbruptEnd::kFiles; ++i) {
    if (abrupt.fileUsed[i]) continue;
    std::memcpy(abrupt.files[i], path.c_str(), path.size() + 1);
    abrupt.fileUsed[i] = 1;
    return i;
  }
  return -1;
}

void RemoveAbruptEndFile(int slot) {
  if (slot >= 0 && slot < AbruptEnd::kFiles) abrupt.fileUsed[slot] = 0;
}

int AddAbruptEndProcess(int pid) {
  for (int i = 0; i < AbruptEnd::kProcesses; ++i) {
    if (abrupt.processes[i] != 0) continue;
    abrupt.processes[i] = pid;
    return i;
  }
  return -1;
}

void RemoveAbruptEndProcess(int slot) {
  if (slot >= 0 && slot < AbruptEnd::kProcesses) abrupt.processes[slot] = 0;
}

void InstallStopSignals() {
  if (stop.installed) return;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a sleep or a blocking read returns and looks again
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  stop.installed = true;
}

bool TakeStopRequest() {
  if (!stop.pending) return false;
  stop.pending = 0;
  return true;
}

bool StopRequested() { return stop.signals > 0; }
int StopSignal() { return stop.first; }

void ResetStopRequests() {
  stop.pending = 0;
  stop.signals = 0;
  stop.first = 0;
}

void QueueEscape(platform::Machine& machine) {
  if (auto* keyboard = machine.services().keyboard) {
    keyboard->QueueScanCode(0x01);
    keyboard->QueueScanCode(0x81);
  }
}

StopSignalKeys::StopSignalKeys(platform::Machine& machine) : machine_(machine) {
  machine_.AddClock(this);
}

void StopSignalKeys::CatchUp(platform::Ticks) {
  if (TakeStopRequest()) QueueEscape(machine_);
}

void AttachStopSignals(platform::Machine& machine) {
  InstallStopSignals();
  machine.Attach(std::make_unique<StopSignalKeys>(machine));
}

}  // namespace zirv::host
