// Shared by the effects that sample one pixel per 2x2 block: a row of 160 samples becomes two
// screen rows of 320 pixels, each sample doubled.
#pragma once

#include <cstdint>

namespace zirv::graphics {

constexpr uint16_t kBlocksPerRow = 160;

// top and bottom := the samples, each written twice.
void StoreBlockRows(const uint8_t* samples, uint8_t* top, uint8_t* bottom);
// top and bottom += the samples, each added to two pixels (mod 256).
void AddBlockRows(const uint8_t* samples, uint8_t* top, uint8_t* bottom);

}  // namespace zirv::graphics
