/*
 * Turns one snapshot into the plain text lines of the pattern view. ComposePatternLines puts a
 * head line first, then the pattern rows centred on the one playing, then the meters, and all of
 * them take their column widths from the same PatternFit so that the bars line up. Without a
 * started player the same number of lines comes out, with blank rows and dark meters, so the view
 * keeps its height.
 */
#include "tools/zirv-play/host/pattern_lines.h"

#include <algorithm>
#include <cstdio>

#include "front/core/inspector_text.h"
#include "player/module_model.h"

namespace zirv::play {

namespace {

constexpr int kMostRows = 9;
// The status line, the head line, the meters and the line the cursor may rest on.
constexpr int kOtherLines = 4;

std::string Padded(std::string text, int width) {
  text.resize(size_t(width), ' ');
  return text;
}

// A cell as the inspector writes it, spaced out when there is room.
std::string CellColumn(const uint8_t* cell, const PatternFit& fit) {
  const std::string text = host::CellText(cell);
  if (!fit.spaced) return text;
  // The folded text has fixed places for note, sample and effect: "C-301A0F" splits 3, 2, 3 into
  // "C-3 01 A0F".
  return text.substr(0, 3) + " " + text.substr(3, 2) + " " + text.substr(5, 3);
}

std::string HeadLine(const PatternFit& fit) {
  std::string line = " ch ";
  for (int ch = 0; ch < fit.shown; ++ch)
    line += "|" + Padded(std::to_string(ch + 1), fit.cellWidth);
  if (fit.leftOut > 0) line += " +" + std::to_string(fit.leftOut);
  return line;
}

std::string RowLine(const player::PlayerSnapshot& p, int patternRow, bool marked,
                    const PatternFit& fit) {
  char number[8];
  std::snprintf(number, sizeof number, "%c%02d ", marked ? '>' : ' ', patternRow);
  std::string line = number;
  for (int ch = 0; ch < fit.shown; ++ch) {
    // Cells lie row by row, so row 2, channel 1 of a 4-channel module is cell 2 * 4 + 1 = 9. The
    // stride is the module's channel count, not the number shown.
    const uint8_t* cell =
        p.cells.data() + (size_t(patternRow) * p.channelCount + size_t(ch)) * player::kCellBytes;
    line += "|" + CellColumn(cell, fit);
  }
  return line;
}

// What came out of the mix for each channel.
std::string MeterLine(const host::InspectorSnapshot* s, const PatternFit& fit) {
  std::string line = "lvl ";
  for (int ch = 0; ch < fit.shown; ++ch) {
    const host::ChannelLevel level = s ? host::LevelOfChannel(*s, ch) : host::ChannelLevel{};
    line += "|" + MeterText(level.level, level.fullScale, fit.cellWidth);
  }
  return line;
}

}  // namespace

int PatternRowsFor(int rows) {
  int shown = std::min(kMostRows, rows - kOtherLines);
  // An odd count leaves as many rows above the playing one as below: 10 terminal rows leave 6,
  // which becomes 5. With 4 the count falls to -1, and the last line lifts it to 0.
  if (shown % 2 == 0) --shown;
  return std::max(shown, 0);
}

std::string MeterText(uint32_t level, uint32_t fullScale, int width) {
  const uint32_t lit = width > 0 ? host::MeterSteps(level, fullScale, uint32_t(width)) : 0;
  return std::string(lit, '#') + std::string(size_t(std::max(width - int(lit), 0)), ' ');
}

void ComposePatternLines(const host::InspectorSnapshot* s, const PatternFit& fit, int rows,
                         PatternLines& out) {
  out.lines.clear();
  out.marked = -1;
  if (rows <= 0) return;
  out.lines.push_back(HeadLine(fit));
  const bool started = s && s->hasPlayer && s->player.tick != 0;
  const player::PlayerSnapshot* p = started ? &s->player : nullptr;
  // The cells are of the pattern playing only once the player has read it.
  const bool held = p && p->cellsPattern >= 0 && p->cellsPattern == p->pattern;
  for (int i = 0; i < rows; ++i) {
    const bool marked = i == rows / 2;
    // Taken before the line is added, so it is that line's own index: with 9 rows it is 5, after
    // the head line and four rows.
    if (marked) out.marked = int(out.lines.size());
    const int patternRow = p ? int(p->patternRow) + i - rows / 2 : -1;
    // Rows before the pattern's start or past its end stay blank: at row 2 of 9 shown, the first
    // two would be -2 and -1. The test of held also keeps p from being used when it is null.
    if (!held || patternRow < 0 || patternRow >= player::kRowsPerPattern) {
      out.lines.push_back(marked ? ">" : "");
      continue;
    }
    out.lines.push_back(RowLine(*p, patternRow, marked, fit));
  }
  out.lines.push_back(MeterLine(started ? s : nullptr, fit));
}

}  // namespace zirv::play
