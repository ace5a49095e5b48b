// The effect column, tick by tick.
#include "engine_fixture.h"

namespace zirv::player::test {
namespace {

using TickList = std::vector<int>;
using Values = std::vector<uint32_t>;

class EffectTest : public EngineTest {
 protected:
  // A note of sample 1 (volume 40) on row 0 of channel 0, and the effect on row 1.
  void PlayEffectAfterNote(uint8_t effect, uint8_t parameter, uint16_t period = 0) {
    ModuleBuilder b = Module();
    b.Cell(0, 0, 0, kC2, 1).Cell(0, 1, 0, period, 0, effect, parameter);
    Play(b);
    // Tick 6 is the last tick of row 0 at speed 6, so the next Tick reads the row with the effect.
    TickTo(6);
  }
  // Channel 0's volume (or period) after each of the next `count` ticks.
  Values Volumes(int count) {
    Values v;
    for (int i = 0; i < count; ++i) {
      Tick();
      v.push_back(S(0).volume);
    }
    return v;
  }
  Values Periods(int count) {
    Values v;
    for (int i = 0; i < count; ++i) {
      Tick();
      v.push_back(S(0).period);
    }
    return v;
  }
};

TEST_F(EffectTest, VolumeSlidesActOnTicksTwoToSix) {
  PlayEffectAfterNote(0xA, 0x03);
  EXPECT_EQ(Volumes(6), (Values{40, 37, 34, 31, 28, 25}));
  EXPECT_EQ(S(0).flags, VolumeChanged);
}

TEST_F(EffectTest, VolumeSlideParameters) {
  struct Case {
    uint8_t parameter;
    uint32_t after;
  };
  // The low digit wins; A10 slides up; the slide stops at 0 and 64.
  const Case cases[] = {{0x12, 30}, {0x10, 45}, {0xF0, 64}, {0x0F, 0}};
  for (const Case& c : cases) {
    ResetPlayer();
    // TickTo counts up to an absolute tick, so the counter has to go back to 0 together with the
    // player; otherwise the TickTo calls of the second case would stop short.
    ticks_ = 0;
    PlayEffectAfterNote(0xA, c.parameter);
    // The row slides five times: 0x12 takes 5 x 2 from 40 and gives 30, and 0x10 adds 5 and gives
    // 45. Without the limits 0xF0 would reach 115 and 0x0F would fall to -35.
    TickTo(12);
    EXPECT_EQ(S(0).volume, c.after) << std::hex << int(c.parameter);
  }
}

TEST_F(EffectTest, VolumeSlideMemoryIsSharedByFiveSixAndA) {
  ModuleBuilder b = Module();
  b.Cell(0, 0, 0, kC2, 1).Effect(0, 1, 0, 0x6, 0x02).Effect(0, 2, 0, 0xA, 0x00);
  Play(b);
  TickTo(12);
  EXPECT_EQ(S(0).volume, 40u - 12u);  // 6xy acts on all six ticks
  TickTo(18);
  EXPECT_EQ(S(0).volume, 40u - 12u - 10u);  // A00 repeats 02 on ticks 2..6
}

TEST_F(EffectTest, TonePortamentoAndVolumeSlideActOnAllSixTicks) {
  PlayEffectAfterNote(0x5, 0x03);
  TickTo(12);
  EXPECT_EQ(S(0).volume, 40u - 18u);
}

// A slide moves the period by four times the parameter on each of ticks 2 to 6: 102 takes off 8
// five times, from 1712 to 1672, and 100 does it again. 201 then adds 4 five times and 200 repeats
// it: 1632 + 40 = 1672.
TEST_F(EffectTest, SlidesAndTheirMemories) {
  ModuleBuilder b = Module();
  b.Cell(0, 0, 0, kC2, 1);
  b.Effect(0, 1, 0, 0x1, 0x02).Effect(0, 2, 0, 0x1, 0x00).Effect(0, 3, 0, 0x2, 0x00);
  b.Effect(0, 4, 0, 0x2, 0x01).Effect(0, 5, 0, 0x2, 0x00);
  Play(b);
  TickTo(7);
  EXPECT_EQ(Periods(5), (Values{1704, 1696, 1688, 1680, 1672}));
  TickTo(18);
  EXPECT_EQ(S(0).period, 1632u);  // 100 repeats 102
  TickTo(24);
  EXPECT_EQ(S(0).period, 1632u);  // 200 has no memory of 1xx
  TickTo(36);
  EXPECT_EQ(S(0).period, 1672u);  // 201 then 200
}

// 302 moves 8 per tick, 40 in a row, toward 856. 3FF would move 1020 in one tick, more than the
// 856 between 1712 and the target, so the first slide already ends there.
TEST_F(EffectTest, TonePortamentoStopsAtTheTargetAndRemembersItsSpeed) {
  ModuleBuilder b = Module();
  b.Cell(0, 0, 0, kC2, 1).Cell(0, 1, 0, kC3, 0, 0x3, 0x02).Effect(0, 2, 0, 0x3, 0x00);
  b.Cell(0, 0, 1, kC2, 1).Effect(0, 1, 1, 0x3, 0x10);
  Play(b);
  TickTo(12);
  EXPECT_EQ(S(0).period, 1712u - 40u);
  TickTo(18);
  EXPECT_EQ(S(0).period, 1712u - 80u);
  EXPECT_EQ(T(1).effect, NoEffect);  // already at its target
  EXPECT_EQ(S(1).period, 1712u);

  ModuleBuilder fast = Module();
  fast.Cell(0, 0, 0, kC2, 1).Cell(0, 1, 0, kC3, 0, 0x3, 0xFF);
  ResetPlayer();
  ticks_ = 0;
  Play(fast);
  TickTo(8);
  EXPECT_EQ(S(0).period, 856u);  // never beyond the target
}

TEST_F(EffectTest, VibratoDepthAndSpeedMemories) {
  PlayEffectAfterNote(0x4, 0x4F);
  // Speed 4 reaches the sine's peak on the fifth tick: 15 x 64 / 16 = 60.
  EXPECT_EQ(Periods(5), (Values{1712, 1734, 1754, 1767, 1772}));
  EXPECT_EQ(T(0).period, 1712);

  ModuleBuilder b = Module();
  // Each digit has a memory of its own: 402 keeps speed 4 and changes the depth, giving 0x42, and
  // 430 keeps depth 2 and changes the speed, giving 0x32.
  b.Cell(0, 0, 0, kC2, 1).Effect(0, 1, 0, 0x4, 0x4F).Effect(0, 2, 0, 0x4, 0x02);
  b.Effect(0, 3, 0, 0x4, 0x30);
  ResetPlayer();
  ticks_ = 0;
  Play(b);
  TickTo(13);
  EXPECT_EQ(T(0).vibratoParam, 0x42);
  TickTo(19);
  EXPECT_EQ(T(0).vibratoParam, 0x32);
  TickTo(25);
  EXPECT_EQ(S(0).period, 1712u);  // the offset ends with the row
}

TEST_F(EffectTest, VibratoWaveforms) {
  struct Case {
    uint8_t wave;
    uint32_t first;  // period on tick 1 at position 0, depth 8
  };
  // 0 sine, 1 ramp (-63), 2 square (-64), 3 plays the sine, 6 is 2 again.
  const Case cases[] = {{0, 1712}, {1, 1712 - 31}, {2, 1712 - 32}, {3, 1712}, {6, 1712 - 32}};
  for (const Case& c : cases) {
    ResetPlayer();
    ticks_ = 0;
    ModuleBuilder b = Module();
    // Parameter 0x18 is speed 1 and depth 8, so the first offset is the wave's value at position 0
    // times 8 / 16: the ramp's -63 gives -31, with the fraction dropped, and the square's -64
    // gives -32.
    b.Cell(0, 0, 0, kC2, 1, 0xE, uint8_t(0x40 | c.wave)).Effect(0, 1, 0, 0x4, 0x18);
    Play(b);
    TickTo(7);
    EXPECT_EQ(S(0).period, c.first) << int(c.wave);
  }
}

TEST_F(EffectTest, ArpeggioCyclesThroughTheThreeNotes) {
  ModuleBuilder b = Module();
  b.Cell(0, 0, 0, kC2, 1, 0x0, 0x47);
  Play(b);
  EXPECT_EQ(Periods(6), (Values{1712, 1356, 1140, 1712, 1356, 1140}));
  EXPECT_EQ(T(0).period, 1712);
}

TEST_F(EffectTest, NoteCutTicks) {
  struct Case {
    uint8_t parameter;
    TickList cut;
  };
  // The cut comes on tick y + 1: EC2 cuts on tick 3 and EC0 on the first. EC7 would need an eighth
  // tick, which a row of six lacks.
  const Case cases[] = {{0xC2, {3}}, {0xC0, {1}}, {0xC7, {}}};
  for (const Case& c : cases) {
    ResetPlayer();
    ticks_ = 0;
    ModuleBuilder b = Module();
    b.Cell(0, 0, 0, kC2, 1, 0xE, c.parameter);
    Play(b);
    EXPECT_EQ(TicksWith(0, NoteStop, 6), c.cut) << std::hex << int(c.parameter);
  }
}

// A delay of y starts the note on tick y + 1 of its row. ED6 would need a seventh tick, so that
// note never starts. ED3 without a note restarts the sounding one, here on tick 6 + 4 = 10.
TEST_F(EffectTest, NoteDelay) {
  ModuleBuilder b = Module();
  b.Cell(0, 0, 0, kC2, 1, 0xE, 0xD2);
  b.Cell(0, 0, 1, kC2, 1, 0xE, 0xD6);
  b.Cell(0, 0, 2, kC2, 1).Effect(0, 1, 2, 0xE, 0xD3);
  Play(b);
  Tick();
  EXPECT_EQ(S(0).flags, VolumeChanged);
  EXPECT_EQ(S(0).period, 1712u);  // taken over at once, only the start waits
  EXPECT_EQ(TicksWith(0, NoteStart, 5), (TickList{3}));
  EXPECT_EQ(S(0).startOffset, 0);

  ResetPlayer();
  ticks_ = 0;
  Play(b);
  EXPECT_EQ(TicksWith(1, NoteStart, 12), TickList{});
  ResetPlayer();
  ticks_ = 0;
  Play(b);
  EXPECT_EQ(TicksWith(2, NoteStart, 12), (TickList{1, 10}));
}

// The count is the number of repeats, not of passes: rows 4 to 8 are played twice with count 1 and
// three times with count 2.
TEST_F(EffectTest, PatternLoops) {
  struct Case {
    uint16_t start, end;
    uint8_t count;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {4, 8, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 9}},
      {4, 8, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 9}},
      {0, 2, 1, {0, 1, 2, 0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    ResetPlayer();
    ticks_ = 0;
    ModuleBuilder b = Module();
    b.Effect(0, c.start, 1, 0xE, 0x60).Effect(0, c.end, 1, 0xE, uint8_t(0x60 | c.count));
    Play(b);
    EXPECT_EQ(RowsRead(int(c.rows.size()) * 6), c.rows) << c.start << ".." << c.end;
  }
}

// Rows are listed as position x 100 + row, so 210 is position 2, row 10. The break's parameter
// 0x10 is read as two decimal digits, giving 10 and not 16.
TEST_F(EffectTest, JumpAndBreakOnOneRowInEitherOrder) {
  for (bool jumpFirst : {true, false}) {
    ResetPlayer();
    ticks_ = 0;
    ModuleBuilder b = Module();
    b.Orders({0, 1, 2, 3});
    b.Effect(0, 5, jumpFirst ? 0 : 1, 0xB, 0x02).Effect(0, 5, jumpFirst ? 1 : 0, 0xD, 0x10);
    Play(b);
    EXPECT_EQ(RowsRead(7 * 6), (std::vector<int>{0, 1, 2, 3, 4, 5, 210})) << jumpFirst;
  }
}

TEST_F(EffectTest, JumpBeyondTheSongDoesNothing) {
  ModuleBuilder b = Module();
  b.Orders({0, 1}).Effect(0, 1, 0, 0xB, 0x02);
  Play(b);
  EXPECT_EQ(RowsRead(3 * 6), (std::vector<int>{0, 1, 2}));
}

TEST_F(EffectTest, BreakOnTheLastPositionContinuesAtPositionZero) {
  ModuleBuilder b = Module();
  b.Orders({0, 1}).Effect(0, 0, 0, 0xB, 0x01).Effect(1, 0, 0, 0xD, 0x05);
  Play(b);
  std::vector<int> rows;
  // The loop ticks by hand so that the position is checked on every tick, not only where a row is
  // read: it must not stand past the song's end even for a moment between rows.
  for (int i = 0; i < 3 * 6; ++i) {
    Tick();
    ASSERT_LT(replay.orderPos, 2);
    if (replay.tickInRow == 1) rows.push_back(replay.orderPos * 100 + replay.patternRow);
  }
  EXPECT_EQ(rows, (std::vector<int>{0, 100, 5}));
}

// 0x64 is read as row 64, one past the last row, 63. Position 1 is therefore entered but no row of
// it is read, and the next row comes from position 2.
TEST_F(EffectTest, BreakToARowBeyondThePatternMovesOnOnceMore) {
  ModuleBuilder b = Module();
  b.Orders({0, 1, 2}).Effect(0, 0, 0, 0xD, 0x64);
  Play(b);
  Ticks(2);
  EXPECT_EQ(replay.orderPos, 1);
  EXPECT_EQ(replay.patternRow, 64);
  EXPECT_EQ(RowsRead(5 * 6).front(), 200);
}

// The row with EE2 lasts 3 x 6 = 18 ticks, 7 to 24, so the next note starts on tick 25. The volume
// slide skips only the first of the 18 ticks, which makes 17 steps of 1.
TEST_F(EffectTest, PatternDelayRepeatsTheTickPartsWithoutTheRowPart) {
  ModuleBuilder b = Module();
  b.Cell(0, 0, 0, kC2, 1).Effect(0, 1, 0, 0xA, 0x10).Effect(0, 1, 1, 0xE, 0xE2);
  b.Cell(0, 2, 0, kC3, 1);
  Play(b);
  TickTo(6);
  EXPECT_EQ(TicksWith(0, NoteStart, 19), (TickList{25}));
  EXPECT_EQ(S(0).volume, 40u);  // the new note
  EXPECT_EQ(T(0).effect, NoEffect);
  ResetPlayer();
  ticks_ = 0;
  Play(b);
  TickTo(24);
  EXPECT_EQ(S(0).volume, 40u + 17u);
  EXPECT_EQ(replay.patternRow, 1);
}

TEST_F(EffectTest, SpeedAndTempo) {
  struct Case {
    uint8_t parameter;
    uint16_t speed, tempo, tickPeriod, tickSamples;
  };
  // Parameters up to 0x1F set the speed, those from 0x20 on the tempo. The tick period is 25000 /
  // tempo, cut to a whole number: 25000 / 32 gives 781.
  const Case cases[] = {
      {0x1F, 31, 125, 200, 444},
      {0x20, 6, 32, 781, 1736},
      {0xFF, 6, 255, 98, 217},
      {0x7D, 6, 125, 200, 444},
  };
  for (const Case& c : cases) {
    ResetPlayer();
    ticks_ = 0;
    PlayEffectAfterNote(0xF, c.parameter);
    Tick();
    EXPECT_EQ(replay.speed, c.speed) << std::hex << int(c.parameter);
    EXPECT_EQ(replay.tempo, c.tempo);
    EXPECT_EQ(playbackClock.tickPeriod, c.tickPeriod);
    EXPECT_EQ(playbackClock.tickSamples, c.tickSamples);
  }
}

TEST_F(EffectTest, SpeedChangeAppliesToTheCurrentRow) {
  ModuleBuilder b = Module();
  b.Effect(0, 1, 0, 0xF, 0x03);
  Play(b);
  EXPECT_EQ(RowsRead(6 + 3 * 3 + 1), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(EffectTest, PanEffects) {
  struct Case {
    uint8_t effect, parameter;
    uint8_t pan;
    bool changed;
  };
  // Up to 0x80 the parameter is divided by 8 and held at 15: 0x40 gives 8, and 0x80 would give 16.
  // 0xA4 has a result of its own, 7. 0x90 and 0xFF leave the starting pan of 3 and set no flag.
  const Case cases[] = {
      {0x8, 0x40, 8, true}, {0x8, 0x7F, 15, true}, {0x8, 0x80, 15, true}, {0x8, 0xA4, 7, true},
      {0x8, 0x00, 0, true}, {0x8, 0x90, 3, false}, {0x8, 0xFF, 3, false}, {0xE, 0x8B, 11, true},
  };
  for (const Case& c : cases) {
    ResetPlayer();
    ticks_ = 0;
    ModuleBuilder b = Module();
    b.Effect(0, 1, 0, c.effect, c.parameter);
    Play(b);
    TickTo(7);
    EXPECT_EQ(S(0).pan, c.pan) << std::hex << int(c.effect) << int(c.parameter);
    EXPECT_EQ(T(0).pan, c.pan);
    EXPECT_EQ((S(0).flags & PanChanged) != 0, c.changed);
  }
}

TEST_F(EffectTest, FineSlidesAndFineVolumeActOnceOnTheFirstTick) {
  struct Case {
    uint8_t parameter;
    uint32_t period, volume;
  };
  const Case cases[] = {
      {0x13, 1700, 40}, {0x23, 1724, 40}, {0xA9, 1712, 49}, {0xBF, 1712, 25}, {0xAF, 1712, 55}};
  for (const Case& c : cases) {
    ResetPlayer();
    ticks_ = 0;
    PlayEffectAfterNote(0xE, c.parameter);
    TickTo(12);
    EXPECT_EQ(S(0).period, c.period) << std::hex << int(c.parameter);
    EXPECT_EQ(S(0).volume, c.volume);
  }
}

TEST_F(EffectTest, SetVolumeWithoutANote) {
  PlayEffectAfterNote(0xC, 0x50);
  Tick();
  EXPECT_EQ(S(0).volume, 64u);
  EXPECT_EQ(S(0).flags, VolumeChanged);
}

TEST_F(EffectTest, SampleOffsetWithoutANoteMovesTheSoundingNote) {
  PlayEffectAfterNote(0x9, 0x02);
  Tick();
  EXPECT_EQ(S(0).flags, OffsetJump);
  EXPECT_EQ(S(0).startOffset, 512);
}

TEST_F(EffectTest, TremoloSwingsThePlayedVolumeAroundTheChannelVolume) {
  ModuleBuilder b = Module();
  b.Cell(0, 0, 0, kC2, 1).Effect(0, 1, 0, 0x7, 0x44).Effect(0, 2, 0, 0x7, 0x00);
  Play(b);
  TickTo(6);
  // Speed 4, depth 4 on the sine: 0, 24, 45, 59, 64, 59 scaled by 4/16.
  EXPECT_EQ(Volumes(6), (Values{40, 46, 51, 54, 56, 54}));
  EXPECT_EQ(T(0).volume, 40);
  Tick();  // 700 goes on from the remembered parameter, position 24
  EXPECT_EQ(S(0).volume, 40u + 4u * 45u / 16u);
  TickTo(19);
  EXPECT_EQ(S(0).volume, 40u);  // the row without tremolo plays the channel volume
  EXPECT_EQ(S(0).flags, VolumeChanged);
}

TEST_F(EffectTest, TremoloWaveform) {
  ModuleBuilder b = Module();
  b.Cell(0, 0, 0, kC2, 1, 0xE, 0x72).Effect(0, 1, 0, 0x7, 0x18);
  Play(b);
  TickTo(7);
  EXPECT_EQ(S(0).volume, 40u - 32u);  // square starts at -64
}

TEST_F(EffectTest, RetriggerEveryYTicks) {
  struct Case {
    uint8_t parameter;
    bool note;
    TickList starts;
  };
  // Starts fall on tick 1 and every y ticks after it, with or without a note in the row. E90 gives
  // none. With E97 the only start is that of the note itself.
  const Case cases[] = {
      {0x92, true, {1, 3, 5}}, {0x93, false, {1, 4}}, {0x91, false, {1, 2, 3, 4, 5, 6}},
      {0x90, false, {}},       {0x97, true, {1}},
  };
  for (const Case& c : cases) {
    ResetPlayer();
    ticks_ = 0;
    ModuleBuilder b = Module();
    b.Cell(0, 0, 0, kC2, 1).Cell(0, 1, 0, c.note ? kE2 : 0, c.note ? 1 : 0, 0xE, c.parameter);
    Play(b);
    TickTo(6);
    TickList starts;
    for (int tick = 1; tick <= 6; ++tick) {
      Tick();
      if (S(0).flags & NoteStart) starts.push_back(tick);
    }
    EXPECT_EQ(starts, c.starts) << std::hex << int(c.parameter);
    // With more than one start the last one was a retrigger, which begins at offset 0, while a
    // normal note start skips 2 bytes.
    if (c.starts.size() > 1) {
      EXPECT_EQ(S(0).startOffset, 0);
    }
  }
}

}  // namespace
}  // namespace zirv::player::test
