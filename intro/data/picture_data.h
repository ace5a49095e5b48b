// The picture shown with the credits: 62 x 200 bytes in row order (0 transparent, otherwise
// colours 80..239) and its 160 colours as red, green, blue triples of 0..63 for colours
// 80..239. Generated at build time by tools/content/picture_generator.
#pragma once

#include <cstdint>

namespace zirv::intro {

extern const uint8_t pictureImage[62 * 200];
extern const uint8_t picturePalette[480];

}  // namespace zirv::intro
