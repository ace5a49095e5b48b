#include "graphics/zoom_feedback.h"

#include <array>

#include "graphics/rotation_tables.h"

namespace zirv::graphics {

void ZoomFeedback(BufferHandle destination, BufferHandle source, uint8_t k) {
  const int16_t c = cosTable[uint8_t(256 - k)];
  // The source column of every block is the same on every row; the dividends stay positive
  // (mul of at most 160 by at most 1.0), so the remainders are the ordinary ones.
  std::array<uint16_t, kScreenWidth / 2> column{};
  for (uint16_t q = 0; q < kScreenWidth / 2; ++q) {
    int16_t j = int16_t(2 * q);
    column[q] = uint16_t((480 - mul(int16_t(160 - j), c)) % 320);
  }
  const uint8_t* s = BufferBase(source);
  uint8_t* d = BufferBase(destination);
  for (uint16_t i = 0; i < kScreenHeight; i = uint16_t(i + 2)) {
    uint16_t sy = uint16_t((300 - mul(int16_t(100 - int16_t(i)), c)) % 200);
    const uint8_t* from = s + rowOffset[sy];
    uint8_t* top = d + rowOffset[i];
    uint8_t* bottom = top + kScreenWidth;
    // Each block reads its one pixel and is written at once, in the order the blocks come.
    for (uint16_t q = 0; q < kScreenWidth / 2; ++q) {
      uint8_t v = from[column[q]];
      top[2 * q] = v;
      top[2 * q + 1] = v;
      bottom[2 * q] = v;
      bottom[2 * q + 1] = v;
    }
  }
}

}  // namespace zirv::graphics
