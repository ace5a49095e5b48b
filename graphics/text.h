// Strings in the glyph font: four ways of putting them into a buffer. The pen starts at x;
// (x, y) is the top-left corner of the first glyph box. Nothing is clipped.
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/glyph_font.h"
#include "graphics/screen_buffer.h"

namespace zirv::graphics {

// Glyph bytes copied where they are not 0.
void DrawText(BufferHandle buffer, int16_t x, int16_t y, std::string_view text,
              const GlyphFont& font);
// Each glyph byte as a 2x2 block; the pen advances by twice the width plus the spacing.
void DrawTextDouble(BufferHandle buffer, int16_t x, int16_t y, std::string_view text,
                    const GlyphFont& font);
// Glyph bytes added to the pixels below them.
void DrawTextAdd(BufferHandle buffer, int16_t x, int16_t y, std::string_view text,
                 const GlyphFont& font);
// Only the glyph bytes at or above level, lowered by level (all bytes for level 0).
void DrawTextDimmed(BufferHandle buffer, int16_t x, int16_t y, uint8_t level, std::string_view text,
                    const GlyphFont& font);

void DrawGlyph(BufferHandle buffer, int16_t x, int16_t y, uint8_t character, const GlyphFont& font);

}  // namespace zirv::graphics
