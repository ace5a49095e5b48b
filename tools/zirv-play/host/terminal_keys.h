// The keys of live playback, read from the terminal in raw mode (restored on every exit, as
// zirv does): space pauses and resumes, up/down change the volume and ',' and '.' seek ten
// seconds back or on, which are the host's own; the rest (left/right, n, p, q, Escape) are typed on
// the virtual PC's keyboard for the playing program to read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "front/native/terminal_mode.h"
#include "platform/face.h"

namespace zirv::play {

// What the host does with the keys that are its own.
struct SpeakerControls {
  std::function<void()> togglePause;
  std::function<void(int)> stepVolume;  // +1 louder, -1 softer
  std::function<void(int)> seek;        // by this many seconds of virtual time
  std::function<bool()> paused;
  std::function<void()> resume;
};

class TerminalKeys : public platform::FrameSink {
 public:
  TerminalKeys(platform::Machine& machine, SpeakerControls controls);
  bool active() const { return raw_.active(); }
  // Reads what the terminal has (never waits) and acts on it.
  void Poll();
  void Frame(const platform::Picture&) override { Poll(); }

 private:
  void Take(std::string& bytes);

  platform::Machine& machine_;
  SpeakerControls controls_;
  host::RawTerminal raw_;
};

}  // namespace zirv::play
