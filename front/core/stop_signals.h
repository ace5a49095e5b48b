// Ctrl+C, SIGTERM, SIGHUP, SIGQUIT and SIGUSR1 end the program the way Escape does: the first
// one queues Escape's make and break codes on the keyboard controller, so the program's own
// keyboard service sees the key and shuts the show down; signals that come in one burst (a
// kill of the process group after the process itself) are that one request. A second request,
// when the program did not react, ends the process at once, taking the half-made captures
// along. SIGPIPE is ignored: a reader that went away is a write error, said where it happens. Every
// front end needs this; the terminal's raw mode (terminal_mode.h) is the native host's and hooks
// itself in.
#pragma once

#include <cstdint>
#include <string>

#include "platform/face.h"

namespace zirv::host {

// Installs the stop signals' handlers and ignores SIGPIPE (once per process).
void InstallStopSignals();
// True once a stop signal arrived and nobody took it yet; taking it clears it.
bool TakeStopRequest();
// True when a stop signal arrived during this run (taken or not).
bool StopRequested();
// The number of the first stop signal of this run, 0 when none came.
int StopSignal();
// Forgets earlier requests (tests run several machines in one process).
void ResetStopRequests();

// Turns a stop signal into Escape on the keyboard controller, checked whenever virtual time
// moves, so it works in a headless run as in the live window.
class StopSignalKeys : public platform::Component, public platform::ClockedDevice {
 public:
  explicit StopSignalKeys(platform::Machine& machine);

  platform::Ticks NextEvent() const override { return platform::kNever; }
  void RunEvent(platform::Ticks) override {}
  void CatchUp(platform::Ticks until) override;

 private:
  platform::Machine& machine_;
};

// Files that must not outlive an abrupt end (the second Ctrl+C): temporary captures are
// removed and helper processes killed before the process goes. Slots are few (16 files, 4
// processes); Add gives -1 when none is free.
int AddAbruptEndFile(const std::string& path);
void RemoveAbruptEndFile(int slot);
int AddAbruptEndProcess(int pid);
void RemoveAbruptEndProcess(int slot);
// What the abrupt end puts back first (the terminal's settings); it must be safe in a signal
// handler. One at a time; nullptr for none.
void SetAbruptEndRestore(void (*restore)());

// The name that begins the line an abrupt end says ("zirv", "zirv-play").
void SetAbruptEndProgram(const std::string& name);

// A WAV file in the making that an abrupt end keeps: the bytes that reached the file by then
// (whole sample frames) get a header that says so, built from `header` (the file's header with
// its two sizes to be filled in), and the temporary file its final name, replacing a file of
// that name only when `replace` says so. The end says in one line what was kept. Gives -1 when
// no slot is free.
constexpr size_t kWavHeaderBytes = 44;
int AddAbruptEndWav(int fd, const uint8_t* header, uint32_t frameBytes,
                    const std::string& temporary, const std::string& final,
                    const std::string& shown, bool replace);
void RemoveAbruptEndWav(int slot);

// Installs the handlers and attaches a StopSignalKeys to the machine.
void AttachStopSignals(platform::Machine& machine);

// Escape pressed and released, as a person at the keyboard would.
void QueueEscape(platform::Machine& machine);

// How a run ends when a stop signal comes while the program waits for a key (the card
// question, which takes no Escape): nothing is set up yet, so the PC stops there, and the
// process ends as one stopped by that signal does (130 for Ctrl+C), as the shell expects.
platform::MachineStopped StoppedAtKeyWait();

}  // namespace zirv::host
