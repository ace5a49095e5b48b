// The speakers as a player needs them: the card's sound to the audio device, virtual time
// paced to the wall clock, a pause that holds virtual time still, and an output volume.
// An interface only: the audio device's implementation is in the live module, so that a
// program's host part holds speakers without linking the audio library.
#pragma once

#include <functional>
#include <string>

#include "platform/face.h"

namespace zirv::host {

class Speakers {
 public:
  static constexpr int kFullVolume = 100;  // percent; the card's own level

  Speakers() = default;
  virtual ~Speakers() = default;
  Speakers(const Speakers&) = delete;
  Speakers& operator=(const Speakers&) = delete;

  // Opens the audio device and paces the machine to the wall clock; the machine's sound goes
  // to sink() (the caller attaches it, perhaps behind a filter of its own). False with one
  // line in `error` when there is no device.
  virtual bool Open(platform::Machine& machine, std::string& error) = 0;
  virtual platform::AudioSink* sink() = 0;
  // Lets the last moment play out and detaches from the machine; says in one line what was
  // left out of the sound (sound_timeline.h), if anything.
  virtual void Close() = 0;

  // While paused virtual time stands still; `whilePaused` runs every few milliseconds of
  // the pause (to read keys and redraw a status line), and may end it.
  virtual void SetPaused(bool paused) = 0;
  virtual bool paused() const = 0;
  virtual void SetWhilePaused(std::function<void()> whilePaused) = 0;

  // The output volume in percent of the card's level, clamped to 0..kFullVolume.
  virtual void SetVolume(int percent) = 0;
  virtual int volume() const = 0;
};

}  // namespace zirv::host
