/*
 * Computes the shared sine and cosine tables, which hold only zeros until filled, so this must
 * precede building or rotating shapes.
 */
#include "graphics/rotation_tables.h"

#include <cmath>
#include <numbers>

#include "graphics/internal/rotation_steps.h"

namespace zirv::graphics {

std::array<int16_t, 256> sinTable{};
std::array<int16_t, 256> cosTable{};

void InitRotationTables() {
  for (int i = 0; i < 256; ++i) {
    double angle = 2.0 * std::numbers::pi * double(i) / 256.0;
    // lround rounds halves away from zero.
    sinTable[i] = int16_t(std::lround(16384.0 * std::sin(angle)));
    // At i = 64 the computed cosine is a tiny nonzero fraction; rounding stores exactly 0.
    cosTable[i] = int16_t(std::lround(16384.0 * std::cos(angle)));
  }
}

}  // namespace zirv::graphics
