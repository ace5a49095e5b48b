// zirv-play's pattern view: how many channels fit across a terminal and in which form, how
// many pattern rows a terminal's height leaves room for, the meters, and the lines of one
// moment (the row heard in the middle and marked, the rows past the pattern's ends blank).
#include "tools/zirv-play/host/pattern_lines.h"

#include <gtest/gtest.h>

#include "player/module_model.h"

namespace zirv::play {
namespace {

TEST(PatternFit, ChannelsShownAndLeftOutByWidth) {
  struct Case {
    int columns, channels;
    bool spaced;
    int shown, leftOut;
  };
  // Spaced cells take 11 columns, folded ones 9, after 4 for the row number; " +N" follows
  // the last channel shown, and every line stays one short of the terminal's width.
  const Case cases[] = {
      {80, 4, true, 4, 0},      {80, 6, true, 6, 0},     {80, 7, false, 7, 0},
      {80, 8, false, 8, 0},     {80, 9, false, 8, 1},    {80, 32, false, 7, 25},
      {120, 8, true, 8, 0},     {120, 12, false, 12, 0}, {120, 13, false, 12, 1},
      {120, 32, false, 12, 20}, {40, 4, false, 3, 1},    {20, 4, false, 1, 3},
      {8, 4, false, 0, 4},      {80, 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, " + std::to_string(c.channels));
    const PatternFit fit = FitPattern(c.columns, c.channels);
    EXPECT_EQ(fit.spaced, c.spaced);
    EXPECT_EQ(fit.shown, c.shown);
    EXPECT_EQ(fit.leftOut, c.leftOut);
    if (fit.shown > 0) {
      EXPECT_LT(PatternWidth(fit), c.columns);
    }
  }
}

TEST(PatternLines, RowsForTheTerminalsHeight) {
  const std::pair<int, int> cases[] = {{24, 9}, {14, 9}, {12, 7}, {8, 3}, {5, 1}, {4, 0}, {1, 0}};
  for (const auto& [rows, shown] : cases) EXPECT_EQ(PatternRowsFor(rows), shown) << rows;
}

TEST(PatternLines, MeterReadsDecibelsOverTheLoudest48) {
  struct Case {
    uint32_t level, fullScale;
    const char* shown;
  };
  const Case cases[] = {
      {0, 32767, "        "},    {32767, 32767, "########"}, {40000, 32767, "########"},
      {4096, 32767, "#####   "}, {1, 32767, "#       "},     {128, 128, "########"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeterText(c.level, c.fullScale, 8), c.shown) << c.level << " of " << c.fullScale;
  }
}

host::InspectorSnapshot Playing(uint16_t channels, uint8_t row) {
  host::InspectorSnapshot s;
  s.hasPlayer = true;
  s.player.tick = 10;
  s.player.playing = 1;
  s.player.channelCount = channels;
  s.player.pattern = 3;
  s.player.cellsPattern = 3;
  s.player.patternRow = row;
  for (size_t i = 0; i < s.player.cells.size(); i += player::kCellBytes) {
    s.player.cells[i + player::kCellNote] = player::NoNote;
    s.player.cells[i + player::kCellEffect] = player::NoEffect;
  }
  s.sound.family = 11;  // the mixer
  s.sound.peakFullScale = 128;
  return s;
}

TEST(PatternLines, TheMomentsRowsAroundTheOneHeard) {
  host::InspectorSnapshot s = Playing(2, 1);
  uint8_t* cell = s.player.cells.data() + (1 * 2 + 1) * player::kCellBytes;  // row 1, channel 2
  cell[player::kCellNote] = 0x30;                                            // C-1
  cell[player::kCellSample] = 0x1F;
  cell[player::kCellEffect] = 0xA;
  cell[player::kCellParameter] = 0x0F;
  s.sound.channelPeak[0] = 128;
  PatternLines out;
  ComposePatternLines(&s, FitPattern(80, 2), 5, out);
  const std::vector<std::string> expected = {
      " ch |1         |2         ",
      "",  // before the first row
      " 00 |--- .. ...|--- .. ...",
      ">01 |--- .. ...|C-1 1F A0F",
      " 02 |--- .. ...|--- .. ...",
      " 03 |--- .. ...|--- .. ...",
      "lvl |##########|          ",
  };
  EXPECT_EQ(out.lines, expected);
  EXPECT_EQ(out.marked, 3);
  // Folded, and with the channels that do not fit counted.
  ComposePatternLines(&s, PatternFit{false, 8, 1, 1}, 1, out);
  EXPECT_EQ(out.lines,
            (std::vector<std::string>{" ch |1        +1", ">01 |---.....", "lvl |########"}));
}

TEST(PatternLines, NothingOfASongNotStartedOrAPatternNotRead) {
  host::InspectorSnapshot unread = Playing(4, 63);
  unread.player.cellsPattern = 2;  // the cells are still the last pattern's
  host::InspectorSnapshot waiting = Playing(4, 0);
  waiting.player.tick = 0;
  for (const host::InspectorSnapshot* s :
       {&unread, &waiting, static_cast<host::InspectorSnapshot*>(nullptr)}) {
    PatternLines out;
    ComposePatternLines(s, FitPattern(80, 4), 3, out);
    ASSERT_EQ(out.lines.size(), 5u);
    EXPECT_EQ(out.lines[1], "");
    EXPECT_EQ(out.lines[2], ">");
    EXPECT_EQ(out.lines[3], "");
    EXPECT_EQ(out.lines[4].find('#'), std::string::npos) << out.lines[4];
  }
}

}  // namespace
}  // namespace zirv::play
