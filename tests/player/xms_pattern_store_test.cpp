// The extended-memory pattern store and its one-pattern window.
#include "machine_program.h"
#include "module_builder.h"
#include "player/internal/xms_store.h"
#include "player/replay_engine.h"

namespace zirv::player::test {
namespace {

// Checks the pattern store by what ends up in its window and by how far its windowCopies counter
// moves. WithLoadedSong stores the body, brings the player up, installs the store ahead of the
// load, runs the body on the loaded song and then takes things down, so bodies must copy out
// whatever they compare afterwards. Copies are counted as differences from a value read inside the
// body, as the counter may have moved earlier. XmsInstallTest at the end stands apart: it builds
// its own machine for each case and checks the installer's result alone.
class XmsStoreTest : public MachineTest {
 protected:
  // A module whose pattern p has, on channel 0 of every row, a note with sample p + 1, so
  // that a started note tells which pattern the row came from.
  static ModuleBuilder Numbered(std::vector<uint8_t> orders, uint16_t patterns) {
    ModuleBuilder b("8CHN", 8);
    b.Orders(std::move(orders));
    for (uint16_t p = 0; p < patterns; ++p) {
      b.Sample(uint16_t(p + 1), {"s", 10, 0, 64, 0, 1});
      for (uint16_t row = 0; row < 64; ++row) b.Cell(p, row, 0, 428, uint8_t(p + 1));
    }
    return b;
  }

  // Loads SONG.MOD with the XMS store installed and runs `body` on it.
  uint16_t WithLoadedSong(std::function<void()> body) {
    then_ = std::move(body);
    return Run([this] {
      PlayerDefaults();
      InitPlayer();
      // Installed before LoadModule, so that the song's patterns go into this store. On the way
      // down the module is freed while the store is still installed.
      install_ = InstallXmsPatternStore();
      LoadModule("SONG.MOD");
      if (then_) then_();
      StopPlayer();
      FreeModule();
      RemoveXmsPatternStore();
      ShutdownSoundCard();
    });
  }

  static uint8_t WindowSample(uint16_t row) {
    // 8 channels of 5 bytes make a row of 40 bytes, so row 17 begins at byte 680. The number given
    // to Get does not matter here, because it returns the window whatever pattern is asked for.
    return patternStore.Get(0)[uint32_t(row) * 8 * 5 + kCellSample];
  }

  std::function<void()> then_;
  // Starts at a value that is not an install result, so a run that ends before the install cannot
  // pass for success.
  uint16_t install_ = 0xFFFF;
};

TEST_F(XmsStoreTest, GetAlwaysGivesTheWindowAndBeginRowFillsIt) {
  PutFile("SONG.MOD", Numbered({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10).Build());
  static const uint8_t* at5;
  static const uint8_t* at9;
  uint8_t sample{};
  EXPECT_EQ(WithLoadedSong([&] {
              at5 = patternStore.Get(5);
              at9 = patternStore.Get(9);
              patternStore.BeginRow(9);
              sample = WindowSample(17);
            }),
            0);
  EXPECT_EQ(install_, 0);
  EXPECT_EQ(at5, at9);
  EXPECT_EQ(sample, 10);
  EXPECT_EQ(Bells(), 0u);
}

TEST_F(XmsStoreTest, RepeatedHintsForTheWindowsPatternCopyOnce) {
  PutFile("SONG.MOD", Numbered({0, 1}, 2).Build());
  uint32_t copies[4]{};
  EXPECT_EQ(WithLoadedSong([&] {
              copies[0] = xmsStore.windowCopies;
              patternStore.Prefetch(1);
              copies[1] = xmsStore.windowCopies;
              patternStore.Prefetch(1);
              patternStore.BeginRow(1);
              copies[2] = xmsStore.windowCopies;
              patternStore.BeginRow(0);
              copies[3] = xmsStore.windowCopies;
            }),
            0);
  // The first hint for pattern 1 copies it. The second hint and BeginRow(1) find it in the window,
  // and BeginRow(0) then has to copy again.
  EXPECT_EQ(copies[1] - copies[0], 1u);
  EXPECT_EQ(copies[2], copies[1]);
  EXPECT_EQ(copies[3], copies[2] + 1);
}

TEST_F(XmsStoreTest, PlayingCopiesOncePerPatternChangeAndReadsTheRightRows) {
  PutFile("SONG.MOD", Numbered({0, 1, 1, 2, 0}, 3).Build());
  std::vector<int> samples;  // sample started on each row, in order
  uint32_t copies{};
  samples.clear();
  EXPECT_EQ(WithLoadedSong([&] {
              // Read before StartPlayer, so that the copy of the first pattern counts too.
              const uint32_t before = xmsStore.windowCopies;
              StartPlayer();
              // 5 positions of 64 rows at 6 ticks a row: 1,920 ticks, exactly one pass through the
              // song.
              for (int tick = 0; tick < 5 * 64 * 6; ++tick) {
                // Nothing else in this loop takes the requests back, so clearing them first leaves
                // NoteStart set just on the tick that raised it, which gives one entry per row.
                for (ChannelState& s : replay.channelState) s.flags = 0;
                PlayerTick();
                if (replay.channelState[0].flags & NoteStart) {
                  samples.push_back(replay.channelState[0].sample);
                }
              }
              copies = xmsStore.windowCopies - before;
            }),
            0);
  ASSERT_EQ(samples.size(), 5u * 64u);
  const int expected[] = {1, 2, 2, 3, 1};
  for (size_t i = 0; i < samples.size(); ++i) {
    // Row 130 lies in position 2 (130 / 64), which plays pattern 1, hence sample 2.
    ASSERT_EQ(samples[i], expected[i / 64]) << "row " << i;
  }
  // Pattern 0 at the start, then 1, 2 and 0 again: position 2 repeats pattern 1.
  EXPECT_EQ(copies, 4u);
}

TEST_F(XmsStoreTest, LoopBackOnTheLastRowKeepsThePatternInTheWindow) {
  ModuleBuilder b = Numbered({0, 1}, 2);
  // E60 marks row 60 as the loop start and E61 on row 63 jumps back once. They sit on channel 1,
  // clear of the numbered notes on channel 0.
  b.Effect(0, 60, 1, 0xE, 0x60).Effect(0, 63, 1, 0xE, 0x61);
  PutFile("SONG.MOD", b.Build());
  std::vector<int> rows;
  int16_t windowAfterLoop{};
  bool seen{};
  rows.clear();
  seen = false;
  EXPECT_EQ(WithLoadedSong([&] {
              StartPlayer();
              // 64 rows, 4 repeated ones and 2 rows of the next pattern make 70, so rows 60 to 63
              // of position 1 are not reached.
              for (int tick = 0; tick < 70 * 6; ++tick) {
                for (ChannelState& s : replay.channelState) s.flags = 0;
                PlayerTick();
                // Taken on the first pass of row 63, where the following position is pattern 1. A
                // 1 in the window here would mean it was fetched although the loop goes back to
                // row 60 of pattern 0.
                if (!seen && replay.tickInRow == 1 && replay.patternRow == 63) {
                  windowAfterLoop = xmsStore.windowPattern;
                  seen = true;
                }
                if (replay.tickInRow == 1 && replay.patternRow >= 60) {
                  // Position, row and sample in one number: position 0, row 61, sample 1 gives
                  // 611. Rows read from pattern 1 would end in 2.
                  rows.push_back(replay.orderPos * 1000 + replay.patternRow * 10 +
                                 replay.channelState[0].sample);
                }
              }
            }),
            0);
  EXPECT_EQ(windowAfterLoop, 0);
  EXPECT_EQ(rows, (std::vector<int>{601, 611, 621, 631, 601, 611, 621, 631}));
}

TEST_F(XmsStoreTest, NewLoadForgetsTheWindow) {
  PutFile("SONG.MOD", Numbered({0, 1}, 2).Build());
  int16_t afterFreeAll{}, afterInit{};
  uint32_t copiesForSameNumber{};
  EXPECT_EQ(WithLoadedSong([&] {
              patternStore.BeginRow(0);
              patternStore.FreeAll();
              afterFreeAll = xmsStore.windowPattern;
              // FreeAll leaves the window's number at 0; it is Init that sets it to -1. Without
              // that, BeginRow(0) after a new load would take the old song's rows for the new
              // pattern 0. 2,560 bytes are 64 rows of 40.
              patternStore.Init(2, 2560);
              afterInit = xmsStore.windowPattern;
              patternStore.Allocate(0);
              const uint32_t before = xmsStore.windowCopies;
              patternStore.BeginRow(0);
              copiesForSameNumber = xmsStore.windowCopies - before;
            }),
            0);
  EXPECT_EQ(afterFreeAll, 0);
  EXPECT_EQ(afterInit, -1);
  EXPECT_EQ(copiesForSameNumber, 1u);
}

TEST_F(XmsStoreTest, SlotsLieOneAfterAnotherFromOffsetZero) {
  // The orders name patterns 0 and 16 alone, yet the highest number decides how many patterns a
  // module has, so slots 0 to 16 are filled and slot 17 stays empty.
  PutFile("SONG.MOD", Numbered({0, 16}, 17).Build());
  std::array<uint32_t, 129> offsets{};
  EXPECT_EQ(WithLoadedSong([&] { offsets = xmsStore.slotOffset; }), 0);
  for (uint16_t p = 0; p < 17; ++p) EXPECT_EQ(offsets[p], p * 2560u) << p;
  EXPECT_EQ(offsets[16] + 2560u, 43520u);
  EXPECT_EQ(offsets[17], kEmptySlot);
}

TEST(XmsInstallTest, Results) {
  struct Case {
    bool driver;
    uint32_t kb;
    bool fragment;
    uint16_t result;
  };
  const Case cases[] = {
      {true, 750, false, 0},
      {true, 749, false, 2},
      {false, 8192, false, 1},
      {true, 1000, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    ResetPlayer();
    platform::MachineConfig config = test_support::DefaultTestConfig();
    config.xms = c.driver;
    config.xmsKb = c.kb;
    test_support::MachineFixture machine(config);
    bool fragment{};
    uint16_t result{};
    uint32_t heapUsed{};
    bool tableReplaced{};
    fragment = c.fragment;
    EXPECT_EQ(machine.Run([&] {
      PlayerDefaults();
      // Of 1,000 KB, freeing the 400 below the 100 still held leaves about 900 KB free, but in
      // pieces of 400 and 500. The total passes the 750 KB limit and no single block does, which
      // gives 3 instead of 2.
      if (fragment) {
        memory::XmsPresent();
        uint16_t a = memory::XmsAllocate(400);
        memory::XmsAllocate(100);
        memory::XmsFree(a);
      }
      const uint32_t before = pc::MemAvail();
      result = InstallXmsPatternStore();
      heapUsed = before - pc::MemAvail();
      tableReplaced = patternStore.Get == XmsPatternStore.Get;
    }),
              0);
    EXPECT_EQ(result, c.result);
    // A refused install must take nothing from the heap and leave the store table as it was.
    EXPECT_EQ(heapUsed, c.result == 0 ? 10240u : 0u);
    EXPECT_EQ(tableReplaced, c.result == 0);
  }
  // The successful case leaves the store table pointing at a machine that is gone, so the player
  // is reset for the tests that follow.
  ResetPlayer();
}

}  // namespace
}  // namespace zirv::player::test
