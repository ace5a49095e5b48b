// The sound's one time line: which blocks are the stream's, and where each goes.
#include "front/core/sound_timeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zirv::host {
namespace {

using platform::Ticks;
using platform::TicksAt;

constexpr uint32_t kRate = 44100;
// A frame at 44,100 Hz is 27.06 ticks: this many ticks are more than half of one.
constexpr int64_t kOverHalfAFrame = 15;

const int16_t kSamples[64] = {};

// A block as a card hands it over: its first frame `at` frames after power-on at the
// stream's rate, its moment rounded to a tick and then `nudge` ticks off that.
struct Block {
  int64_t at;
  size_t frames;
  uint8_t card = 0;
  uint32_t rate = kRate;
  int channels = 2;
  int64_t nudge = 0;
};

platform::Sound SoundOf(const Block& b) {
  const auto time = Ticks(int64_t(TicksAt(uint64_t(b.at), kRate)) + b.nudge);
  return {time, b.rate, b.channels, kSamples, b.frames, b.card};
}

struct Step {
  Block block;
  SoundTimeline::Placement expected;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  uint64_t placed;
  uint64_t otherCard = 0;
  uint64_t otherFormat = 0;
};

constexpr SoundTimeline::Placement Left{};
constexpr SoundTimeline::Placement Kept(uint64_t silence, size_t skip, size_t frames) {
  return {true, silence, skip, frames};
}

const Case kCases[] = {
    {"BackToBackBlocksFollowEachOther",
     {{{10, 3}, Kept(10, 0, 3)}, {{13, 2}, Kept(0, 0, 2)}, {{15, 8}, Kept(0, 0, 8)}},
     23},
    // The tick-rounded moment of the second block says a frame later, or earlier, than the
    // end of the first: it follows the first all the same.
    {"AFrameLateByRoundingSnapsBack",
     {{{10, 3}, Kept(10, 0, 3)}, {{13, 2, 0, kRate, 2, kOverHalfAFrame}, Kept(0, 0, 2)}},
     15},
    {"AFrameEarlyByRoundingSnapsOn",
     {{{10, 3}, Kept(10, 0, 3)}, {{13, 2, 0, kRate, 2, -kOverHalfAFrame}, Kept(0, 0, 2)}},
     15},
    {"AGapIsSilence", {{{10, 3}, Kept(10, 0, 3)}, {{15, 4}, Kept(2, 0, 4)}}, 19},
    {"AnOverlapKeepsWhatIsThere",
     {{{10, 6}, Kept(10, 0, 6)}, {{14, 5}, Kept(0, 2, 3)}, {{15, 2}, Kept(0, 2, 0)}},
     19},
    // Another card is left out even in the very format of the stream, and the first card's
    // next block still follows its last.
    {"ASecondCardIsLeftOutAndCounted",
     {{{10, 3}, Kept(10, 0, 3)},
      {{10, 3, 1}, Left},
      {{20, 3, 1, 22222, 1}, Left},
      {{13, 3}, Kept(0, 0, 3)}},
     16,
     2},
    {"TheFirstCardInAnotherFormatIsLeftOut",
     {{{10, 3}, Kept(10, 0, 3)},
      {{13, 3, 0, 22222, 2}, Left},
      {{13, 3, 0, kRate, 1}, Left},
      {{13, 3}, Kept(0, 0, 3)}},
     16,
     0,
     2},
    // Before any sound the first card to come is not decided by blocks that hold none.
    {"ABlockWithoutFramesOwnsNothing",
     {{{5, 0, 1}, Left}, {{10, 3, 2}, Kept(10, 0, 3)}, {{13, 3, 1}, Left}},
     13,
     1},
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class SoundTimelineCase : public ::testing::TestWithParam<Case> {};

TEST_P(SoundTimelineCase, PlacesEveryBlock) {
  const Case& c = GetParam();
  SoundTimeline timeline;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "block " << i);
    const SoundTimeline::Placement got = timeline.Place(SoundOf(c.steps[i].block));
    const SoundTimeline::Placement& want = c.steps[i].expected;
    EXPECT_EQ(got.kept, want.kept);
    EXPECT_EQ(got.silence, want.silence);
    EXPECT_EQ(got.skip, want.skip);
    EXPECT_EQ(got.frames, want.frames);
  }
  EXPECT_EQ(timeline.placed(), c.placed);
  EXPECT_EQ(timeline.otherCardBlocks(), c.otherCard);
  EXPECT_EQ(timeline.otherFormatBlocks(), c.otherFormat);
  EXPECT_EQ(timeline.rate(), kRate);
  EXPECT_EQ(timeline.channels(), 2);
}

INSTANTIATE_TEST_SUITE_P(Blocks, SoundTimelineCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& test) {
                           return std::string(test.param.name);
                         });

TEST(SoundTimeline, TheOriginIsAMomentOrTheFirstBlock) {
  // A video's frame 0 is its first picture: sound from before it is cut off.
  SoundTimeline video;
  video.StartAt(TicksAt(100, kRate));
  EXPECT_EQ(video.Place(SoundOf({96, 6})).skip, 4u);
  EXPECT_EQ(video.placed(), 2u);
  EXPECT_EQ(video.Place(SoundOf({80, 6})).frames, 0u) << "wholly before the origin";
  // A clip's WAV begins with its first block.
  SoundTimeline clip;
  clip.StartWithFirstBlock();
  EXPECT_EQ(clip.Place(SoundOf({5000, 6})).silence, 0u);
  EXPECT_EQ(clip.Place(SoundOf({5010, 6})).silence, 4u);
}

TEST(SoundTimeline, PadsToTheEndFromTheLastBlock) {
  SoundTimeline timeline;
  timeline.Place(SoundOf({10, 6}));
  EXPECT_EQ(timeline.FrameAt(TicksAt(30, kRate)), 30);
  EXPECT_EQ(timeline.PadTo(TicksAt(30, kRate)), 14u);
  EXPECT_EQ(timeline.placed(), 30u);
  EXPECT_EQ(timeline.PadTo(TicksAt(20, kRate)), 0u) << "already there";
  EXPECT_EQ(timeline.placed(), 30u);
  // Without sound the stream has the format it was given and runs from the origin.
  SoundTimeline silent(22222, 1);
  EXPECT_EQ(silent.PadTo(TicksAt(500, 22222)), 500u);
  EXPECT_EQ(silent.rate(), 22222u);
  EXPECT_FALSE(silent.started());
}

TEST(SoundTimeline, ARateInWholeHertzKeepsTheCardsBlocksBackToBack) {
  // The DSP at time constant 211 plays every 45 microseconds, 22,222.2 Hz, and says 22,222:
  // ten minutes of its blocks, each at the tick it began, neither gain nor lose a frame.
  SoundTimeline timeline;
  const int16_t block[1024] = {};
  const uint64_t blocks = 600ull * 22222 / 1024;
  uint64_t gaps = 0, overlaps = 0;
  for (uint64_t i = 0; i < blocks; ++i) {
    const Ticks time = TicksAt(i * 1024 * 45, 1000000);
    const SoundTimeline::Placement p = timeline.Place({time, 22222, 1, block, 1024, 0});
    if (p.silence != 0) ++gaps;
    if (p.skip != 0) ++overlaps;
  }
  EXPECT_EQ(gaps, 0u);
  EXPECT_EQ(overlaps, 0u);
  EXPECT_EQ(timeline.placed(), blocks * 1024);
}

TEST(SoundTimeline, TheLineSaysWhatWasLeftOut) {
  SoundTimeline timeline;
  EXPECT_EQ(timeline.LeftOutNote("show.wav"), "");
  timeline.Takes(SoundOf({0, 4}));
  EXPECT_EQ(timeline.LeftOutNote("show.wav"), "") << "the stream's own sound";
  for (int i = 0; i < 12; ++i) timeline.Takes(SoundOf({0, 4, 1}));
  EXPECT_EQ(timeline.LeftOutNote("show.wav"),
            "the sound of a second card was left out of show.wav (12 blocks)");
  timeline.Takes(SoundOf({0, 4, 0, 22222, 1}));
  EXPECT_EQ(timeline.LeftOutNote("the speakers"),
            "the sound of a second card (12 blocks) and the first card's sound at another rate "
            "or channel count (1 block) were left out of the speakers");
}

}  // namespace
}  // namespace zirv::host
