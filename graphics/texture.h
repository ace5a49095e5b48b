// A buffer read as a texture: 256 rows of 256 bytes covering the whole 64 KB block, texel
// (row, column) at row * 256 + column, so every lookup wraps and the texture tiles the plane.
#pragma once

#include <cstdint>

#include "graphics/screen_buffer.h"

namespace zirv::graphics {

// A checkerboard of 32x32 squares in colours 0, base and base + 4, tiling the texture.
void BuildCheckerTexture(BufferHandle buffer, uint8_t base);

}  // namespace zirv::graphics
