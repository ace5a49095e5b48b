#include "graphics/zoom_feedback.h"

#include <array>

#include "graphics/block_rows.h"
#include "graphics/rotation_tables.h"

namespace zirv::graphics {

void ZoomFeedback(BufferHandle destination, BufferHandle source, uint8_t k) {
  const int16_t c = cosTable[uint8_t(256 - k)];
  // The source column of every block is the same on every row; the dividends stay positive
  // (mul of at most 160 by at most 1.0), so the remainders are the ordinary ones.
  std::array<uint16_t, kBlocksPerRow> column{};
  for (uint16_t q = 0; q < kBlocksPerRow; ++q) {
    int16_t j = int16_t(2 * q);
    column[q] = uint16_t((480 - mul(int16_t(160 - j), c)) % 320);
  }
  const uint8_t* s = BufferBase(source);
  uint8_t* d = BufferBase(destination);
  std::array<uint8_t, kBlocksPerRow> samples{};
  for (uint16_t i = 0; i < kScreenHeight; i = uint16_t(i + 2)) {
    uint16_t sy = uint16_t((300 - mul(int16_t(100 - int16_t(i)), c)) % 200);
    const uint8_t* from = s + rowOffset[sy];
    uint8_t* top = d + rowOffset[i];
    if (destination == source) {
      // Feeding a buffer into itself: each block reads its pixel and is written before the
      // next block reads, so later blocks may see earlier ones.
      for (uint16_t q = 0; q < kBlocksPerRow; ++q) {
        uint8_t v = from[column[q]];
        top[2 * q] = top[2 * q + 1] = top[kScreenWidth + 2 * q] = top[kScreenWidth + 2 * q + 1] = v;
      }
      continue;
    }
    for (uint16_t q = 0; q < kBlocksPerRow; ++q) samples[q] = from[column[q]];
    StoreBlockRows(samples.data(), top, top + kScreenWidth);
  }
}

}  // namespace zirv::graphics
