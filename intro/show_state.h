// What the show owns from the start-up to the shutdown: the base palette, the three screen
// buffers, the point object and the font.
#pragma once

#include "graphics/glyph_font.h"
#include "graphics/palette.h"
#include "graphics/point_object.h"
#include "graphics/screen_buffer.h"
#include "platform/pc.h"

namespace zirv::intro {

struct ShowState {
  pc::FarPtr basePaletteBlock{};  // 768 bytes on the heap while the show runs
  graphics::ScreenBuffer frameBuffer;
  graphics::ScreenBuffer workBuffer;
  graphics::ScreenBuffer textureBuffer;
  graphics::PointObject pointObject;
  graphics::GlyphFont introFont;
};
extern ShowState showState;

constexpr uint32_t kPaletteBytes = 768;

// The base palette in its heap block (valid while the block is held).
graphics::Palette& BasePalette();

}  // namespace zirv::intro
