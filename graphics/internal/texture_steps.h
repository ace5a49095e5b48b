// The block copies the texture is built with: out of the image, into the texture view.
#pragma once

#include <cstdint>

#include "graphics/screen_buffer.h"

namespace zirv::graphics {

// Copies a width x height rectangle of the image (320-byte rows) into a contiguous block.
void GrabRect(BufferHandle buffer, int16_t x, int16_t y, uint16_t width, uint16_t height,
              uint8_t* block);
// Copies a contiguous block into the texture view, its top-left corner at texel (y, x).
void PutBlock256(BufferHandle buffer, uint8_t x, uint8_t y, uint8_t width, uint8_t height,
                 const uint8_t* block);

}  // namespace zirv::graphics
