// The glyph pictures of the show's font: a blank glyph, then the letters a..z, each 18 x 29
// bytes in row order. 0 is background, 15 the solid body of a stroke, 4..14 the shades on the
// stroke edges. Generated at build time by tools/content/font_generator.
#pragma once

#include <cstdint>

namespace zirv::graphics {

extern const uint8_t glyphBitmaps[27 * 18 * 29];

}  // namespace zirv::graphics
