// What the card's sound goes through on its way out of the virtual PC: the gain the listener
// asked for, the two channels mixed into one, and a gate that holds the sound back until the
// moment playing starts from. Each stage hands its blocks on to the next sink.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/face.h"

namespace zirv::play {

// --gain: every sample times 10^(dB/20), rounded to the nearest and clipped at 16 bits.
class GainStage : public platform::AudioSink {
 public:
  GainStage(platform::AudioSink* next, double decibels);
  void Audio(const platform::Sound& sound) override;
  uint64_t clipped() const { return clipped_; }

 private:
  platform::AudioSink* next_;
  double factor_;
  uint64_t clipped_ = 0;
  std::vector<int16_t> scaled_;
};

// --mono: the two channels of a stereo card mixed into one.
class MonoMix : public platform::AudioSink {
 public:
  explicit MonoMix(platform::AudioSink* next) : next_(next) {}
  void Audio(const platform::Sound& sound) override;

 private:
  platform::AudioSink* next_;
  std::vector<int16_t> mixed_;
};

// Nothing passes until the block that reaches `start`; that block calls `opening` first (the
// speakers open there, so that the time before it runs unpaced and unheard).
class StartGate : public platform::AudioSink {
 public:
  StartGate(platform::AudioSink* next, platform::Ticks start, std::function<void()> opening)
      : next_(next), start_(start), opening_(std::move(opening)) {}
  void Audio(const platform::Sound& sound) override;
  bool open() const { return open_; }

 private:
  platform::AudioSink* next_;
  platform::Ticks start_;
  std::function<void()> opening_;
  bool open_ = false;
};

}  // namespace zirv::play
