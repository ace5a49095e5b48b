// Where the virtual PC's pictures and sound go: the monitor hands every sampled frame to the
// frame sinks, the sound cards hand their output to the audio sinks. Hosts (window, video
// capture, WAV writer) implement these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/device.h"

namespace zirv::platform {

// One picture as the monitor saw it at the start of a retrace: 320x200 colour numbers and
// the 256 DAC colours (6-bit red, green, blue).
struct Picture {
  uint64_t index = 0;  // the retrace's number since power-on (text-mode retraces count too)
  Ticks time = 0;      // the moment its retrace began
  const uint8_t* pixels = nullptr;
  const uint8_t* dac = nullptr;
};

// Consecutive sample frames of one card's output, interleaved when stereo, signed 16-bit.
// `time` is the virtual moment of the first frame; frames follow at `rate` per second.
// `samples` is null when nobody asked for them (the frames are only counted then).
struct Sound {
  Ticks time = 0;
  uint32_t rate = 0;
  int channels = 1;
  const int16_t* samples = nullptr;
  size_t frames = 0;
  uint8_t card = 0;  // the card's place among the machine's sound cards, from 0
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void Frame(const Picture& picture) = 0;
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void Audio(const Sound& sound) = 0;
};

}  // namespace zirv::platform
