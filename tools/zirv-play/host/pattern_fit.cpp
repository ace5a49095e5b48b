/*
 * Tries all channels in spaced cells first, then folds the cells and drops channels from the right
 * until the line fits.
 */
#include "tools/zirv-play/host/pattern_fit.h"

#include <string>

namespace zirv::play {

namespace {

constexpr int kSpacedCell = 10;
constexpr int kFoldedCell = 8;

// " +N" after the last channel shown.
int LeftOutWidth(int leftOut) { return leftOut == 0 ? 0 : 2 + int(std::to_string(leftOut).size()); }

}  // namespace

int PatternWidth(const PatternFit& fit) {
  return kPatternRowPrefix + fit.shown * (fit.cellWidth + 1) + LeftOutWidth(fit.leftOut);
}

PatternFit FitPattern(int columns, int channels) {
  const int room = columns - 1;
  PatternFit fit;
  fit.shown = channels;
  if (PatternWidth(fit) <= room) return fit;
  fit.spaced = false;
  fit.cellWidth = kFoldedCell;
  // With 80 columns (room 79), 10 folded channels need 94; 8 with " +2" need 76 + 3 = 79 and fit.
  while (fit.shown > 0 && PatternWidth(fit) > room) {
    --fit.shown;
    fit.leftOut = channels - fit.shown;
  }
  return fit;
}

}  // namespace zirv::play
