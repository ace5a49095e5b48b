// The width of a text and the single glyphs the text forms are drawn from.
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/glyph_font.h"
#include "graphics/screen_buffer.h"

namespace zirv::graphics {

// A text holds at most 255 characters; characters outside 32..127 have no entry in the font
// and are passed over (no glyph, no advance).
int16_t TextWidth(std::string_view text, const GlyphFont& font);

void DrawGlyphDouble(BufferHandle buffer, int16_t x, int16_t y, uint8_t character,
                     const GlyphFont& font);
void DrawGlyphAdd(BufferHandle buffer, int16_t x, int16_t y, uint8_t character,
                  const GlyphFont& font);
void DrawGlyphDimmed(BufferHandle buffer, int16_t x, int16_t y, uint8_t level, uint8_t character,
                     const GlyphFont& font);

}  // namespace zirv::graphics
