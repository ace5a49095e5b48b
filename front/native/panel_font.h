// The inspector panel's lettering: a small bitmap font of our own, drawn by hand, for the
// printable ASCII characters (digits, both cases of letters, punctuation) and a few blocks for
// meters. Each glyph is 5 pixels wide and 8 tall: capitals and digits stand on row 6, the
// tails of g, j, p, q and y reach row 7. A text cell is one pixel wider and taller than that.
#pragma once

#include <array>
#include <cstdint>

namespace zirv::host {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 8;
constexpr int kCellWidth = kGlyphWidth + 1;
constexpr int kCellHeight = kGlyphHeight + 1;

// Characters beyond ASCII that the panel uses: a meter block lit in the left n of the cell's
// six columns (n = 1..6) on rows 1..6, so that blocks side by side make one bar, and the whole
// cell lit but for its last row.
constexpr uint8_t kMeterBlock = 0x80;  // + n
constexpr uint8_t kFullBlock = 0x87;

// The glyph of a character: a row each, bit 5 the leftmost pixel of the cell and bit 0 the
// column between cells (lit only in blocks). A character the font lacks shows as a blank.
using Glyph = std::array<uint8_t, kGlyphHeight>;
const Glyph& PanelGlyphOf(uint8_t character);
// Whether the font has a glyph of its own for the character.
bool PanelHasGlyph(uint8_t character);

}  // namespace zirv::host
