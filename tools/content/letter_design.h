// The design of the show's letters: a bold, rounded lower case drawn with a round pen.
#pragma once

#include <array>
#include <cstdint>

#include "stroke_raster.h"

namespace zirv::content {

constexpr int kGlyphWidth = 18;
constexpr int kGlyphHeight = 29;
constexpr int kGlyphCount = 27;  // the blank glyph, then a..z

// Advance widths of characters 32..127, without letter spacing; the ink of each letter is
// exactly as wide as its advance.
extern const std::array<uint8_t, 96> kAdvanceWidths;

// Rows of the letter parts: the x-height body, ascenders and descenders.
constexpr int kBodyTop = 7;
constexpr int kBodyBottom = 21;
constexpr int kAscenderTop = 0;
constexpr int kDescenderBottom = 28;

// The strokes of a letter a..z, already fitted to its advance width.
StrokeShape LetterStrokes(char letter);

}  // namespace zirv::content
