// The software mixer and its EMS sample store, run as program code on a virtual PC: the
// half pieces and ticks, looping and ending samples, silent channels, the conversion tables
// and samples spread over several pages.
#include <cstring>

#include "player/module_builder.h"
#include "player/replay_engine.h"
#include "sb_fixture.h"
#include "sound/sound_view.h"

namespace zirv::sound::test {
namespace {

using player::soundCard;

// A sample for the store: its bytes as the file holds them and its loop.
struct StoredSample {
  uint8_t number = 1;
  std::vector<uint8_t> bytes;
  uint32_t loopStart = 0, loopEnd = 0;
  bool looped = false;
};

std::vector<uint8_t> Constant(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }
std::vector<uint8_t> Ramp(size_t n, uint32_t mul = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * mul);
  return v;
}

// What a 16-bit word of the mix buffer holds for the sum of a channel's contributions.
uint16_t Word(int32_t sum) { return uint16_t(0x8000 + sum); }

class Mixer : public SbTest {
 protected:
  // ---- program side ----
  // The mixer path's memory as SbStart leaves it, for a card of `kind`, without a card.
  static void PrepareMixer(int16_t kind) {
    player::PlayerDefaults();
    soundCard.deviceKind = kind;
    soundCard.sampleFrameBytes = kind == player::DeviceSb16 ? 4 : 2;
    soundCard.driverFamily = player::FamilyMixer;
    SbInitMemory();
  }
  // Reads the samples, in order, from the file the test wrote.
  static void StoreSamples() {
    uint16_t file = pc::CheckedOpen("samples.bin");
    for (const StoredSample& s : samples) {
      player::SampleRecord& r = player::model.sampleRecords[s.number];
      r.present = 1;
      r.length = uint32_t(s.bytes.size());
      r.loopStart = s.loopStart;
      r.loopEnd = s.loopEnd;
      r.looped = s.looped;
      UploadSampleToEms(file, player::playerControl.sampleStorePos, s.number, 0);
    }
    pc::CheckedClose(file);
  }
  static void Play(uint16_t channel, uint8_t sample, uint32_t period, uint16_t volume,
                   uint16_t startOffset = 0) {
    player::ChannelState& s = player::replay.channelState[channel];
    s.sample = sample;
    s.period = period;
    s.volume = volume;
    s.startOffset = startOffset;
    s.flags = player::NoteStart;
    if (player::playerControl.lastVoice < int16_t(channel)) {
      player::playerControl.lastVoice = int16_t(channel);
    }
  }
  // One half mixed as the interrupt mixes it: the other half than last time.
  static void MixNextHalf() {
    sbState.playHalf = sbState.playHalf == 0 ? sbState.halfLength : uint16_t(0);
    MixHalf();
    const uint16_t* b = mixerState.mixBuffer;
    halves.emplace_back(b, b + sbState.halfLength);
  }

  // ---- host side ----
  void WriteSamples() {
    std::string all;
    for (const StoredSample& s : samples) all.append(s.bytes.begin(), s.bytes.end());
    all += extraFileBytes;
    pc_.WriteFile("samples.bin", all);
  }
  void SetUp() override {
    SbTest::SetUp();
    samples.clear();
    halves.clear();
    extraFileBytes.clear();
  }

  static inline std::vector<StoredSample> samples;
  static inline std::string extraFileBytes;
  static inline std::vector<std::vector<uint16_t>> halves;
};

// Runs of equal words: (length, word).
std::vector<std::pair<size_t, uint16_t>> Runs(const std::vector<uint16_t>& words) {
  std::vector<std::pair<size_t, uint16_t>> runs;
  for (uint16_t w : words) {
    if (!runs.empty() && runs.back().second == w) {
      ++runs.back().first;
    } else {
      runs.push_back({1, w});
    }
  }
  return runs;
}

// ---- Tables ---------------------------------------------------------------------------

TEST(MixerTables, ClipTable) {
  std::vector<uint8_t> clip(kClipEntries);
  FillClipTable(clip.data());
  struct Entry {
    int index;
    uint8_t value;
  } entries[] = {{0, 0},     {255, 0},   {256, 0},   {257, 1},   {258, 1},
                 {259, 2},   {510, 127}, {511, 128}, {512, 128}, {513, 128},
                 {514, 129}, {766, 255}, {767, 255}, {768, 255}, {1023, 255}};
  for (const Entry& e : entries) EXPECT_EQ(clip[e.index], e.value) << e.index;
  // Sums of channel contributions and the byte the 8-bit cards get.
  struct Sum {
    int32_t sum;
    uint8_t byte;
  } sums[] = {{0, 128},     {16383, 255}, {16384, 255}, {-16384, 0}, {-16385, 0},
              {32704, 255}, {128, 129},   {-64, 128},   {-65, 127}};
  for (const Sum& s : sums) EXPECT_EQ(clip[Word(s.sum) >> 6], s.byte) << s.sum;
  EXPECT_EQ(Word(32704) >> 6, 1023);
}

TEST(MixerTables, VolumeTableAndStep) {
  std::vector<int16_t> table(kVolumeLevels * 256);
  FillVolumeTable(table.data());
  EXPECT_EQ(table[0 * 256 + 0x01], 1);
  EXPECT_EQ(table[0 * 256 + 0xFF], -1);
  EXPECT_EQ(table[31 * 256 + 0x7F], 4064);
  EXPECT_EQ(table[31 * 256 + 0x80], -4096);
  EXPECT_EQ(table[15 * 256 + 0x40], 16 * 64);
  EXPECT_EQ(MixStep(22222, 1712), 24664u);
  EXPECT_EQ(MixStep(22222, 0), 0u) << "a period of 0 has no step";
  // Rounded to nearest: 8363 bytes a second at 8363 Hz output is exactly one per sample.
  EXPECT_EQ(MixStep(8363, 1712), 65536u);
}

// ---- Pieces and ticks, with the replay engine running --------------------------------

// A module whose every tick sets a new level: speed 1, and from the second row on each row
// sets the volume to 2 x (row + 1), so level = row + 1; the sample is the byte 40h over and
// over. The mix buffer then shows each tick's samples as a run of 8000h + 64 x level.
player::test::ModuleBuilder LevelPerTick(uint8_t tempo) {
  player::test::ModuleBuilder b("M.K.", 4);
  b.Orders({0});
  b.Sample(1, {"flat", 256, 0, 2, 0, 256});
  b.Cell(0, 0, 0, 428, 1, 0xF, 0x01);
  if (tempo != 125) b.Effect(0, 0, 1, 0xF, tempo);
  for (uint16_t row = 1; row < 64; ++row) b.Effect(0, row, 0, 0xC, uint8_t(2 * (row + 1)));
  return b;
}

class MixerTicks : public Mixer {
 protected:
  void PlayModule(const player::test::ModuleBuilder& builder, int halfCount) {
    std::vector<uint8_t> file = builder.Build();
    // The sample bytes: 40h throughout.
    std::fill(file.begin() + long(builder.SampleDataOffset()), file.end(), 0x40);
    pc_.WriteFile("level.mod", std::string(file.begin(), file.end()));
    int count{};
    count = halfCount;
    Run([&] {
      PrepareMixer(player::DeviceSb16);
      player::LoadModule("level.mod");
      ASSERT_EQ(player::model.loadError, player::LoadOk);
      player::StartPlayer();
      for (int i = 0; i < count; ++i) MixNextHalf();
      SbFreeMemory();
    });
  }
  static uint16_t Level(uint16_t level) { return Word(64 * level); }
};

TEST_F(MixerTicks, Tempo125SplitsHalvesInto444And136Then308) {
  PlayModule(LevelPerTick(125), 3);
  ASSERT_EQ(halves.size(), 3u);
  using R = std::vector<std::pair<size_t, uint16_t>>;
  // Before the first tick nothing plays; each tick then raises the level by one.
  EXPECT_EQ(Runs(halves[0]), (R{{444, Level(0)}, {444, Level(1)}, {136, Level(2)}}));
  EXPECT_EQ(Runs(halves[1]), (R{{308, Level(2)}, {444, Level(3)}, {272, Level(4)}}));
  EXPECT_EQ(Runs(halves[2]), (R{{172, Level(4)}, {444, Level(5)}, {408, Level(6)}}));
}

TEST_F(MixerTicks, TickLongerThanAHalfIsCarriedAcrossHalves) {
  // Tempo 32: 1,736 samples a tick, more than the 1,024 of a half.
  PlayModule(LevelPerTick(32), 5);
  ASSERT_EQ(halves.size(), 5u);
  using R = std::vector<std::pair<size_t, uint16_t>>;
  // The tempo takes effect from the second tick on.
  EXPECT_EQ(Runs(halves[0]), (R{{444, Level(0)}, {580, Level(1)}}));
  EXPECT_EQ(Runs(halves[1]), (R{{1024, Level(1)}}));
  EXPECT_EQ(Runs(halves[2]), (R{{132, Level(1)}, {892, Level(2)}}));
  EXPECT_EQ(Runs(halves[3]), (R{{844, Level(2)}, {180, Level(3)}}));
  EXPECT_EQ(Runs(halves[4]), (R{{1024, Level(3)}}));
}

// ---- Channels ---------------------------------------------------------------------------

TEST_F(Mixer, Looped256ByteSampleCyclesThroughItsBytes) {
  samples = {{1, Ramp(256), 0, 256, true}};
  WriteSamples();
  uint32_t step{};
  Run([&] {
    PrepareMixer(player::DeviceSb16);
    StoreSamples();
    Play(0, 1, 214, 2);  // level 1: each byte as it is
    step = MixStep(player::playbackClock.mixRate, 214);
    MixNextHalf();
    MixNextHalf();
    SbFreeMemory();
  });
  ASSERT_GT(step, 3u * 65536u) << "several bytes a sample, so the loop is passed many times";
  std::vector<uint16_t> all = halves[0];
  all.insert(all.end(), halves[1].begin(), halves[1].end());
  for (size_t k = 0; k < all.size(); ++k) {
    const uint8_t byte = uint8_t((uint64_t(k) * step) >> 16);  // position modulo 256
    ASSERT_EQ(all[k], Word(int8_t(byte))) << k;
  }
}

TEST_F(Mixer, SilentChannelMovesOnAsIfItWereHeard) {
  // Volume 1 gives level 0: nothing is added, but where the sample stands afterwards is
  // where it would stand had it been heard, so bringing the volume back continues in step.
  samples = {{1, Ramp(1000, 3), 100, 1000, true}};
  WriteSamples();
  std::array<uint32_t, 4> positions{};
  Run([&] {
    PrepareMixer(player::DeviceSb16);
    StoreSamples();
    struct Pass {
      uint16_t firstVolume;
    } passes[] = {{64}, {1}, {66}};
    for (size_t p = 0; p < 3; ++p) {
      mixerState.segmentStart = 0;
      mixerState.segmentEnd = uint16_t(player::playbackClock.tickSamples - 1u);
      Play(0, 1, 300, passes[p].firstVolume);
      MixNextHalf();
      positions[p] = mixerState.channelPosition[0];
      player::replay.channelState[0].volume = 64;
      MixNextHalf();
    }
    SbFreeMemory();
  });
  ASSERT_EQ(halves.size(), 6u);
  EXPECT_EQ(positions[1], positions[0]) << "level 0";
  EXPECT_EQ(positions[2], positions[0]) << "volume 66: level 33, beyond the table";
  for (uint16_t w : halves[2]) ASSERT_EQ(w, 0x8000);
  for (uint16_t w : halves[4]) ASSERT_EQ(w, 0x8000);
  EXPECT_EQ(halves[3], halves[1]);
  EXPECT_EQ(halves[5], halves[1]);
  EXPECT_NE(halves[1], std::vector<uint16_t>(1024, 0x8000));
}

TEST_F(Mixer, VolumeAbove64) {
  samples = {{1, Constant(4000, 0x10), 0, 4000, true}};
  WriteSamples();
  Run([&] {
    PrepareMixer(player::DeviceSb16);
    StoreSamples();
    Play(0, 1, 428, 65);
    MixNextHalf();
    SbFreeMemory();
  });
  EXPECT_EQ(halves[0][0], Word(32 * 0x10)) << "65 mixes as 64";
}

TEST_F(Mixer, OneShotEndingInsideAPieceContributesUpToItsEnd) {
  samples = {{1, Constant(100, 0x40), 0, 0, false}};
  WriteSamples();
  uint32_t step{}, positionAfterFirst{}, positionAfterSecond{};
  Run([&] {
    PrepareMixer(player::DeviceSb16);
    StoreSamples();
    Play(0, 1, 1712, 64);
    step = MixStep(player::playbackClock.mixRate, 1712);
    MixNextHalf();
    positionAfterFirst = mixerState.channelPosition[0];
    MixNextHalf();
    positionAfterSecond = mixerState.channelPosition[0];
    SbFreeMemory();
  });
  // 100 bytes at 0.376 bytes a sample: about 266 samples, inside the first piece of 444.
  size_t heard = 0;
  for (size_t k = 0; k < 1024; ++k) {
    const bool inside = ((uint64_t(k) * step) >> 16) < 100;
    heard += inside;
    ASSERT_EQ(halves[0][k], inside ? Word(32 * 0x40) : uint16_t(0x8000)) << k;
  }
  EXPECT_EQ(heard, 266u);
  EXPECT_GE(positionAfterFirst, 100u * 65536u + 65535u) << "ended";
  EXPECT_EQ(positionAfterSecond, positionAfterFirst) << "an ended sample stays where it is";
  for (uint16_t w : halves[1]) ASSERT_EQ(w, 0x8000);
}

TEST_F(Mixer, LoopThatEndsWhereItStartsPlaysOnce) {
  samples = {{1, Constant(100, 0x40), 0, 0, false}};
  WriteSamples();
  bool ended{};
  Run([&] {
    PrepareMixer(player::DeviceSb16);
    StoreSamples();
    player::SampleRecord& r = player::model.sampleRecords[1];
    r.looped = 1;
    r.loopStart = 60;
    r.loopEnd = 60;
    Play(0, 1, 1712, 64);
    MixNextHalf();
    MixNextHalf();
    ended = mixerState.channelPosition[0] >= 100u * 65536u + 65535u;
    SbFreeMemory();
  });
  EXPECT_TRUE(ended);
  EXPECT_EQ(halves[0][0], Word(32 * 0x40));
  for (uint16_t w : halves[1]) ASSERT_EQ(w, 0x8000);
}

TEST_F(Mixer, PeriodZeroAndMissingSampleLeaveTheChannelSilentAndWhereItWas) {
  samples = {{1, Constant(3000, 0x40), 0, 3000, true}};
  WriteSamples();
  uint32_t before[2]{}, after[2]{};
  uint8_t flags[2]{};
  Run([&] {
    PrepareMixer(player::DeviceSb16);
    StoreSamples();
    Play(0, 1, 0, 64, 0x100);
    Play(1, 7, 428, 64, 0x200);  // sample 7 is not there
    MixNextHalf();               // the note starts set the positions
    for (int c = 0; c < 2; ++c) before[c] = mixerState.channelPosition[c];
    player::replay.channelState[0].flags = player::VolumeChanged;
    MixNextHalf();
    for (int c = 0; c < 2; ++c) {
      after[c] = mixerState.channelPosition[c];
      flags[c] = player::replay.channelState[c].flags;
    }
    SbFreeMemory();
  });
  EXPECT_EQ(before[0], 0x100u << 16);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(before[1], 0x200u << 16) << "the note start is taken although nothing plays";
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(flags[0], 0) << "requests are consumed";
  EXPECT_EQ(flags[1], 0);
  for (const auto& half : halves) {
    for (uint16_t w : half) ASSERT_EQ(w, 0x8000);
  }
}

TEST_F(Mixer, NoteStopSilencesTheChannel) {
  samples = {{1, Constant(3000, 0x40), 0, 3000, true}};
  WriteSamples();
  uint16_t volumeAfter{};
  Run([&] {
    PrepareMixer(player::DeviceSb16);
    StoreSamples();
    Play(0, 1, 428, 64);
    MixNextHalf();
    player::replay.channelState[0].flags = player::NoteStop;
    MixNextHalf();
    volumeAfter = player::replay.channelState[0].volume;
    SbFreeMemory();
  });
  EXPECT_EQ(halves[0][10], Word(32 * 0x40));
  EXPECT_EQ(volumeAfter, 0);
  for (uint16_t w : halves[1]) ASSERT_EQ(w, 0x8000);
}

TEST_F(Mixer, NothingPlayingGivesSilenceInBothFormats) {
  struct Case {
    int16_t kind;
  } cases[] = {{player::DeviceSb}, {player::DeviceSb16}};
  for (const Case& c : cases) {
    int16_t kind{};
    std::vector<uint8_t> bytes;
    kind = c.kind;
    ResetProgram();
    Run([&] {
      PrepareMixer(kind);
      player::playerControl.lastVoice = -1;
      const uint32_t size = uint32_t(sbState.halfLength) * soundCard.sampleFrameBytes;
      std::memset(DmaBufferBytes(), 0x55, size);
      MixNextHalf();  // half 1
      MixNextHalf();  // half 0
      bytes.assign(DmaBufferBytes(), DmaBufferBytes() + size);
      SbFreeMemory();
    });
    if (c.kind == player::DeviceSb16) {
      for (size_t i = 0; i < bytes.size(); i += 2) {
        ASSERT_EQ(bytes[i] | (bytes[i + 1] << 8), 0x8000) << i;
      }
    } else {
      for (uint8_t b : bytes) ASSERT_EQ(b, 128);
    }
  }
}

TEST_F(Mixer, EightBitConversionClipsThroughTheTable) {
  std::vector<uint8_t> out;
  Run([&] {
    PrepareMixer(player::DeviceSb);
    const int32_t sums[] = {16383, 16384, -16384, 32704, 0, 128, -65, -32768};
    for (uint16_t i = 0; i < sbState.halfLength; ++i) mixerState.mixBuffer[i] = 0x8000;
    for (size_t i = 0; i < 8; ++i) mixerState.mixBuffer[i] = Word(sums[i]);
    sbState.playHalf = 1024;
    ConvertTo8Bit();
    out.assign(DmaBufferBytes() + 1024, DmaBufferBytes() + 1032);
    SbFreeMemory();
  });
  EXPECT_EQ(out, (std::vector<uint8_t>{255, 255, 0, 255, 128, 129, 127, 0}));
}

TEST_F(Mixer, EightChannelsAtFullLevelFitTheWord) {
  // 8 x 32 x -128 = -32,768 and 8 x 32 x 127 = 32,512: the extremes without wrapping.
  samples = {{1, Constant(2000, 0x80), 0, 2000, true}, {2, Constant(2000, 0x7F), 0, 2000, true}};
  WriteSamples();
  uint16_t low{}, high{};
  Run([&] {
    PrepareMixer(player::DeviceSb16);
    StoreSamples();
    for (uint16_t c = 0; c < 8; ++c) Play(c, 1, 428, 64);
    MixNextHalf();
    low = mixerState.mixBuffer[0];
    for (uint16_t c = 0; c < 8; ++c) Play(c, 2, 428, 64);
    MixNextHalf();
    high = mixerState.mixBuffer[0];
    SbFreeMemory();
  });
  EXPECT_EQ(low, 0x0000);
  EXPECT_EQ(high, 0xFF00);
}

// The sound view's meters: each channel's loudest share of the half mixed last, as the
// volume table gives it (volume 64 is level 32: 32 x 127 for the byte 7Fh), whatever the
// other channels add; a silent channel reads 0, and a half with the sample gone reads 0 too.
TEST_F(Mixer, EachChannelsPeakIsItsOwnShareOfTheHalfMixedLast) {
  samples = {{1, Constant(2000, 0x7F), 0, 2000, true}, {2, Ramp(2000, 3), 0, 2000, true}};
  WriteSamples();
  SoundView loud, silent;
  Run([&] {
    PrepareMixer(player::DeviceSb16);
    StoreSamples();
    Play(0, 1, 428, 64);
    Play(1, 2, 300, 32);
    Play(2, 1, 428, 0);
    MixNextHalf();
    ReadSoundView(loud);
    player::replay.channelState[0].sample = 0;
    player::replay.channelState[1].sample = 0;
    MixNextHalf();
    ReadSoundView(silent);
    SbFreeMemory();
  });
  EXPECT_EQ(loud.channelPeak[0], 32 * 127);
  // A ramp through every byte value at half volume: level 16, the largest byte -128.
  EXPECT_NEAR(loud.channelPeak[1], 16 * 128, 16 * 6);
  EXPECT_EQ(loud.channelPeak[2], 0);
  EXPECT_EQ(loud.peakFullScale, 32768);
  EXPECT_EQ(loud.family, player::FamilyMixer);
  EXPECT_EQ(loud.halfLength, 1024);
  EXPECT_EQ(silent.channelPeak[0], 0);
  EXPECT_EQ(silent.channelPeak[1], 0);
  EXPECT_NE(loud.filledHalf, silent.filledHalf);
}

// ---- The store ------------------------------------------------------------------------

TEST_F(Mixer, SampleOf16384BytesTakesTwoPagesAndBothAreMappedToMixIt) {
  // Its loop's continuation lies on its second page; a later sample of two pages leaves its
  // own pages in the window, so mixing the first has to map both of its own.
  samples = {{1, Ramp(16384, 7), 16000, 16384, true},
             {2, Constant(100, 0x11), 0, 0, false},
             {3, Constant(20000, 0x22), 0, 0, false}};
  WriteSamples();
  uint16_t pages[4]{}, first[4]{};
  uint32_t step{};
  uint8_t windowPage1Before{}, windowPage1After{};
  Run([&] {
    PrepareMixer(player::DeviceSb16);
    StoreSamples();
    for (int n = 1; n <= 3; ++n) {
      pages[n] = player::model.sampleRecords[n].emsPageCount;
      first[n] = player::model.sampleRecords[n].emsFirstPage;
    }
    windowPage1Before = pc::SegmentBase(mixerState.emsFrame)[16384 + 5];
    Play(0, 1, 428, 2, 16370);
    step = MixStep(player::playbackClock.mixRate, 428);
    MixNextHalf();
    windowPage1After = pc::SegmentBase(mixerState.emsFrame)[16384 + 5];
    SbFreeMemory();
  });
  EXPECT_EQ(pages[1], 2);
  EXPECT_EQ(first[1], 0);
  EXPECT_EQ(pages[2], 1);
  EXPECT_EQ(first[2], 2);
  EXPECT_EQ(pages[3], 2);
  EXPECT_EQ(first[3], 3);
  EXPECT_EQ(windowPage1Before, 0x22);
  EXPECT_EQ(windowPage1After, 0x22) << "the mapping the program had comes back";
  // From byte 16,370 on, over the loop's end and round the loop.
  const std::vector<uint8_t> bytes = Ramp(16384, 7);
  for (size_t k = 0; k < 400; ++k) {
    uint32_t index = uint32_t(16370u + ((uint64_t(k) * step) >> 16));
    if (index >= 16384) index = 16000 + (index - 16384) % 384;
    ASSERT_EQ(halves[0][k], Word(int8_t(bytes[index]))) << k;
  }
}

TEST_F(Mixer, LongSampleKeepsItsFirst65408BytesAndTheFileMovesPastAllOfIt) {
  samples = {{1, Ramp(70000, 5), 60000, 70000, true}, {2, Constant(300, 0x33), 0, 0, false}};
  WriteSamples();
  player::SampleRecord first{}, second{};
  uint8_t secondByte{}, tail[3]{};
  uint32_t storePos{};
  Run([&] {
    PrepareMixer(player::DeviceSb16);
    StoreSamples();
    first = player::model.sampleRecords[1];
    second = player::model.sampleRecords[2];
    storePos = player::playerControl.sampleStorePos;
    memory::EmsMapPage(mixerState.emsHandle, second.emsFirstPage, 0);
    secondByte = pc::SegmentBase(mixerState.emsFrame)[299];
    for (uint16_t i = 0; i < 4; ++i) memory::EmsMapPage(mixerState.emsHandle, i, uint8_t(i));
    const uint8_t* w = pc::SegmentBase(mixerState.emsFrame);
    tail[0] = w[65407];
    tail[1] = w[65408];
    tail[2] = w[65535];
    SbFreeMemory();
  });
  EXPECT_EQ(first.length, 65408u);
  EXPECT_EQ(first.loopStart, 60000u);
  EXPECT_EQ(first.loopEnd, 65408u) << "the loop keeps the part that is there";
  EXPECT_EQ(first.emsPageCount, 4);
  EXPECT_EQ(second.emsFirstPage, 4);
  EXPECT_EQ(second.length, 300u);
  EXPECT_EQ(secondByte, 0x33) << "the second sample's own bytes: the first was read whole";
  EXPECT_EQ(storePos, 16u + 5u * 16384u);
  const std::vector<uint8_t> bytes = Ramp(70000, 5);
  EXPECT_EQ(tail[0], bytes[65407]);
  EXPECT_EQ(tail[1], bytes[60000]) << "the tail continues the loop";
  EXPECT_EQ(tail[2], bytes[60127]);
}

TEST_F(Mixer, ShortLoopRepeatsThroughTheTail) {
  samples = {{1, Ramp(60), 40, 50, true}};
  WriteSamples();
  std::vector<uint8_t> stored;
  Run([&] {
    PrepareMixer(player::DeviceSb16);
    StoreSamples();
    const uint8_t* w = pc::SegmentBase(mixerState.emsFrame);
    stored.assign(w, w + 50 + 128);
    SbFreeMemory();
  });
  for (size_t j = 0; j < 128; ++j) ASSERT_EQ(stored[50 + j], 40 + j % 10) << j;
}

TEST_F(Mixer, EmptySampleIsNotPresentAndTakesNoPages) {
  samples = {{1, {}, 0, 0, false}, {2, Constant(10, 1), 0, 0, false}};
  WriteSamples();
  player::SampleRecord empty{}, next{};
  Run([&] {
    PrepareMixer(player::DeviceSb16);
    StoreSamples();
    empty = player::model.sampleRecords[1];
    next = player::model.sampleRecords[2];
    SbFreeMemory();
  });
  EXPECT_EQ(empty.present, 0);
  EXPECT_EQ(empty.emsPageCount, 0);
  EXPECT_EQ(next.emsFirstPage, 0);
  EXPECT_EQ(next.emsPageCount, 1);
}

}  // namespace
}  // namespace zirv::sound::test
