// Loading module files through DOS on a virtual PC.
#include <cstring>

#include "machine_program.h"
#include "module_builder.h"
#include "player/internal/xms_store.h"

namespace zirv::player::test {
namespace {

class LoaderTest : public MachineTest {
 protected:
  // Loads the file as the program does after the card is prepared; keeps the heap figures.
  uint16_t Load(const std::string& path, bool withXms = false) {
    // The XMS store has to be installed before LoadModule for the patterns to go there.
    // freeBefore_ is taken after that, so the difference between the two figures is what loading
    // alone kept. after_ runs inside the program, while the module is still loaded.
    return Run([=, this] {
      PlayerDefaults();
      InitPlayer();
      if (withXms) xmsInstall_ = InstallXmsPatternStore();
      freeBefore_ = pc::MemAvail();
      LoadModule(path);
      freeAfterLoad_ = pc::MemAvail();
      if (after_) after_();
    });
  }

  // Cells of a stored pattern, as the engine would read them after BeginRow.
  static std::vector<uint8_t> Pattern(uint16_t p) {
    // BeginRow comes before Get because a store may have to bring the pattern into reach first.
    // The cells are copied out since the pointer belongs to the store. 320 is 64 rows of 5 bytes
    // for one channel.
    patternStore.BeginRow(p);
    const uint8_t* cells = patternStore.Get(p);
    return std::vector<uint8_t>(cells, cells + model.moduleHeader.channelCount * 320u);
  }

  uint32_t freeBefore_ = 0, freeAfterLoad_ = 0;
  // Starts as a nonzero value so that an expected 0 proves the install ran.
  uint16_t xmsInstall_ = 0xFFFF;
  std::function<void()> after_;
};

// The marked cells are the first of pattern 0 and the last of pattern 1, so a wrong stride or a
// short read shows up at one end or the other.
ModuleBuilder EightChannels() {
  ModuleBuilder b("8CHN", 8);
  b.Orders({0, 1, 1, 0});
  b.Sample(1, {"one", 100, 0, 64, 0, 1}).Sample(2, {"two", 50, 3, 32, 10, 20});
  b.Cell(0, 0, 0, 428, 1, 0xF, 0x06).Cell(1, 63, 7, 214, 2, 0xC, 0x20);
  return b;
}

TEST_F(LoaderTest, LoadsPatternsIntoTheStoreAndReleasesItsBuffers) {
  PutFile("SONG.MOD", EightChannels().Build());
  std::vector<uint8_t> p0, p1;
  after_ = [&] {
    p0 = Pattern(0);
    p1 = Pattern(1);
  };
  EXPECT_EQ(Load("C:\\SONG.MOD"), 0);
  EXPECT_EQ(model.loadError, 0);
  EXPECT_EQ(model.moduleLoaded, 1);
  EXPECT_EQ(model.moduleHeader.channelCount, 8);
  EXPECT_EQ(model.patternCount, 2);
  EXPECT_EQ(model.sampleRecords[2].loopEnd, 60u);
  // Only the two 2,560-byte slots stay allocated.
  EXPECT_EQ(freeBefore_ - freeAfterLoad_, 2u * 2560u);
  const uint8_t first[] = {0x40, 1, 255, 0xF, 0x06};
  const uint8_t last[] = {0x50, 2, 255, 0xC, 0x20};
  EXPECT_EQ(std::memcmp(p0.data(), first, 5), 0);
  // The last cell starts at (63 * 8 + 7) * 5 = 2555, five bytes before the end of the 2,560-byte
  // slot.
  EXPECT_EQ(std::memcmp(p1.data() + (63 * 8 + 7) * 5, last, 5), 0);
  EXPECT_EQ(p1[3], NoEffect);
}

TEST_F(LoaderTest, FifteenSampleFileReadsItsPatternsFromOffset600) {
  ModuleBuilder b("", 4);
  // Periods 856 and 113 are notes 30h and 5Bh. Channel 3 of row 0 begins at byte 15 of the stored
  // pattern.
  b.Orders({0, 1}).Cell(0, 0, 0, 856, 15).Cell(1, 0, 3, 113, 1, 0x1, 0x01);
  PutFile("OLD.MOD", b.Build());
  std::vector<uint8_t> p0, p1;
  after_ = [&] {
    p0 = Pattern(0);
    p1 = Pattern(1);
  };
  EXPECT_EQ(Load("OLD.MOD"), 0);
  ASSERT_EQ(model.loadError, 0);
  EXPECT_EQ(model.moduleHeader.sampleCount, 15);
  EXPECT_EQ(p0[0], 0x30);
  EXPECT_EQ(p0[1], 15);
  EXPECT_EQ(p1[3 * 5], 0x5B);
  EXPECT_EQ(p1[3 * 5 + 3], 0x1);
}

TEST_F(LoaderTest, RefusedFilesLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // empty: no file at all
    uint16_t loadError;
  };
  std::vector<uint8_t> shortFile = ModuleBuilder("", 4).Build();
  // One byte less than the 1,084-byte head. The file is refused although its own patterns would
  // start at 600.
  shortFile.resize(1083);
  std::vector<uint8_t> tooMany = ModuleBuilder("33CH", 4).Build();
  std::vector<uint8_t> none = ModuleBuilder("0CHN", 4).Build();
  ModuleBuilder badOrder;
  // The builder writes all 201 patterns that entry 200 calls for, so the refusal comes from the
  // entry and not from missing data.
  badOrder.Orders({0}).Order(127, 200).SongLength(1);
  const Case cases[] = {
      {"missing", {}, 2},
      {"1,083 bytes", shortFile, 2},
      {"33 channels", tooMany, 1},
      {"no channels", none, 1},
      {"order entry 200", badOrder.Build(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous row's file; without this a row with no file would load the one before
    // it.
    std::filesystem::remove(pc_.HostPath("BAD.MOD"));
    if (!c.file.empty()) PutFile("BAD.MOD", c.file);
    ResetPlayer();
    // A refused file does not end the program: it exits with 0 and the reason is in loadError.
    EXPECT_EQ(Load("BAD.MOD"), 0);
    EXPECT_EQ(model.loadError, c.loadError);
    EXPECT_EQ(model.moduleLoaded, 0);
    EXPECT_EQ(freeAfterLoad_, freeBefore_);
  }
}

TEST_F(LoaderTest, FileEndingInsideThePatternsIsRuntimeError100) {
  std::vector<uint8_t> file = EightChannels().Build();
  // An 8-channel pattern takes 2,048 bytes in the file, so the first is complete and the second
  // has only 100. The head was already accepted, so the short read ends the program instead of
  // setting loadError.
  file.resize(1084 + 2048 + 100);
  PutFile("CUT.MOD", file);
  EXPECT_EQ(Load("CUT.MOD"), 100);
  EXPECT_NE(pc_.transcript().find("Runtime error 100"), std::string::npos);
  // The player's exit hook ran on the way out.
  EXPECT_EQ(Bells(), 30u);
}

// A stand-in for a card's upload that records what the loader hands it and reads the data as
// the real uploads do.
struct UploadLog {
  // The lists are static because Upload runs without an object; a test has to clear them before it
  // loads.
  static inline std::vector<std::pair<uint8_t, uint32_t>> calls;  // number, file position
  static inline std::vector<uint8_t> firstBytes;
  static void Upload(uint16_t file, uint32_t& storePos, uint8_t number, uint8_t bias) {
    EXPECT_EQ(bias, 0);
    uint32_t position = 0;
    // A seek of 0 from the current place reports the position without moving it.
    pc::DosSeek(file, 0, pc::SeekOrigin::Current, position);
    calls.emplace_back(number, position);
    const uint32_t length = model.sampleRecords[number].length;
    uint8_t buffer[256];
    // Consumes exactly the sample's length, because the next call's position depends on where this
    // one stops. An empty sample reads nothing and adds no first byte.
    for (uint32_t done = 0; done < length; done += sizeof buffer) {
      uint16_t piece = uint16_t(std::min<uint32_t>(sizeof buffer, length - done));
      pc::CheckedRead(file, buffer, piece);
      if (done == 0) firstBytes.push_back(buffer[0]);
    }
    storePos += length;
  }
};

TEST_F(LoaderTest, HandsEverySampleToTheCardsUploadInOrder) {
  ModuleBuilder b = EightChannels();
  b.Sample(31, {"last", 3, 0, 64, 0, 1});
  std::vector<uint8_t> file = b.Build();
  PutFile("SONG.MOD", file);
  UploadLog::calls.clear();
  UploadLog::firstBytes.clear();
  // Set before the program starts, and it survives PlayerDefaults and InitPlayer. The driver
  // family is chosen after those two calls.
  cardDriver.mixer.UploadSampleToEms = UploadLog::Upload;
  after_ = [] {};
  EXPECT_EQ(Run([] {
              PlayerDefaults();
              InitPlayer();
              soundCard.driverFamily = FamilyMixer;
              LoadModule("SONG.MOD");
              ShutdownSoundCard();
            }),
            0);
  ASSERT_EQ(model.loadError, 0);
  ASSERT_EQ(UploadLog::calls.size(), 32u);
  const uint32_t data = uint32_t(b.SampleDataOffset());
  for (uint8_t n = 0; n < 32; ++n) {
    EXPECT_EQ(UploadLog::calls[n].first, n);
    // Record 0 is empty, so samples 0 and 1 start at the same place. Sample 2 follows 200 bytes
    // later, and 3 to 31 all start at 300 because those between are empty.
    uint32_t expected = data;
    if (n >= 2) expected += 200;
    if (n >= 3) expected += 100;
    EXPECT_EQ(UploadLog::calls[n].second, expected) << int(n);
  }
  // Only samples 1, 2 and 31 have data. The builder starts each at 16 times its zero-based index,
  // and 480 wraps to 224 in a byte.
  EXPECT_EQ(UploadLog::firstBytes, (std::vector<uint8_t>{0, 16, uint8_t(30 * 16)}));
  // The store position begins at 16 and grows by the byte lengths, to 322.
  EXPECT_EQ(playerControl.sampleStorePos, 16u + 200u + 100u + 6u);
  EXPECT_EQ(Bells(), 0u);

  // The same file cut inside the last sample ends in the read error.
  file.resize(file.size() - 1);
  PutFile("SONG.MOD", file);
  ResetPlayer();
  cardDriver.mixer.UploadSampleToEms = UploadLog::Upload;
  EXPECT_EQ(Run([] {
              PlayerDefaults();
              InitPlayer();
              soundCard.driverFamily = FamilyMixer;
              LoadModule("SONG.MOD");
            }),
            100);
}

TEST_F(LoaderTest, FreeModuleReleasesThePatternsAndTheSampleTable) {
  PutFile("SONG.MOD", EightChannels().Build());
  uint32_t afterFree = 0;
  after_ = [&] {
    // Moved off its starting value so that the return to 16 can be seen.
    playerControl.sampleStorePos = 5000;
    FreeModule();
    afterFree = pc::MemAvail();
    // A second call with nothing loaded must be harmless.
    FreeModule();
  };
  EXPECT_EQ(Load("SONG.MOD"), 0);
  EXPECT_EQ(afterFree, freeBefore_);
  EXPECT_EQ(model.moduleLoaded, 0);
  EXPECT_EQ(playerControl.sampleStorePos, 16u);
  EXPECT_EQ(model.sampleRecords[1].present, 0);
  EXPECT_EQ(model.sampleRecords[1].middleCRate, 8363u);
  for (const pc::FarPtr& slot : conventionalStore.slots) EXPECT_EQ(slot.segment, 0);
}

TEST_F(LoaderTest, XmsStoreHoldsThePatternsOutsideConventionalMemory) {
  PutFile("SONG.MOD", EightChannels().Build());
  std::vector<uint8_t> p0, p1, again;
  after_ = [&] {
    // Pattern 1 is read again after pattern 0 to show that switching patterns brings back the same
    // cells.
    p1 = Pattern(1);
    p0 = Pattern(0);
    again = Pattern(1);
  };
  EXPECT_EQ(Load("SONG.MOD", true), 0);
  EXPECT_EQ(xmsInstall_, 0);
  ASSERT_EQ(model.loadError, 0);
  EXPECT_EQ(freeAfterLoad_, freeBefore_);
  EXPECT_EQ(p0[0], 0x40);
  EXPECT_EQ(p1[(63 * 8 + 7) * 5], 0x50);
  EXPECT_EQ(again, p1);
  EXPECT_EQ(xmsStore.slotOffset[1], 2560u);
}

TEST_F(LoaderTest, XmsStoreRefusesPatternsBeyondItsBlock) {
  // A 32-channel pattern takes 10,240 bytes. Last entry 74 means 75 patterns, 768,000 bytes, which
  // fit; one more makes 778,240 and is refused.
  for (const uint8_t last : {uint8_t(74), uint8_t(75)}) {
    SCOPED_TRACE(int(last));
    ModuleBuilder b("32CH", 32);
    b.Orders({0}).Order(127, last).SongLength(1);
    PutFile("BIG.MOD", b.Build());
    ResetPlayer();
    EXPECT_EQ(Load("BIG.MOD", true), 0);
    EXPECT_EQ(model.loadError, last == 74 ? LoadOk : LoadStoreFull);
    EXPECT_EQ(model.moduleLoaded, last == 74 ? 1 : 0);
    // Refusal must also give up the slots of patterns that did fit, so every offset is back to
    // empty.
    if (last == 75) {
      for (uint32_t offset : xmsStore.slotOffset) EXPECT_EQ(offset, kEmptySlot);
    }
  }
}

}  // namespace
}  // namespace zirv::player::test
