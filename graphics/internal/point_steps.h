// The point lists' nodes and the glow sprite's blit.
#pragma once

#include <cstdint>

#include "graphics/screen_buffer.h"
#include "platform/pc.h"

namespace zirv::graphics {

constexpr uint8_t kGlowSize = 39;

// One node of a point list, kept on the heap.
struct PointNode {
  int16_t x;
  int16_t y;
  int16_t z;
  pc::FarPtr next;
};

// Additive blit clipped to the image; each pixel becomes min(pixel + sprite value, limit).
void BlitGlow(BufferHandle buffer, int16_t x, int16_t y, uint16_t width, uint16_t height,
              uint8_t limit, const uint8_t* sprite);

}  // namespace zirv::graphics
