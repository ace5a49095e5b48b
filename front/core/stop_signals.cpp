#include "front/core/stop_signals.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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

// WAV files that an abrupt end still makes whole: the bytes they hold get a header that says
// so, and the file its name. Plain arrays for the handler, as above.
struct AbruptWav {
  static constexpr int kSlots = 4;
  int fd[kSlots] = {};
  uint8_t header[kSlots][kWavHeaderBytes] = {};
  uint32_t frameBytes[kSlots] = {};
  char temporary[kSlots][4096] = {};
  char final[kSlots][4096] = {};
  char shown[kSlots][256] = {};
  bool replace[kSlots] = {};
  volatile sig_atomic_t used[kSlots] = {};
};
AbruptWav wavs;
char programName[32] = "zirv";

// Appends to a fixed buffer, as a signal handler may.
void Append(char* to, size_t size, const char* text) {
  size_t at = 0;
  while (at + 1 < size && to[at]) ++at;
  for (size_t i = 0; text[i] && at + 1 < size; ++i) to[at++] = text[i];
  to[at] = '\0';
}

void PutLittle32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Makes a WAV whole with what it holds; true when it got its name.
bool KeepWavAbruptly(int i) {
  struct stat st {};
  if (fstat(wavs.fd[i], &st) != 0 || st.st_size < off_t(kWavHeaderBytes)) return false;
  const uint64_t bytes = uint64_t(st.st_size) - kWavHeaderBytes;
  const uint64_t data = wavs.frameBytes[i] ? bytes - bytes % wavs.frameBytes[i] : bytes;
  if (data > 0xFFFFFFFFull - 36) return false;
  uint8_t header[kWavHeaderBytes];
  std::memcpy(header, wavs.header[i], sizeof header);
  PutLittle32(header + 4, uint32_t(36 + data));
  PutLittle32(header + 40, uint32_t(data));
  if (ftruncate(wavs.fd[i], off_t(kWavHeaderBytes + data)) != 0 ||
      pwrite(wavs.fd[i], header, sizeof header, 0) != ssize_t(sizeof header)) {
    return false;
  }
  if (wavs.replace[i]) return rename(wavs.temporary[i], wavs.final[i]) == 0;
  if (link(wavs.temporary[i], wavs.final[i]) != 0) return false;
  unlink(wavs.temporary[i]);
  return true;
}

void KeepWhatCanBeKept() {
  static char line[1024];
  line[0] = '\0';
  Append(line, sizeof line, programName);
  Append(line, sizeof line, ": ended at once by a second signal");
  bool any = false;
  for (int i = 0; i < AbruptWav::kSlots; ++i) {
    if (!wavs.used[i]) continue;
    const bool kept = KeepWavAbruptly(i);
    Append(line, sizeof line, any ? "; " : ": ");
    Append(line, sizeof line, wavs.shown[i]);
    Append(line, sizeof line, kept ? " kept with the sound up to then" : " could not be kept");
    any = true;
  }
  Append(line, sizeof line, any ? "; every other output removed\n" : "; its outputs removed\n");
  ssize_t ignored = write(2, line, std::strlen(line));
  (void)ignored;
}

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
    KeepWhatCanBeKept();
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

void SetAbruptEndProgram(const std::string& name) {
  std::snprintf(programName, sizeof programName, "%s", name.c_str());
}

int AddAbruptEndWav(int fd, const uint8_t* header, uint32_t frameBytes,
                    const std::string& temporary, const std::string& final,
                    const std::string& shown, bool replace) {
  if (temporary.size() >= sizeof wavs.temporary[0] || final.size() >= sizeof wavs.final[0]) {
    return -1;
  }
  for (int i = 0; i < AbruptWav::kSlots; ++i) {
    if (wavs.used[i]) continue;
    wavs.fd[i] = fd;
    std::memcpy(wavs.header[i], header, kWavHeaderBytes);
    wavs.frameBytes[i] = frameBytes;
    std::memcpy(wavs.temporary[i], temporary.c_str(), temporary.size() + 1);
    std::memcpy(wavs.final[i], final.c_str(), final.size() + 1);
    std::snprintf(wavs.shown[i], sizeof wavs.shown[i], "%s", shown.c_str());
    wavs.replace[i] = replace;
    wavs.used[i] = 1;
    return i;
  }
  return -1;
}

void RemoveAbruptEndWav(int slot) {
  if (slot >= 0 && slot < AbruptWav::kSlots) wavs.used[slot] = 0;
}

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
