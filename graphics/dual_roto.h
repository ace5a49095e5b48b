// Two rotating, zooming views of textures laid one over the other, sampled in 2x2 blocks.
#pragma once

#include <cstdint>

#include "graphics/screen_buffer.h"

namespace zirv::graphics {

// destination := the view of textureA at angleA, then + the view of textureB at angleB.
void DualRotoTexture(BufferHandle destination, BufferHandle textureA, BufferHandle textureB,
                     uint8_t angleA, uint8_t angleB);

}  // namespace zirv::graphics
