#include "front/core/stop_signals.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/face.h"

namespace zirv::host {

namespace {

// The signals that ask a run to stop as Escape does: Ctrl+C, a polite kill, the terminal going
// away (HUP), Ctrl+\ (QUIT), and USR1, whose default would end the process with its
// temporary files left behind.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1};

// Signals closer together than this are one request: `timeout` and a kill of the process
// group deliver the same request twice at once, which must not look like a second Ctrl+C.
constexpr long kBurstNanoseconds = 300'000'000;

struct StopState {
  volatile sig_atomic_t pending = 0;
  volatile sig_atomic_t signals = 0;  // requests, a burst counting once
  volatile sig_atomic_t first = 0;    // the number of the first signal of the run
  timespec last{};                    // when the last signal came
  bool installed = false;
};
StopState stop;

bool WithinBurst(const timespec& now) {
  if (stop.signals == 0) return false;
  const long long apart = (long long)(now.tv_sec - stop.last.tv_sec) * 1'000'000'000LL +
                          (now.tv_nsec - stop.last.tv_nsec);
  return apart >= 0 && apart < kBurstNanoseconds;
}

// What the second Ctrl+C cleans up; plain arrays, as a signal handler may only read them.
struct AbruptEnd {
  static constexpr int kFiles = 16;
  static constexpr int kProcesses = 4;
  char files[kFiles][4096] = {};
  volatile sig_atomic_t fileUsed[kFiles] = {};
  volatile sig_atomic_t processes[kProcesses] = {};
};
AbruptEnd abrupt;
void (*volatile abruptEndRestore)() = nullptr;

void CleanUpAbruptly() {
  for (int i = 0; i < AbruptEnd::kProcesses; ++i) {
    if (abrupt.processes[i] > 0) kill(pid_t(abrupt.processes[i]), SIGKILL);
  }
  for (int i = 0; i < AbruptEnd::kFiles; ++i) {
    if (abrupt.fileUsed[i]) unlink(abrupt.files[i]);
  }
}

void OnStopSignal(int number) {
  const int savedErrno = errno;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const bool burst = WithinBurst(now);
  stop.last = now;
  if (burst) {
    errno = savedErrno;
    return;
  }
  stop.signals = stop.signals + 1;
  if (stop.first == 0) stop.first = number;
  if (stop.signals >= 2) {
    // The program did not end on the first request: leave now, terminal first, and take
    // the half-made captures along.
    if (abruptEndRestore) abruptEndRestore();
    CleanUpAbruptly();
    std::signal(number, SIG_DFL);
    raise(number);
    return;
  }
  stop.pending = 1;
  errno = savedErrno;
}

}  // namespace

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

void SetAbruptEndRestore(void (*restore)()) { abruptEndRestore = restore; }

void InstallStopSignals() {
  if (stop.installed) return;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // One handler at a time: the others wait until it has counted its request.
  sigemptyset(&action.sa_mask);
  for (int number : kStopSignals) sigaddset(&action.sa_mask, number);
  action.sa_flags = 0;  // no restart: a sleep or a blocking read returns and looks again
  for (int number : kStopSignals) sigaction(number, &action, nullptr);
  // A console or output whose reader went away is a failed write that says why (EPIPE), not
  // the end of a run whose captures are still to be finished.
  signal(SIGPIPE, SIG_IGN);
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
  stop.last = timespec{};
}

void QueueEscape(platform::Machine& machine) {
  platform::SendKey(machine, platform::KeyNamed("esc"), platform::KeyMove::Press);
}

StopSignalKeys::StopSignalKeys(platform::Machine& machine) : machine_(machine) {
  machine_.AddClock(this);
}

void StopSignalKeys::CatchUp(platform::Ticks) {
  if (TakeStopRequest()) QueueEscape(machine_);
}

platform::MachineStopped StoppedAtKeyWait() {
  return {128 + (StopSignal() > 0 ? StopSignal() : SIGINT),
          "zirv: stopped by a signal while the program was waiting for a key"};
}

void AttachStopSignals(platform::Machine& machine) {
  InstallStopSignals();
  machine.Attach(std::make_unique<StopSignalKeys>(machine));
}

}  // namespace zirv::host
