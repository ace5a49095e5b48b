// The show's one font: large anti-aliased lower-case letters whose pixels are colour numbers
// 0..15, proportionally spaced. Characters 32..127 have advance widths; only the blank and
// the letters have pictures.
#pragma once

#include <array>
#include <cstdint>

namespace zirv::graphics {

constexpr uint8_t kFirstCharacter = 32;
constexpr uint8_t kCharacterCount = 96;
constexpr uint8_t kGlyphWidth = 18;
constexpr uint8_t kGlyphHeight = 29;
constexpr uint16_t kGlyphBytes = kGlyphWidth * kGlyphHeight;
constexpr uint8_t kGlyphCount = 27;  // the blank, then a..z

// The font's own descriptor: everything but the spacing.
struct FontTemplate {
  const uint8_t* glyphs = nullptr;
  std::array<uint8_t, kCharacterCount> advanceWidths{};
  std::array<uint16_t, kCharacterCount> glyphOffsets{};
  uint8_t glyphWidth = 0;
  uint8_t glyphHeight = 0;
};

struct GlyphFont {
  const uint8_t* glyphs = nullptr;
  std::array<uint8_t, kCharacterCount> advanceWidths{};
  std::array<uint16_t, kCharacterCount> glyphOffsets{};
  int8_t letterSpacing = 0;  // added between characters
  uint8_t glyphWidth = 0;
  uint8_t glyphHeight = 0;
};

// The advances of characters 32..127, without spacing.
extern const std::array<uint8_t, kCharacterCount> advanceWidthTable;

extern FontTemplate fontTemplate;

void InitFontTemplate();
void FontInit(const FontTemplate& source, int8_t spacing, GlyphFont& font);
void FontDone(GlyphFont& font);

}  // namespace zirv::graphics
