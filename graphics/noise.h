// The grain laid over most scenes: low random colour numbers filled into or added onto the
// image, four pixels from every step of a multiplicative generator.
#pragma once

#include <cstdint>

#include "graphics/screen_buffer.h"

namespace zirv::graphics {

// Image bytes := generator output AND the mask in both halves of each 32-bit word.
void FillNoise(BufferHandle buffer, uint16_t mask);
// Image bytes += the same output, each pixel on its own.
void AddNoise(BufferHandle buffer, uint16_t mask);

}  // namespace zirv::graphics
