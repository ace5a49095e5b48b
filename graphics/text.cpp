#include "graphics/text.h"

#include "graphics/internal/buffer_steps.h"
#include "graphics/internal/text_steps.h"

namespace zirv::graphics {

namespace {

constexpr size_t kMaxTextLength = 255;

bool HasGlyph(uint8_t character) {
  return character >= kFirstCharacter && character < kFirstCharacter + kCharacterCount;
}

std::string_view Clamp(std::string_view text) { return text.substr(0, kMaxTextLength); }

uint16_t Advance(uint8_t character, const GlyphFont& font) {
  return font.advanceWidths[character - kFirstCharacter];
}

const uint8_t* GlyphData(uint8_t character, const GlyphFont& font) {
  return font.glyphs + font.glyphOffsets[character - kFirstCharacter];
}

// Walks the text with the pen: draws every character at (pen, y) and moves the pen on by the
// spacing and `scale` times the character's advance.
template <class DrawOne>
void DrawString(int16_t x, std::string_view text, const GlyphFont& font, uint16_t scale,
                DrawOne draw) {
  uint16_t pen = uint16_t(x);
  for (char ch : Clamp(text)) {
    uint8_t c = uint8_t(ch);
    if (!HasGlyph(c)) continue;
    draw(int16_t(pen), c);
    pen = uint16_t(pen + uint16_t(font.letterSpacing) + scale * Advance(c, font));
  }
}

// Visits every byte of a glyph box with its 16-bit pixel offset: rows start one screen row
// apart from rowOffset[y] + x.
template <class PerByte>
void ForGlyphBytes(BufferHandle buffer, int16_t x, int16_t y, uint8_t character,
                   const GlyphFont& font, PerByte perByte) {
  uint8_t* base = BufferBase(buffer);
  const uint8_t* glyph = GlyphData(character, font);
  uint16_t offset = PixelOffset(x, y);
  for (uint8_t row = 0; row < font.glyphHeight; ++row) {
    for (uint8_t column = 0; column < font.glyphWidth; ++column) {
      perByte(base[uint16_t(offset + column)], *glyph++);
    }
    offset = uint16_t(offset + kScreenWidth);
  }
}

}  // namespace

int16_t TextWidth(std::string_view text, const GlyphFont& font) {
  uint16_t width = 0;
  for (char ch : Clamp(text)) {
    uint8_t c = uint8_t(ch);
    if (!HasGlyph(c)) continue;
    width = uint16_t(width + uint16_t(font.letterSpacing) + Advance(c, font));
  }
  // The spacing goes between characters only, so once less than the sum; the empty text
  // comes out as minus the spacing.
  return int16_t(uint16_t(width - uint16_t(font.letterSpacing)));
}

void DrawGlyph(BufferHandle buffer, int16_t x, int16_t y, uint8_t character,
               const GlyphFont& font) {
  ForGlyphBytes(buffer, x, y, character, font, [](uint8_t& pixel, uint8_t v) {
    if (v != 0) pixel = v;
  });
}

void DrawGlyphDouble(BufferHandle buffer, int16_t x, int16_t y, uint8_t character,
                     const GlyphFont& font) {
  uint8_t* base = BufferBase(buffer);
  const uint8_t* glyph = GlyphData(character, font);
  uint16_t offset = PixelOffset(x, y);
  for (uint8_t row = 0; row < font.glyphHeight; ++row) {
    for (uint8_t column = 0; column < font.glyphWidth; ++column) {
      uint8_t v = *glyph++;
      if (v == 0) continue;
      uint16_t at = uint16_t(offset + 2 * column);
      base[at] = v;
      base[uint16_t(at + 1)] = v;
      base[uint16_t(at + kScreenWidth)] = v;
      base[uint16_t(at + kScreenWidth + 1)] = v;
    }
    offset = uint16_t(offset + 2 * kScreenWidth);
  }
}

void DrawGlyphAdd(BufferHandle buffer, int16_t x, int16_t y, uint8_t character,
                  const GlyphFont& font) {
  ForGlyphBytes(buffer, x, y, character, font,
                [](uint8_t& pixel, uint8_t v) { pixel = uint8_t(pixel + v); });
}

void DrawGlyphDimmed(BufferHandle buffer, int16_t x, int16_t y, uint8_t level, uint8_t character,
                     const GlyphFont& font) {
  // Bytes below the level wrap to large values and are left out with the background; with
  // level 0 every byte passes, zeros included.
  ForGlyphBytes(buffer, x, y, character, font, [level](uint8_t& pixel, uint8_t v) {
    uint8_t t = uint8_t(v - level);
    if (t <= 15) pixel = t;
  });
}

void DrawText(BufferHandle buffer, int16_t x, int16_t y, std::string_view text,
              const GlyphFont& font) {
  DrawString(x, text, font, 1, [&](int16_t pen, uint8_t c) { DrawGlyph(buffer, pen, y, c, font); });
}

void DrawTextDouble(BufferHandle buffer, int16_t x, int16_t y, std::string_view text,
                    const GlyphFont& font) {
  // Twice the advance but the spacing once.
  DrawString(x, text, font, 2,
             [&](int16_t pen, uint8_t c) { DrawGlyphDouble(buffer, pen, y, c, font); });
}

void DrawTextAdd(BufferHandle buffer, int16_t x, int16_t y, std::string_view text,
                 const GlyphFont& font) {
  DrawString(x, text, font, 1,
             [&](int16_t pen, uint8_t c) { DrawGlyphAdd(buffer, pen, y, c, font); });
}

void DrawTextDimmed(BufferHandle buffer, int16_t x, int16_t y, uint8_t level, std::string_view text,
                    const GlyphFont& font) {
  DrawString(x, text, font, 1,
             [&](int16_t pen, uint8_t c) { DrawGlyphDimmed(buffer, pen, y, level, c, font); });
}

}  // namespace zirv::graphics
