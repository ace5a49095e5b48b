// The text of the pattern view for one moment: a head line with the channels' numbers, the
// rows of the pattern around the one playing (marked), and a level meter of each channel as
// it came out of the mix. Cells are written as the window's inspector writes them.
#pragma once

#include <string>
#include <vector>

#include "front/core/inspector_snapshot.h"
#include "tools/zirv-play/host/pattern_fit.h"

namespace zirv::play {

struct PatternLines {
  std::vector<std::string> lines;  // plain text, none wider than PatternWidth(fit)
  int marked = -1;                 // the line of the row playing; -1: none
};

// The pattern rows shown on a terminal `rows` high (an odd number, the one playing in the
// middle), under the status line; 0 when the view does not fit at all.
int PatternRowsFor(int rows);

// The lines for the moment of `snapshot` (null: none yet), `rows` pattern rows of it.
void ComposePatternLines(const host::InspectorSnapshot* snapshot, const PatternFit& fit, int rows,
                         PatternLines& out);

// A meter `width` characters wide of a level out of `fullScale`, over the loudest 48 dB as a
// level meter reads: '#' lit, ' ' dark; a level above silence lights one at least.
std::string MeterText(uint32_t level, uint32_t fullScale, int width);

}  // namespace zirv::play
