// The tick and row machinery and the start of notes.
#include "engine_fixture.h"

namespace zirv::player::test {
namespace {

using TickList = std::vector<int>;

TEST_F(EngineTest, RowsAreReadOnTheFirstTickOfEachRowAtSpeedSix) {
  ModuleBuilder b = Module();
  for (uint16_t row = 0; row < 3; ++row) b.Cell(0, row, 0, kC2, 1);
  Play(b);
  EXPECT_EQ(replay.tickInRow, 0);
  Tick();
  EXPECT_EQ(replay.patternRow, 0);
  EXPECT_EQ(replay.tickInRow, 1);
  EXPECT_EQ(S(0).flags & NoteStart, NoteStart);
  // TicksWith gives tick numbers counted from the song's start, not from the call: the rows begin
  // on ticks 1, 7 and 13. The 17 ticks end on tick 18, the last of row 2.
  EXPECT_EQ(TicksWith(0, NoteStart, 17), (TickList{7, 13}));
  EXPECT_EQ(replay.patternRow, 2);
  EXPECT_EQ(replay.tickInRow, 6);
}

TEST_F(EngineTest, SongWrapsToPositionZeroAfterTheLastRow) {
  ModuleBuilder b = Module();
  b.Orders({0, 1}).Cell(0, 0, 0, kC2, 1);
  Play(b);
  // Two positions of 64 rows at six ticks make 768 ticks, and the last row is read on tick 127 x 6
  // + 1 = 763.
  TickTo(763);
  EXPECT_EQ(replay.orderPos, 1);
  EXPECT_EQ(replay.patternRow, 63);
  TickTo(768);
  Tick();
  EXPECT_EQ(replay.orderPos, 0);
  EXPECT_EQ(replay.patternRow, 0);
  EXPECT_EQ(S(0).flags & NoteStart, NoteStart);
}

TEST_F(EngineTest, SongLengthZeroPlaysPositionZeroOverAndOver) {
  ModuleBuilder b = Module();
  b.Orders({0}).SongLength(0);
  Play(b);
  // One tick more than a whole pattern, so the last one reads row 0 again.
  for (int i = 0; i < 64 * 6 + 1; ++i) {
    Tick();
    ASSERT_EQ(replay.orderPos, 0);
  }
  EXPECT_EQ(replay.patternRow, 0);
}

TEST_F(EngineTest, SpeedZeroFreezesTheSong) {
  ModuleBuilder b = Module();
  b.Effect(0, 1, 1, 0xF, 0x00);
  // These notes would show up as starts if the song still moved on from row 1.
  for (uint16_t row = 2; row < 10; ++row) b.Cell(0, row, 0, kC2, 1);
  Play(b);
  TickTo(7);
  EXPECT_EQ(replay.speed, 0);
  EXPECT_TRUE(TicksWith(0, NoteStart, 200).empty());
  EXPECT_EQ(replay.orderPos, 0);
  EXPECT_EQ(replay.patternRow, 1);
}

TEST_F(EngineTest, SampleNumberAloneResetsVolumeOrRestartsAnotherSample) {
  ModuleBuilder b = Module();
  b.Cell(0, 0, 0, kC2, 1, 0xC, 16).Cell(0, 1, 0, 0, 1);  // same sample: volume only
  b.Cell(0, 0, 1, kC3, 1).Cell(0, 1, 1, 0, 2);           // another sample: restart
  Play(b);
  Tick();
  EXPECT_EQ(S(0).volume, 16);
  TickTo(7);
  EXPECT_EQ(S(0).flags, VolumeChanged);
  EXPECT_EQ(S(0).volume, 40);
  EXPECT_EQ(S(1).flags, NoteStart);
  EXPECT_EQ(S(1).sample, 2);
  EXPECT_EQ(S(1).period, 856u);
  EXPECT_EQ(S(1).startOffset, 2);
  EXPECT_EQ(S(1).volume, 20);
}

// Both slides aim at 856. On channel 1 the new sample has to start, but it does so at the old
// period, 1712. The first slide comes on the row's second tick and moves 4 x 4 = 16.
TEST_F(EngineTest, TonePortamentoOnlySetsTheTargetUnlessTheSampleChanges) {
  ModuleBuilder b = Module();
  b.Cell(0, 0, 0, kC2, 1).Cell(0, 1, 0, kC3, 0, 0x3, 4);
  b.Cell(0, 0, 1, kC2, 1).Cell(0, 1, 1, kC3, 2, 0x3, 4);
  Play(b);
  TickTo(7);
  EXPECT_EQ(S(0).flags & NoteStart, 0);
  EXPECT_EQ(S(0).period, 1712u);
  EXPECT_EQ(T(0).targetPeriod, 856);
  EXPECT_EQ(S(1).flags & NoteStart, NoteStart);
  EXPECT_EQ(S(1).sample, 2);
  EXPECT_EQ(S(1).period, 1712u);
  Tick();
  EXPECT_EQ(S(0).period, 1712u - 16u);
}

TEST_F(EngineTest, NoteStartOffsets) {
  // 9xx starts at xx * 256 or at the sample's end; a note normally skips 2 bytes; a sample of
  // two bytes starts at 0.
  ModuleBuilder b = Module();
  b.Cell(0, 0, 0, kC2, 1, 0x9, 0x03);
  // 4 x 256 = 1024 lies past the end of sample 2, so the start is held at its length, 1000.
  b.Cell(0, 0, 1, kC2, 2, 0x9, 0x04);
  b.Cell(0, 0, 2, kC2, 1);
  b.Cell(0, 0, 3, kC2, 3);
  Play(b);
  Tick();
  EXPECT_EQ(S(0).startOffset, 768);
  EXPECT_EQ(S(0).flags, NoteStart | OffsetJump);
  EXPECT_EQ(S(1).startOffset, 1000);
  EXPECT_EQ(S(2).startOffset, 2);
  EXPECT_EQ(S(3).startOffset, 0);
}

TEST_F(EngineTest, FinetuneEffectChangesOnlyItsOwnNote) {
  ModuleBuilder b = Module();
  // Finetune 7 plays at the rate 8757: 1712 x 8363 / 8757 = 1634.97, cut to 1634. The second note
  // has no E5x and returns to 1712.
  b.Cell(0, 0, 0, kC2, 1, 0xE, 0x57).Cell(0, 1, 0, kC2, 1);
  Play(b);
  Tick();
  EXPECT_EQ(S(0).period, 1634u);
  TickTo(7);
  EXPECT_EQ(S(0).period, 1712u);
}

TEST_F(EngineTest, CutOnTheNoteRowKeepsTheNoteFromStarting) {
  ModuleBuilder b = Module();
  b.Cell(0, 0, 0, kC2, 1, 0xE, 0xC0);
  Play(b);
  Tick();
  EXPECT_EQ(S(0).flags & NoteStart, 0);
  EXPECT_EQ(S(0).flags & NoteStop, NoteStop);
}

TEST_F(EngineTest, SampleFinetuneSetsThePeriod) {
  ModuleBuilder b = Module();
  b.Sample(4, {"tuned", 100, 7, 64, 0, 1});
  b.Cell(0, 0, 0, kC2, 4).Cell(0, 1, 0, kC2, 4, 0xE, 0x50);
  Play(b);
  Tick();
  EXPECT_EQ(S(0).period, 1634u);
  TickTo(7);
  EXPECT_EQ(S(0).period, 1712u);  // E50 plays the note at finetune 0
}

TEST(PeriodOfTest, NotesAtTheFinetuneRates) {
  struct Case {
    uint16_t note;
    uint32_t rate;
    uint16_t period;
  };
  // A note's high digit is its octave and its low digit the semitone: 0x20 is two octaves below
  // 0x40, so 1712 x 4 = 6848. The tuning is worked in before the period is cut: 226 x 8363 / 8757
  // would give 215, not 216.
  const Case cases[] = {
      {0x40, 8363, 1712}, {0x40, 8757, 1634}, {0x6B, 8363, 226},
      {0x6B, 8757, 216},  {0x20, 7895, 7253}, {0x20, 8363, 6848},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PeriodOf(c.note, c.rate), c.period)
        << std::hex << c.note << std::dec << " " << c.rate;
  }
}

}  // namespace
}  // namespace zirv::player::test
