// The last moments of the output, kept for the inspector's oscilloscope: the first card's
// sound as it leaves the machine, mixed to one channel, in a ring long enough for the sound's
// delay and the trace's span together. A trace is read for a moment, so that the picture on
// screen and its trace are of the same instant however late the picture is shown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/face.h"

namespace zirv::host {

// One column of the trace: the lowest and highest output among the frames it covers.
struct ScopeColumn {
  int16_t low = 0;
  int16_t high = 0;
  friend bool operator==(const ScopeColumn&, const ScopeColumn&) = default;
};

class SoundScope final : public platform::AudioSink {
 public:
  // Frames kept: about 0.19 s at 44.1 kHz, several pictures' sound.
  static constexpr size_t kFrames = 8192;
  // The span of a trace.
  static constexpr double kSpanSeconds = 0.020;

  void Audio(const platform::Sound& sound) override;
  void Clear();

  // The trace of the span that ends at `time` (or at the newest frame kept, when the sound
  // of that moment has not come yet) in `count` columns. False, and the columns flat, when
  // nothing was heard yet.
  bool Trace(platform::Ticks time, ScopeColumn* columns, size_t count) const;

 private:
  std::array<int16_t, kFrames> ring_{};
  size_t next_ = 0;    // where the next frame goes
  uint64_t kept_ = 0;  // frames ever kept, up to kFrames worth counting
  uint32_t rate_ = 0;
  bool haveCard_ = false;
  uint8_t card_ = 0;
  platform::Ticks end_ = 0;  // the moment after the newest frame
};

}  // namespace zirv::host
