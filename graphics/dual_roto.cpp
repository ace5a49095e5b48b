#include "graphics/dual_roto.h"

#include <array>

#include "graphics/rotation_tables.h"

namespace zirv::graphics {

namespace {

constexpr uint16_t kBlockColumns = kScreenWidth / 2;  // 160
constexpr uint16_t kBlockRows = kScreenHeight / 2;    // 100

// One layer: block (q, r) shows texel (row, column) with, for u = 2q - 160 and t = 2r - 100,
// column = mul(u, c) - mul(t, s) + mul(u, s) and row = mul(t, s) + mul(t, c) + mul(u, s),
// both wrapped to their low byte. A rotation by the angle with a zoom that changes with it.
template <class Put>
void Layer(BufferHandle destination, BufferHandle texture, uint8_t angle, Put put) {
  const uint8_t a = uint8_t(255 - angle);
  const int16_t s = sinTable[a], c = cosTable[a];
  // The per-column terms are the same on every row.
  std::array<uint16_t, kBlockColumns> columnTerm{};
  std::array<uint16_t, kBlockColumns> rowTerm{};
  for (uint16_t q = 0; q < kBlockColumns; ++q) {
    int16_t u = int16_t(2 * q - 160);
    int16_t us = mul(u, s);
    columnTerm[q] = uint16_t(mul(u, c) + us);
    rowTerm[q] = uint16_t(us);
  }
  const uint8_t* tex = BufferBase(texture);
  uint8_t* d = BufferBase(destination);
  for (uint16_t r = 0; r < kBlockRows; ++r) {
    int16_t t = int16_t(2 * r - 100);
    uint16_t P = uint16_t(mul(t, c));
    uint16_t Q = uint16_t(mul(t, s));
    uint8_t* top = d + rowOffset[2 * r];
    uint8_t* bottom = top + kScreenWidth;
    for (uint16_t q = 0; q < kBlockColumns; ++q) {
      uint8_t column = uint8_t(columnTerm[q] - Q);
      uint8_t row = uint8_t(Q + P + rowTerm[q]);
      uint8_t texel = tex[uint16_t(row) << 8 | column];
      put(top + 2 * q, texel);
      put(bottom + 2 * q, texel);
    }
  }
}

}  // namespace

void DualRotoTexture(BufferHandle destination, BufferHandle textureA, BufferHandle textureB,
                     uint8_t angleA, uint8_t angleB) {
  Layer(destination, textureA, angleA, [](uint8_t* pair, uint8_t texel) {
    pair[0] = texel;
    pair[1] = texel;
  });
  Layer(destination, textureB, angleB, [](uint8_t* pair, uint8_t texel) {
    pair[0] = uint8_t(pair[0] + texel);
    pair[1] = uint8_t(pair[1] + texel);
  });
}

}  // namespace zirv::graphics
