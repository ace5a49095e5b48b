// The perspective division shared by the point object and the particle cloud: a 32-bit signed
// dividend over a 16-bit divisor, quotient truncated toward zero, as a 16-bit divide makes it.
#pragma once

#include <cstdint>
#include <limits>

namespace zirv::graphics {

// 256 * coordinate / divisor. A divisor of 0, or a quotient that does not fit 16 bits, cannot
// be divided that way; the caller leaves such a point out.
inline bool ProjectCoordinate(int16_t coordinate, int16_t divisor, int16_t& quotient) {
  if (divisor == 0) return false;
  int32_t q = (int32_t(coordinate) * 256) / int32_t(divisor);
  if (q < std::numeric_limits<int16_t>::min() || q > std::numeric_limits<int16_t>::max()) {
    return false;
  }
  quotient = int16_t(q);
  return true;
}

// A 16-bit sum with wrap-around.
inline int16_t Add16(int32_t a, int32_t b) { return int16_t(uint16_t(uint32_t(a) + uint32_t(b))); }

}  // namespace zirv::graphics
