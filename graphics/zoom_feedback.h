// A zoom about the centre of the picture, sampled in 2x2 blocks; fed back every frame it
// makes everything drift outwards.
#pragma once

#include <cstdint>

#include "graphics/screen_buffer.h"

namespace zirv::graphics {

// destination := source magnified by 1 / cos of angle k, one source pixel per 2x2 block.
void ZoomFeedback(BufferHandle destination, BufferHandle source, uint8_t k);

}  // namespace zirv::graphics
