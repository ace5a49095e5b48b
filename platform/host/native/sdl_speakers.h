// The speakers as a player needs them: the card's sound to the audio device, virtual time
// paced to the wall clock, a pause that holds virtual time still, and an output volume.
// The header keeps SDL to itself, so that a program's host part can use it without it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/machine/machine.h"
#include "platform/machine/sinks.h"

namespace zirv::host {

class Speakers {
 public:
  static constexpr int kFullVolume = 100;  // percent; the card's own level

  Speakers();
  ~Speakers();
  Speakers(const Speakers&) = delete;
  Speakers& operator=(const Speakers&) = delete;

  // Opens the audio device and paces the machine to the wall clock; the machine's sound goes
  // to sink() (the caller attaches it, perhaps behind a filter of its own). False with one
  // line in `error` when there is no device.
  bool Open(platform::Machine& machine, std::string& error);
  platform::AudioSink* sink();
  // Lets the last moment play out and detaches from the machine.
  void Close();

  // While paused virtual time stands still; `whilePaused` runs every few milliseconds of
  // the pause (to read keys and redraw a status line), and may end it.
  void SetPaused(bool paused);
  bool paused() const;
  void SetWhilePaused(std::function<void()> whilePaused);

  // The output volume in percent of the card's level, 0..kFullVolume.
  void SetVolume(int percent);
  int volume() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zirv::host
