// The sine and cosine tables the rotations read, and their fixed-point product.
#pragma once

#include <array>
#include <cstdint>

namespace zirv::graphics {

extern std::array<int16_t, 256> sinTable;
extern std::array<int16_t, 256> cosTable;

// The fixed-point product: floor(a * t / 16384), kept in 16 bits.
inline int16_t mul(int16_t a, int16_t t) {
  return int16_t(uint16_t(uint32_t((int32_t(a) * int32_t(t)) >> 14)));
}

}  // namespace zirv::graphics
