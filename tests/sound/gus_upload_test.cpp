// Samples into the card's DRAM: the layout after each sample, pieces and 64 KB crossings, the
// bias, a sample that does not fit, and a whole module through the loader.
#include <gtest/gtest.h>

#include "gus_fixture.h"
#include "player/module_loader.h"

namespace zirv::sound::test {
namespace {

using player::model;
using player::SampleRecord;

std::vector<uint8_t> Counting(size_t n, uint8_t from = 1) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(from + i * 3);
  return bytes;
}

class GusUpload : public ::testing::Test {
 protected:
  // Uploads `data` as sample 1 from DRAM address `at`; gives the cursor afterwards.
  uint32_t Upload(const std::vector<uint8_t>& data, SampleRecord record, uint32_t at,
                  uint8_t bias = 0, uint16_t irq = 5) {
    m.PutFile("SAMPLE.BIN", data);
    uint32_t pos = at;
    m.Run([&] {
      player::soundCard.cardIrq = irq;
      ParseUltrasnd();
      GusInit();
      model.sampleRecords[1] = record;
      const uint16_t file = pc::CheckedOpen("c:\\sample.bin");
      UploadSampleToDram(file, pos, 1, bias);
      // The file stands right behind the sample.
      uint8_t next = 0;
      uint16_t done = 0;
      pc::DosRead(file, &next, 1, done);
      afterSample = done ? int(next) : -1;
      pc::CheckedClose(file);
    });
    return pos;
  }
  const uint8_t* dram() { return m.gus->dram(); }

  GusMachine m;
  int afterSample = -2;
};

SampleRecord OneShot(uint32_t length) {
  SampleRecord r;
  r.present = 1;
  r.length = length;
  return r;
}

SampleRecord Looped(uint32_t length, uint32_t loopStart, uint32_t loopEnd) {
  SampleRecord r = OneShot(length);
  r.looped = 1;
  r.loopStart = loopStart;
  r.loopEnd = loopEnd;
  return r;
}

TEST_F(GusUpload, OneShotIsFollowedByTwoZeros) {
  std::vector<uint8_t> data = Counting(1001);
  data[1000] = 0x77;  // the byte after the sample in the file
  uint32_t pos = Upload(data, OneShot(1000), 16);
  EXPECT_EQ(pos, 1018u);
  for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(dram()[16 + i], data[i]) << i;
  EXPECT_EQ(dram()[1016], 0);
  EXPECT_EQ(dram()[1017], 0);
  EXPECT_EQ(dram()[1018], 0);  // a third zero, under the next sample
  EXPECT_EQ(afterSample, 0x77);
  EXPECT_EQ(gusSampleStore.sampleDramStart[1], 16u);
}

TEST_F(GusUpload, LoopEndAndTheByteAfterItRepeatTheLoopStart) {
  struct Case {
    uint32_t length, loopStart, loopEnd;
  };
  for (const Case& c : {Case{100, 0, 100}, Case{100, 40, 90}}) {
    const std::vector<uint8_t> data = Counting(100, 9);
    uint32_t pos = Upload(data, Looped(c.length, c.loopStart, c.loopEnd), 500);
    EXPECT_EQ(pos, 602u);
    EXPECT_EQ(dram()[500 + c.loopEnd], data[c.loopStart]) << c.loopStart;
    EXPECT_EQ(dram()[500 + c.loopEnd + 1], data[c.loopStart]) << c.loopStart;
    EXPECT_EQ(dram()[500 + c.loopEnd - 1], data[c.loopEnd - 1]) << c.loopStart;
  }
}

TEST_F(GusUpload, EmptySampleCostsTwoZeroBytes) {
  m.Run([] {
    ParseUltrasnd();
    GusInit();
    for (uint32_t a = 100; a < 104; ++a) GusPoke(a, 0x55);
  });
  SampleRecord empty;
  uint32_t pos = Upload({0x42}, empty, 100);
  EXPECT_EQ(pos, 102u);
  EXPECT_EQ(dram()[100], 0);
  EXPECT_EQ(dram()[101], 0);
  EXPECT_EQ(afterSample, 0x42);  // nothing read
}

TEST_F(GusUpload, LongSamplesGoInPiecesAcrossSixtyFourKilobytes) {
  for (uint16_t irq : {uint16_t(0), uint16_t(5)}) {
    const std::vector<uint8_t> data = Counting(10000, 5);
    const uint32_t at = 0xFFF0 - 4096;  // the second piece crosses into 10000h
    uint32_t pos = Upload(data, OneShot(10000), at, 0, irq);
    EXPECT_EQ(pos, at + 10002);
    bool same = true;
    for (uint32_t i = 0; i < 10000; ++i) same = same && dram()[at + i] == data[i];
    EXPECT_TRUE(same) << irq;
    EXPECT_EQ(dram()[0xFFF0 - 4096 + 4096 + 15], data[4096 + 15]);
  }
}

TEST_F(GusUpload, BiasIsSubtractedFromEveryByte) {
  const std::vector<uint8_t> data = {0x00, 0x80, 0xFF, 0x7F};
  Upload(data, OneShot(4), 64, 0x80);
  EXPECT_EQ(dram()[64], 0x80);
  EXPECT_EQ(dram()[65], 0x00);
  EXPECT_EQ(dram()[66], 0x7F);
  EXPECT_EQ(dram()[67], 0xFF);
}

TEST_F(GusUpload, SampleBeyondDramIsReadButNotStored) {
  m.Run([] {
    ParseUltrasnd();
    GusInit();
    for (uint32_t a = 0; a < 64; ++a) GusPoke(a, 0xA5);
  });
  std::vector<uint8_t> data = Counting(201);
  data[200] = 0x99;
  const uint32_t at = platform::Gf1::kDramBytes - 150;
  uint32_t pos = Upload(data, OneShot(200), at);
  EXPECT_EQ(pos, at);  // the cursor stays for the samples after it
  EXPECT_EQ(afterSample, 0x99);
  EXPECT_EQ(gusSampleStore.sampleInDram[1], 0);
  // Nothing wrapped round (bytes 0 and 1 are the reset's zeros).
  for (uint32_t a = 2; a < 64; ++a) EXPECT_EQ(dram()[a], 0xA5) << a;
  EXPECT_EQ(dram()[at], 0);
  // One that just fits, with its zeros, is stored.
  pos = Upload(Counting(147), OneShot(147), at);
  EXPECT_EQ(pos, at + 149);
  EXPECT_EQ(gusSampleStore.sampleInDram[1], 1);
  EXPECT_EQ(dram()[at + 146], Counting(147)[146]);
}

TEST(GusUploadModule, LoaderPlacesEverySampleBehindThePrevious) {
  GusMachine m;
  player::test::ModuleBuilder b("M.K.", 4);
  b.Sample(1, {"one-shot", 500, 0, 64, 0, 1});
  b.Sample(2, {"looped", 50, 0, 64, 0, 50});
  b.Sample(4, {"short loop", 10, 0, 64, 2, 4});
  b.Cell(0, 0, 0, 428, 1);
  m.PutFile("TEST.MOD", b.Build());
  m.Run([] {
    BringUpGus();
    player::LoadModule("c:\\test.mod");
    ASSERT_EQ(model.loadError, player::LoadOk);
  });
  const auto& start = gusSampleStore.sampleDramStart;
  EXPECT_EQ(start[0], 16u);    // sample 0 is empty: 2 bytes
  EXPECT_EQ(start[1], 18u);    // 1,000 bytes and 2
  EXPECT_EQ(start[2], 1020u);  // 100 bytes and 2
  EXPECT_EQ(start[3], 1122u);  // empty
  EXPECT_EQ(start[4], 1124u);  // 20 bytes and 2
  EXPECT_EQ(start[5], 1146u);
  EXPECT_EQ(start[31], 1146u + 26u * 2u);
  EXPECT_EQ(player::playerControl.sampleStorePos, 1146u + 27u * 2u);
  const uint8_t* dram = m.gus->dram();
  // The builder's sample bytes count up from (number - 1) x 16.
  EXPECT_EQ(dram[18], 0);
  EXPECT_EQ(dram[18 + 999], uint8_t(999));
  EXPECT_EQ(dram[1018], 0);
  EXPECT_EQ(dram[1019], 0);
  EXPECT_EQ(dram[1020], 16);
  EXPECT_EQ(dram[1120], 16);  // the loop's first byte after it, twice
  EXPECT_EQ(dram[1121], 16);
  EXPECT_EQ(dram[1124 + 12], uint8_t(48 + 4));  // loop 4..12 of sample 4
  EXPECT_EQ(dram[1124 + 13], uint8_t(48 + 4));
}

}  // namespace
}  // namespace zirv::sound::test
