#include "graphics/glyph_font.h"

#include "graphics/data/glyph_bitmaps.h"

namespace zirv::graphics {

// clang-format off
const std::array<uint8_t, kCharacterCount> advanceWidthTable = {
  11,  4, 11, 15, 18, 18, 18,  5,  8,  8, 18, 12,  5, 12,  5, 15,  // space and signs
  15,  8, 15, 15, 15, 15, 15, 15, 15, 15,  4,  5, 10, 12, 10, 15,  // digits and signs
  18, 15, 15, 15, 15, 13, 13, 15, 15,  4, 15, 16, 13, 17, 15, 15,  // commercial at, A..O
  15, 15, 15, 15, 16, 15, 17, 18, 18, 16, 17,  8, 15,  8, 13, 18,  // P..Z and signs
  18, 13, 13, 13, 13, 13, 10, 13, 13,  4,  8, 13,  4, 18, 13, 13,  // grave accent, a..o
  13, 13,  8, 13, 11, 13, 15, 18, 15, 15, 13, 18, 18, 18, 18, 18,  // p..z, signs, 127
};
// clang-format on

FontTemplate fontTemplate;

void InitFontTemplate() {
  fontTemplate.glyphs = glyphBitmaps;
  fontTemplate.advanceWidths = advanceWidthTable;
  fontTemplate.glyphWidth = kGlyphWidth;
  fontTemplate.glyphHeight = kGlyphHeight;
  // Everything but the letters shows the blank glyph at offset 0; letter c is glyph c - 96.
  fontTemplate.glyphOffsets.fill(0);
  for (uint8_t c = 'a'; c <= 'z'; ++c) {
    fontTemplate.glyphOffsets[c - kFirstCharacter] =
        uint16_t(fontTemplate.glyphHeight * fontTemplate.glyphWidth * (c - 96));
  }
}

void FontInit(const FontTemplate& source, int8_t spacing, GlyphFont& font) {
  font.glyphs = source.glyphs;
  font.advanceWidths = source.advanceWidths;
  font.glyphOffsets = source.glyphOffsets;
  font.glyphWidth = source.glyphWidth;
  font.glyphHeight = source.glyphHeight;
  font.letterSpacing = spacing;
}

void FontDone(GlyphFont& font) {
  font.glyphs = nullptr;
  font.glyphWidth = 0;
  font.glyphHeight = 0;
}

}  // namespace zirv::graphics
