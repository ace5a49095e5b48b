#include "front/core/sound_scope.h"

#include <algorithm>
#include <cmath>

namespace zirv::host {

void SoundScope::Clear() {
  next_ = 0;
  kept_ = 0;
  rate_ = 0;
  haveCard_ = false;
  end_ = 0;
}

void SoundScope::Audio(const platform::Sound& sound) {
  if (!sound.samples || sound.frames == 0 || sound.rate == 0 || sound.channels < 1) return;
  // The stream's own card only, as every output of the show takes it.
  if (!haveCard_) {
    haveCard_ = true;
    card_ = sound.card;
  }
  if (sound.card != card_) return;
  if (sound.rate != rate_) {
    kept_ = 0;
    rate_ = sound.rate;
  }
  const size_t step = size_t(sound.channels);
  for (size_t f = 0; f < sound.frames; ++f) {
    int32_t sum = 0;
    for (size_t c = 0; c < step; ++c) sum += sound.samples[f * step + c];
    ring_[next_] = int16_t(sum / int32_t(step));
    next_ = (next_ + 1) % kFrames;
  }
  kept_ = std::min<uint64_t>(kept_ + sound.frames, kFrames);
  end_ = sound.time +
         platform::Ticks(double(sound.frames) * double(platform::kPitHz) / double(sound.rate));
}

bool SoundScope::Trace(platform::Ticks time, ScopeColumn* columns, size_t count) const {
  std::fill(columns, columns + count, ScopeColumn{});
  if (kept_ == 0 || count == 0) return false;
  // How many frames before the newest the moment lies (to the nearest: moments are whole
  // ticks, frames fall between them).
  const uint64_t back =
      time >= end_
          ? 0
          : uint64_t(std::llround(double(end_ - time) * double(rate_) / double(platform::kPitHz)));
  if (back >= kept_) return false;
  const uint64_t span = std::max<uint64_t>(uint64_t(kSpanSeconds * double(rate_)), count);
  for (size_t col = 0; col < count; ++col) {
    const uint64_t from = col * span / count;
    const uint64_t to = std::max<uint64_t>(from + 1, (col + 1) * span / count);
    int16_t low = INT16_MAX, high = INT16_MIN;
    for (uint64_t k = from; k < to; ++k) {
      // Frame k of the span, counted back from the newest frame kept.
      const uint64_t age = back + (span - 1 - k);
      if (age >= kept_) continue;  // older than the ring reaches: left flat
      const int16_t v = ring_[(next_ + kFrames - 1 - size_t(age)) % kFrames];
      low = std::min(low, v);
      high = std::max(high, v);
    }
    if (low <= high) columns[col] = ScopeColumn{low, high};
  }
  return true;
}

}  // namespace zirv::host
