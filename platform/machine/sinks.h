// Where the virtual PC's pictures and sound go: the monitor hands every sampled frame to the
// frame sinks, the sound cards hand their output to the audio sinks. Hosts (window, video
// capture, WAV writer) implement these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/device.h"

namespace zirv::platform {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // One picture as the monitor saw it at the start of a retrace: 320x200 colour numbers and
  // the 256 DAC colours (6-bit red, green, blue).
  virtual void Frame(Ticks time, const uint8_t* pixels, const uint8_t* dac) = 0;
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Consecutive sample frames of one card's output, interleaved when stereo, signed 16-bit.
  // `time` is the virtual moment of the first frame; frames follow at `rate` per second.
  virtual void Audio(Ticks time, uint32_t rate, int channels, const int16_t* samples,
                     size_t frames) = 0;
};

}  // namespace zirv::platform
