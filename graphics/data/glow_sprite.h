// The soft round glow drawn at every point of the point object: 39 x 39 bytes in row order,
// intensities 0..7, brightest at the centre. Generated at build time by
// tools/content/glow_generator.
#pragma once

#include <cstdint>

namespace zirv::graphics {

extern const uint8_t glowSprite[39 * 39];

}  // namespace zirv::graphics
