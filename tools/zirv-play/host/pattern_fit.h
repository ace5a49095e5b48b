// How many of a module's channels fit across the terminal in the pattern view, and in which
// form: each channel a column of cells ("C-3 01 A0F", or folded to "C-301A0F" when the spaced
// form does not fit), after a row number; the channels that fit in neither are left out and
// counted ("+N").
#pragma once

namespace zirv::play {

struct PatternFit {
  bool spaced = true;  // "C-3 01 A0F"; false: "C-301A0F"
  int cellWidth = 10;  // the characters of one cell, without the bar before it
  int shown = 0;       // the first `shown` channels are drawn
  int leftOut = 0;     // and this many after them are not
};

// The characters before the first channel: a marker and the row number.
constexpr int kPatternRowPrefix = 4;

// The fit of `channels` channels on a terminal `columns` wide (the lines are kept one short
// of it, so that the terminal never wraps them).
PatternFit FitPattern(int columns, int channels);

// The width of the widest line of the view with `fit`.
int PatternWidth(const PatternFit& fit);

}  // namespace zirv::play
