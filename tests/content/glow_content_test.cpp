// The glow sprite of the point object.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "graphics/data/glow_sprite.h"

namespace zirv::content::test {
namespace {

using graphics::glowSprite;
constexpr int kSize = 39;

TEST(GlowSprite, HasItsHistogram) {
  std::array<int, 256> counts{};
  int total = 0;
  for (int i = 0; i < kSize * kSize; ++i) {
    ++counts[glowSprite[i]];
    total += glowSprite[i];
  }
  const std::array<int, 8> expected = {442, 490, 318, 147, 60, 36, 20, 8};
  for (int v = 0; v < 8; ++v)
    EXPECT_EQ(counts[size_t(v)], expected[size_t(v)]) << "intensity " << v;
  EXPECT_EQ(total, 2163);
}

TEST(GlowSprite, BrightestAtTheCentreDarkAtTheCorners) {
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (glowSprite[y * kSize + x] == 7) {
        EXPECT_TRUE(y >= 17 && y <= 20 && x >= 18 && x <= 20) << x << "," << y;
      }
    }
  }
  for (int i : {0, kSize - 1, kSize * (kSize - 1), kSize * kSize - 1}) EXPECT_EQ(glowSprite[i], 0);
}

TEST(GlowSprite, FallsOffWithTheDistance) {
  // Mean intensity of rings one pixel wide around the centre: close to 7 * e^(-r/8), never
  // rising outwards by more than the dithering, and nothing from a radius of about 20 on.
  double previous = 8;
  for (int ring = 0; ring < 27; ++ring) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const double r = std::hypot(x - 19.0, y - 18.5);
        if (r >= ring && r < ring + 1) {
          sum += glowSprite[y * kSize + x];
          ++n;
        }
      }
    }
    const double mean = sum / n;
    if (ring >= 21) {
      EXPECT_EQ(mean, 0.0) << "ring " << ring;
    } else {
      EXPECT_NEAR(mean, 7 * std::exp(-(ring + 0.5) / 8), 0.9) << "ring " << ring;
    }
    EXPECT_LE(mean, previous + 0.1) << "ring " << ring;
    previous = mean;
  }
}

}  // namespace
}  // namespace zirv::content::test
