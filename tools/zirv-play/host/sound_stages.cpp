/*
 * Each stage changes or holds back a block, then calls the next sink directly. Changed samples lie
 * in the stage's own buffer, which its next block overwrites.
 */
#include "tools/zirv-play/host/sound_stages.h"

#include <algorithm>
#include <cmath>

namespace zirv::play {

GainStage::GainStage(platform::AudioSink* next, double decibels)
    : next_(next), factor_(std::pow(10.0, decibels / 20.0)) {}

void GainStage::Audio(const platform::Sound& sound) {
  const size_t values = sound.frames * size_t(sound.channels);
  scaled_.resize(values);
  for (size_t i = 0; i < values; ++i) {
    const double v = std::nearbyint(double(sound.samples[i]) * factor_);
    // Counts sample values, not frames: at 20 dB the factor is 10, so 4000 becomes 40000, counts
    // once and leaves as 32767.
    if (v > 32767.0 || v < -32768.0) ++clipped_;
    scaled_[i] = int16_t(std::clamp(v, -32768.0, 32767.0));
  }
  platform::Sound scaled = sound;
  scaled.samples = scaled_.data();
  next_->Audio(scaled);
}

void MonoMix::Audio(const platform::Sound& sound) {
  if (sound.channels != 2) {
    next_->Audio(sound);
    return;
  }
  mixed_.resize(sound.frames);
  for (size_t i = 0; i < sound.frames; ++i) {
    // Added in 32 bits, as two loud samples overflow 16; the division rounds towards zero, so 3
    // and -6 give -1.
    mixed_[i] = int16_t((int32_t(sound.samples[2 * i]) + int32_t(sound.samples[2 * i + 1])) / 2);
  }
  platform::Sound mono = sound;
  mono.channels = 1;
  mono.samples = mixed_.data();
  next_->Audio(mono);
}

void StartGate::Audio(const platform::Sound& sound) {
  if (!open_) {
    const platform::Ticks end =
        sound.time + platform::Ticks(double(sound.frames) * double(platform::kPitHz) /
                                     double(sound.rate == 0 ? 1 : sound.rate));
    // The block that crosses the start passes whole, its earlier samples included.
    if (end <= start_) return;
    open_ = true;
    if (opening_) opening_();
  }
  next_->Audio(sound);
}

}  // namespace zirv::play
