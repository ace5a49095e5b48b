// The head of a module file: tags, order list, sample headers, cell conversion.
#include <gtest/gtest.h>

#include <cstring>

#include "host_model.h"
#include "module_builder.h"

namespace zirv::player::test {
namespace {

class HeadTest : public ::testing::Test {
 protected:
  // The model is global, so it is reset on both sides of a test to keep one test's module out of
  // the next.
  void SetUp() override { ResetPlayer(); }
  void TearDown() override { ResetPlayer(); }

  // Sample headers are parsed only after the head is accepted, the same order LoadIntoModel uses.
  // loadError is cleared first so that an earlier refusal cannot be mistaken for this file's.
  static void Parse(const std::vector<uint8_t>& file) {
    model.loadError = LoadOk;
    ParseModuleHeader(file.data());
    if (model.loadError == LoadOk) ParseSampleHeaders(file.data());
  }
};

// Only the four bytes at 1080 change; the body stays that of a 4-channel file. That is enough here
// because Parse never reaches the patterns.
std::vector<uint8_t> WithTag(const char tag[4]) {
  std::vector<uint8_t> file = ModuleBuilder().Build();
  std::memcpy(file.data() + 1080, tag, 4);
  return file;
}

TEST_F(HeadTest, TagTable) {
  struct Case {
    const char* tag;
    uint16_t loadError;
    uint16_t channels;
    uint16_t sampleCount;
  };
  // A number before CH or CHN sets the channel count. Text that gives no number, as in XYCH, means
  // 32 channels, while zero, a negative number or more than 32 is refused with error 1. Position
  // matters: " 8CH" reads as 8 but "8 CH" as 32. The last three tags select the 15-sample layout
  // with 4 channels.
  const Case cases[] = {
      {"M.K.", 0, 4, 31},
      {"M!K!", 0, 4, 31},
      {"6CHN", 0, 6, 31},
      {"8CHN", 0, 8, 31},
      {"ACHN", 0, 32, 31},
      {"10CH", 0, 10, 31},
      {"16CH", 0, 16, 31},
      {"32CH", 0, 32, 31},
      {" 8CH", 0, 8, 31},
      {"8 CH", 0, 32, 31},
      {"+8CH", 0, 8, 31},
      {"$AC"
       "H",
       0, 10, 31},
      {"$ CH", 0, 32, 31},
      {"  CH", 0, 32, 31},
      {"XYCH", 0, 32, 31},
      {"33CH", 1, 0, 31},
      {"99CH", 1, 0, 31},
      {"0CHN", 1, 0, 31},
      {"-5CH", 1, 0, 31},
      {"00CH", 1, 0, 31},
      {"    ", 0, 4, 15},
      {"M.K ", 0, 4, 15},
      {"FLT4", 0, 4, 15},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, so each row needs its own reset.
    ResetPlayer();
    Parse(WithTag(c.tag));
    EXPECT_EQ(model.loadError, c.loadError) << c.tag;
    if (c.loadError != 0) continue;
    EXPECT_EQ(model.moduleHeader.channelCount, c.channels) << c.tag;
    EXPECT_EQ(model.moduleHeader.sampleCount, c.sampleCount) << c.tag;
  }
}

TEST_F(HeadTest, LayoutsReadSongLengthAndOrdersFromTheirOwnOffsets) {
  ModuleBuilder longLayout("8CHN", 8);
  // A length of 19 against three listed orders shows that the length byte is read, not counted
  // from the list. The pattern count comes from the largest entry, 3 + 1 = 4.
  longLayout.Orders({3, 1, 2}).SongLength(19);
  Parse(longLayout.Build());
  EXPECT_EQ(model.moduleHeader.songLength, 19);
  EXPECT_EQ(model.orderList[0], 3);
  EXPECT_EQ(model.patternCount, 4);

  ModuleBuilder shortLayout("", 4);
  shortLayout.Orders({5, 0});
  shortLayout.Sample(15, {"last", 10, 0, 30, 0, 1});
  ResetPlayer();
  Parse(shortLayout.Build());
  EXPECT_EQ(model.loadError, 0);
  EXPECT_EQ(model.moduleHeader.sampleCount, 15);
  EXPECT_EQ(model.moduleHeader.songLength, 2);
  EXPECT_EQ(model.patternCount, 6);
  // The file counts in words and the record in bytes, so 10 becomes 20. Record 15 is the last one
  // this layout fills.
  EXPECT_EQ(model.sampleRecords[15].length, 20u);
  EXPECT_EQ(model.sampleRecords[15].present, 1);
  EXPECT_EQ(model.sampleRecords[16].present, 0);
}

TEST_F(HeadTest, HeaderDefaults) {
  Parse(ModuleBuilder("8CHN", 8).Build());
  const ModuleHeader& h = model.moduleHeader;
  EXPECT_EQ(h.initialSpeed, 6);
  EXPECT_EQ(h.initialTempo, 125);
  EXPECT_EQ(h.skipSampleHead, 1);
  // The four values repeat across all 32 channels, beyond the 8 this file uses.
  const uint8_t pans[] = {3, 12, 12, 3};
  for (size_t c = 0; c < 32; ++c) EXPECT_EQ(h.initialPan[c], pans[c % 4]) << c;
  EXPECT_EQ(std::memcmp(h.moduleTag.data(), "8CHN", 4), 0);
}

TEST_F(HeadTest, PatternCountCountsOrdersBeyondTheSongLength) {
  ModuleBuilder b;
  // Order pads the list with zeros up to position 100 and leaves the song length alone. The 5
  // there lies outside the song but still gives 6 patterns.
  b.Orders({0, 1}).Order(100, 5).SongLength(2);
  Parse(b.Build());
  EXPECT_EQ(model.moduleHeader.songLength, 2);
  EXPECT_EQ(model.patternCount, 6);
}

TEST_F(HeadTest, OrderEntryAbove127IsRefused) {
  ModuleBuilder b;
  // Position 127 is the last of the order list and 128 the first refused value, so the check
  // covers entries the song never plays.
  b.Orders({0, 1}).Order(127, 128).SongLength(2);
  Parse(b.Build());
  EXPECT_EQ(model.loadError, LoadBadFile);
}

TEST_F(HeadTest, SampleHeaderRules) {
  struct Case {
    SampleSpec sampleLayout;
    uint32_t length, loopStart, loopEnd;
    uint8_t looped, volume, finetune;
    uint32_t rate;
  };
  // Specs are in words, expectations in bytes. A loop of one word counts as none; start 50 and
  // length 80 would end at 260 and is cut to the sample's 200; a start at the very end drops the
  // loop. Volume is capped at 64, and only the low four bits of finetune count, so 17h gives 7.
  const Case cases[] = {
      {{"plain", 100, 0, 64, 0, 1}, 200, 0, 0, 0, 64, 0, 8363},
      {{"two-byte loop", 100, 0, 64, 10, 1}, 200, 0, 0, 0, 64, 0, 8363},
      {{"four-byte loop", 100, 0, 64, 10, 2}, 200, 20, 24, 1, 64, 0, 8363},
      {{"loop cut", 100, 0, 64, 50, 80}, 200, 100, 200, 1, 64, 0, 8363},
      {{"loop past end", 100, 0, 64, 100, 10}, 200, 0, 0, 0, 64, 0, 8363},
      {{"long", 40000, 0, 64, 0, 1}, 80000, 0, 0, 0, 64, 0, 8363},
      {{"longest", 65535, 0, 64, 0, 65535}, 131070, 0, 131070, 1, 64, 0, 8363},
      {{"finetune -1", 10, 15, 64, 0, 1}, 20, 0, 0, 0, 64, 15, 8280},
      {{"finetune 7", 10, 7, 64, 0, 1}, 20, 0, 0, 0, 64, 7, 8757},
      {{"finetune byte 0x17", 10, 0x17, 64, 0, 1}, 20, 0, 0, 0, 64, 7, 8757},
      {{"volume 65", 10, 0, 65, 0, 1}, 20, 0, 0, 0, 64, 0, 8363},
      {{"volume 255", 10, 0, 255, 0, 1}, 20, 0, 0, 0, 64, 0, 8363},
      {{"empty", 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 8363},
  };
  for (const Case& c : cases) {
    ResetPlayer();
    ModuleBuilder b;
    b.Sample(7, c.sampleLayout);
    Parse(b.Build());
    // Records are indexed by sample number, so index 7 is the builder's seventh header and record
    // 0 stays unused.
    const SampleRecord& s = model.sampleRecords[7];
    SCOPED_TRACE(c.sampleLayout.name);
    EXPECT_EQ(s.present, 1);
    EXPECT_EQ(s.length, c.length);
    EXPECT_EQ(s.loopStart, c.loopStart);
    EXPECT_EQ(s.loopEnd, c.loopEnd);
    EXPECT_EQ(s.looped, c.looped);
    EXPECT_EQ(s.volume, c.volume);
    EXPECT_EQ(s.finetune, c.finetune);
    EXPECT_EQ(s.middleCRate, c.rate);
  }
}

TEST_F(HeadTest, OnlyTheFileSamplesArePresent) {
  Parse(ModuleBuilder().Build());
  EXPECT_EQ(model.sampleRecords[0].present, 0);
  for (uint16_t i = 1; i <= 31; ++i) EXPECT_EQ(model.sampleRecords[i].present, 1) << i;
  // Records the file does not fill still carry the default rate.
  for (uint16_t i = 32; i < 256; ++i) {
    EXPECT_EQ(model.sampleRecords[i].present, 0) << i;
    EXPECT_EQ(model.sampleRecords[i].middleCRate, 8363u) << i;
  }
}

TEST(NoteForPeriodTest, NearestNote) {
  struct Case {
    uint16_t period;
    uint8_t note;
  };
  // The high digit of a note is the octave and the low one the semitone. Periods beyond either end
  // stay at the outermost notes, 20h and 6Bh. 988 is 28 away from both 1016 and 960 and takes the
  // higher note, 2Ah; 989 falls back to 29h.
  const Case cases[] = {
      {1712, 0x20}, {4095, 0x20}, {1800, 0x20}, {428, 0x40},  {56, 0x6B},   {1, 0x6B},
      {42, 0x6B},   {53, 0x6B},   {59, 0x6B},   {1000, 0x29}, {1016, 0x29}, {960, 0x2A},
      {988, 0x2A},  {987, 0x2A},  {989, 0x29},  {907, 0x2B},  {1614, 0x21}, {1664, 0x21},
      {1665, 0x20}, {60, 0x6A},   {58, 0x6B},   {113, 0x5B},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NoteForPeriod(c.period), c.note) << c.period;
  }
}

TEST(ConvertCellsTest, CellBytes) {
  uint8_t raw[64 * 4] = {};
  // The sample number is split: its high four bits sit in byte 0 and its low four in the top of
  // byte 2, so F0h and F0h make 255. The low half of byte 0 and byte 1 form the period: 1ACh is
  // 428.
  const uint8_t cells[][4] = {
      {0x00, 0x00, 0x30, 0x00},  // sample 3, no note, no effect
      {0x01, 0xAC, 0x0C, 0x20},  // period 428, effect C 20h
      {0x10, 0x00, 0x00, 0x01},  // sample 16, effect 0 parameter 1
      {0xF0, 0x00, 0xF0, 0x00},  // sample 255
  };
  std::memcpy(raw, cells, sizeof cells);
  uint8_t out[64 * 5];
  ConvertCells(raw, out, 1);
  // Effect 0 with parameter 0 turns into NoEffect, while effect 0 with a nonzero parameter is kept
  // as effect 0.
  const uint8_t expected[][5] = {
      {NoNote, 3, 255, NoEffect, 0},
      {0x40, 0, 255, 0x0C, 0x20},
      {NoNote, 16, 255, 0x00, 0x01},
      {NoNote, 255, 255, NoEffect, 0},
  };
  for (size_t i = 0; i < 4; ++i) {
    for (size_t b = 0; b < 5; ++b) EXPECT_EQ(out[i * 5 + b], expected[i][b]) << i << "/" << b;
  }
  // Row 63 was left blank in the input, so this shows that the conversion runs through to the last
  // row.
  EXPECT_EQ(out[63 * 5 + 3], NoEffect);
}

}  // namespace
}  // namespace zirv::player::test
