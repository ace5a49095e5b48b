// The music module the program carries: its layout, its sounds, and the song's walk through
// the positions where the show changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <set>
#include <string>

#include "content_test.h"
#include "memory/xms_access.h"
#include "player/card_driver.h"
#include "player/internal/module_loading.h"
#include "player/internal/pattern_store.h"
#include "player/module_loader.h"
#include "player/module_model.h"
#include "player/playback_clock.h"
#include "player/player_control.h"
#include "player/player_state.h"
#include "player/replay_engine.h"
#include "player/replay_state.h"
#include "player/xms_pattern_store.h"

namespace zirv::content::test {
namespace {

constexpr uint32_t kPatterns = 17;
constexpr double kPi = 3.14159265358979323846;

TEST(ModuleLayout, SizeSplitTagTitleAndSong) {
  EXPECT_EQ(sizeof intro::moduleHead, 50000u);
  EXPECT_EQ(sizeof intro::moduleTail, 38358u);
  const std::vector<uint8_t> file = WholeModule();
  ASSERT_EQ(file.size(), 88358u);
  EXPECT_EQ(std::string(file.begin() + 1080, file.begin() + 1084), "8CHN");
  EXPECT_TRUE(std::all_of(file.begin(), file.begin() + 20, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(file[950], 19);  // song length
  EXPECT_EQ(file[951], 0);   // restart position
  const uint8_t* orders = file.data() + 952;
  EXPECT_EQ(*std::max_element(orders, orders + 19), kPatterns - 1);
  EXPECT_TRUE(std::all_of(orders + 19, orders + 128, [](uint8_t b) { return b == 0; }));
}

TEST(ModuleLayout, SoundInSlotsOneAndFourToEightOnly) {
  const std::vector<uint8_t> file = WholeModule();
  const std::vector<SlotLayout> slots = Slots(file, kPatterns);
  std::set<size_t> sounding;
  uint32_t total = 0;
  for (size_t s = 1; s <= 31; ++s) {
    if (slots[s].length > 0) sounding.insert(s);
    total += slots[s].length;
    EXPECT_EQ(slots[s].finetune, 0) << "slot " << s;
    EXPECT_LE(slots[s].volume, 64) << "slot " << s;
  }
  EXPECT_EQ(sounding, (std::set<size_t>{1, 4, 5, 6, 7, 8}));
  EXPECT_EQ(total, 52458u);
  EXPECT_EQ(1084u + kPatterns * 2048u + total, file.size());
}

TEST(ModuleLayout, LoaderReadsTheHeadAsTheProgramDoes) {
  const std::vector<uint8_t> file = WholeModule();
  player::ResetPlayerState();
  player::ParseModuleHeader(file.data());
  ASSERT_EQ(player::model.loadError, player::LoadOk);
  EXPECT_EQ(player::model.moduleHeader.channelCount, 8);
  EXPECT_EQ(player::model.moduleHeader.sampleCount, 31);
  EXPECT_EQ(player::model.moduleHeader.songLength, 19);
  EXPECT_EQ(player::model.patternCount, kPatterns);
  player::ParseSampleHeaders(file.data());
  for (const int s : {1, 4, 5, 6, 7, 8}) {
    const player::SampleRecord& r = player::model.sampleRecords[s];
    EXPECT_EQ(r.middleCRate, 8363u) << "slot " << s;
    if (r.looped) {
      EXPECT_LT(r.loopStart, r.loopEnd);
      EXPECT_LE(r.loopEnd, r.length) << "slot " << s;
    }
  }
}

// The sounds: quiet first two bytes (notes start there), no offset, loops that join without a
// step, and looped tones that sound a C when played at 8,363 Hz.
TEST(ModuleSounds, StartSilentHaveNoOffsetAndLoopWithoutClicks) {
  const std::vector<uint8_t> file = WholeModule();
  const std::vector<SlotLayout> slots = Slots(file, kPatterns);
  for (size_t s : {1, 4, 5, 6, 7, 8}) {
    const SlotLayout& l = slots[s];
    auto at = [&](uint32_t i) { return int(int8_t(file[l.offset + i])); };
    EXPECT_EQ(at(0), 0) << "slot " << s;
    EXPECT_EQ(at(1), 0) << "slot " << s;
    double sum = 0;
    for (uint32_t i = 0; i < l.length; ++i) sum += at(i);
    EXPECT_LT(std::fabs(sum / l.length), 1.0) << "slot " << s << " has an offset";
    if (l.loopLength < 4) {
      // A sound that plays once ends in silence.
      EXPECT_LE(std::abs(at(l.length - 1)), 1) << "slot " << s;
      continue;
    }
    double loopSum = 0;
    int largestStep = 0;
    for (uint32_t i = l.loopStart; i < l.loopStart + l.loopLength; ++i) {
      loopSum += at(i);
      if (i + 1 < l.loopStart + l.loopLength)
        largestStep = std::max(largestStep, std::abs(at(i + 1) - at(i)));
    }
    EXPECT_LT(std::fabs(loopSum / l.loopLength), 0.5) << "slot " << s << " loop has an offset";
    // From the loop's last byte back to its first is a step like any other in the loop.
    const int joinStep = std::abs(at(l.loopStart) - at(l.loopStart + l.loopLength - 1));
    EXPECT_LE(joinStep, largestStep) << "slot " << s;
  }
}

TEST(ModuleSounds, LoopedTonesAreInTuneWithCAt8363Hz) {
  const std::vector<uint8_t> file = WholeModule();
  const std::vector<SlotLayout> slots = Slots(file, kPatterns);
  int tones = 0;
  for (size_t s = 1; s <= 31; ++s) {
    const SlotLayout& l = slots[s];
    if (l.loopLength < 4) continue;
    ++tones;
    // The loop's strongest component between 30 and 600 Hz, measured at the loop's own
    // frequency resolution (its length holds whole cycles, so that lands on a bin).
    const double rate = 8363.0;
    double best = 0, bestFrequency = 0;
    for (uint32_t k = 1; k * rate / l.loopLength < 600; ++k) {
      const double f = k * rate / l.loopLength;
      if (f < 30) continue;
      std::complex<double> acc = 0;
      for (uint32_t i = 0; i < l.loopLength; ++i) {
        acc += double(int8_t(file[l.offset + l.loopStart + i])) *
               std::polar(1.0, -2 * kPi * k * i / l.loopLength);
      }
      if (std::abs(acc) > best) {
        best = std::abs(acc);
        bestFrequency = f;
      }
    }
    // Semitones above middle C (261.626 Hz); a C is a whole number of octaves, to a cent.
    const double semitones = 12 * std::log2(bestFrequency / 261.6256);
    const double octaves = semitones / 12;
    EXPECT_NEAR(octaves, std::round(octaves), 0.01 / 12)
        << "slot " << s << " sounds at " << bestFrequency << " Hz";
  }
  EXPECT_EQ(tones, 3);  // bass, pad, lead
}

// ---- The song, walked with the program's replay engine ----------------------------------

struct HostStore {
  static inline std::array<std::vector<uint8_t>, 128> slots;
  static inline uint16_t size = 0;
  static void Init(uint16_t, uint16_t slotSize) {
    for (auto& s : slots) s.clear();
    size = slotSize;
  }
  static void FreeAll() {
    for (auto& s : slots) s.clear();
  }
  static void Allocate(uint16_t p) { slots[p].assign(size, 0); }
  static void Put(uint16_t, pc::FarPtr) {}
  static void Free(uint16_t p) { slots[p].clear(); }
  static const uint8_t* Get(uint16_t p) { return slots[p].empty() ? nullptr : slots[p].data(); }
  static void Nothing(uint16_t) {}
};

class SongWalk : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    player::ResetPlayerState();
    memory::ResetMemoryState();
  }

  // The module in the player's model, its patterns converted as the loader converts them.
  static void Load(const std::vector<uint8_t>& file) {
    using namespace player;
    patternStore = PatternStore{HostStore::Init,    HostStore::FreeAll, HostStore::Allocate,
                                HostStore::Put,     HostStore::Free,    HostStore::Get,
                                HostStore::Nothing, HostStore::Nothing, HostStore::Nothing};
    model.loadError = LoadOk;
    ParseModuleHeader(file.data());
    ASSERT_EQ(model.loadError, LoadOk);
    ParseSampleHeaders(file.data());
    const uint16_t channels = model.moduleHeader.channelCount;
    patternStore.Init(model.patternCount, uint16_t(channels * kPatternBytesPerChannel));
    for (uint16_t p = 0; p < model.patternCount; ++p) {
      patternStore.Allocate(p);
      ConvertCells(file.data() + 1084 + size_t(p) * 256u * channels, HostStore::slots[p].data(),
                   channels);
    }
    model.moduleLoaded = 1;
  }
};

TEST_F(SongWalk, ReachesTheEndOfTheShowWithoutAJumpBack) {
  Load(WholeModule());
  player::StartPlayer();
  ASSERT_EQ(player::replay.playing, 1);
  // Every row read, as position * 64 + row; the ticks until position 18, row 48.
  std::vector<int> rows;
  int ticks = 0;
  double seconds = 0;
  while (ticks < 50 * 60 * 5) {
    for (player::ChannelState& s : player::replay.channelState) s.flags = 0;
    seconds += 2.5 / player::replay.tempo;
    player::PlayerTick();
    ++ticks;
    if (player::replay.tickInRow == 1 && player::replay.patternDelay == 0) {
      rows.push_back(player::replay.orderPos * 64 + player::replay.patternRow);
    }
    if (player::replay.orderPos >= 18 && player::replay.patternRow >= 48) break;
  }
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), 18 * 64 + 48);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()) &&
              std::adjacent_find(rows.begin(), rows.end()) == rows.end())
      << "the song goes back before the end of the show";
  // Every position where the show changes is played from its first row, and the two fades
  // that follow the rows (position 4 and position 14 from row 30) get all their rows.
  const std::set<int> read(rows.begin(), rows.end());
  for (int position = 0; position <= 18; ++position)
    EXPECT_TRUE(read.count(position * 64)) << position;
  for (int row = 0; row < 64; ++row)
    EXPECT_TRUE(read.count(4 * 64 + row)) << "position 4, row " << row;
  for (int row = 30; row < 64; ++row)
    EXPECT_TRUE(read.count(14 * 64 + row)) << "position 14, row " << row;
  // About two and a half minutes, at the song's own speed and tempo changes.
  EXPECT_GT(seconds, 130.0);
  EXPECT_LT(seconds, 170.0);
}

}  // namespace
}  // namespace zirv::content::test
