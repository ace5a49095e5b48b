// The oscilloscope's ring: which frames a trace of a moment shows.
#include "front/core/sound_scope.h"

#include <gtest/gtest.h>

#include <vector>

namespace zirv::host {
namespace {

constexpr uint32_t kRate = 1000;  // a frame a millisecond keeps the arithmetic plain

// A block of `frames` frames from frame `first` on, each frame's value its number.
platform::Sound Block(std::vector<int16_t>& samples, int first, int frames, int channels = 1,
                      uint8_t card = 0) {
  samples.clear();
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) samples.push_back(int16_t(first + f + c * 1000));
  }
  platform::Sound s;
  s.time = platform::TicksAt(uint64_t(first), kRate);
  s.rate = kRate;
  s.channels = channels;
  s.samples = samples.data();
  s.frames = size_t(frames);
  s.card = card;
  return s;
}

TEST(SoundScope, ShowsTheSpanBeforeTheMomentAskedFor) {
  SoundScope scope;
  std::vector<int16_t> samples;
  ScopeColumn columns[20];
  EXPECT_FALSE(scope.Trace(0, columns, 20)) << "nothing heard yet";
  for (int first = 0; first < 200; first += 50) scope.Audio(Block(samples, first, 50));
  // 20 ms at 1000 Hz: 20 frames, one a column. The moment of frame 100: frames 80..99.
  ASSERT_TRUE(scope.Trace(platform::TicksAt(100, kRate), columns, 20));
  EXPECT_EQ(columns[0].low, 80);
  EXPECT_EQ(columns[19].high, 99);
  // A moment whose sound has not come yet shows the newest frames.
  ASSERT_TRUE(scope.Trace(platform::TicksAt(500, kRate), columns, 20));
  EXPECT_EQ(columns[19].high, 199);
  // Fewer columns than frames: each holds the lowest and highest of its frames.
  ScopeColumn two[2];
  ASSERT_TRUE(scope.Trace(platform::TicksAt(100, kRate), two, 2));
  EXPECT_EQ(two[0].low, 80);
  EXPECT_EQ(two[0].high, 89);
  EXPECT_EQ(two[1].low, 90);
}

TEST(SoundScope, MixesStereoKeepsTheFirstCardAndForgetsWhatTheRingNoLongerHolds) {
  SoundScope scope;
  std::vector<int16_t> samples;
  ScopeColumn columns[20];
  scope.Audio(Block(samples, 0, 20, 2));  // left n, right n + 1000: one channel of n + 500
  ASSERT_TRUE(scope.Trace(platform::TicksAt(20, kRate), columns, 20));
  EXPECT_EQ(columns[0].low, 500);
  scope.Audio(Block(samples, 20, 20, 1, 1));  // another card: left out
  ASSERT_TRUE(scope.Trace(platform::TicksAt(40, kRate), columns, 20));
  EXPECT_EQ(columns[19].high, 519);
  // A moment older than the ring reaches shows nothing.
  for (int first = 20; first < 20 + int(SoundScope::kFrames) + 100; first += 100) {
    scope.Audio(Block(samples, first, 100, 2));
  }
  EXPECT_FALSE(scope.Trace(platform::TicksAt(10, kRate), columns, 20));
}

}  // namespace
}  // namespace zirv::host
