// zirv-glow-generator OUT.cpp PREVIEW_DIR: the soft round glow of the point object, 39 x 39
// intensities 0..7 falling off as about 7 * e^(-r/8) from the centre, ordered-dithered
// between neighbouring values, with a fixed number of pixels of each intensity.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "png_writer.h"
#include "source_writer.h"

namespace zirv::content {
namespace {

constexpr int kSize = 39;
// Pixels of intensity 0..7: the glow's histogram.
constexpr std::array<int, 8> kCounts = {442, 490, 318, 147, 60, 36, 20, 8};
// The centre lies between rows 18 and 19 on column 19, so the brightest pixels are the
// eight nearest it, in rows 17..20 and columns 18..20.
constexpr double kCentreX = 19.0, kCentreY = 18.5;

constexpr std::array<int, 16> kBayer = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

std::vector<uint8_t> MakeGlow() {
  // Each pixel's brightness at a radius moved by an ordered-dither offset of up to about a
  // pixel (less near the centre, where the brightest pixels must stay together); the
  // brightest 8 pixels get 7, the next 20 get 6, and so on down to the 442 darkest, which
  // stay 0.
  std::vector<double> key(kSize * kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double r = std::hypot(x - kCentreX, y - kCentreY);
      const double dither = (kBayer[size_t((y % 4) * 4 + x % 4)] + 0.5) / 16.0 - 0.5;
      const double spread = 1.4 * std::min(1.0, r / 5.0);
      key[size_t(y * kSize + x)] = 7.0 * std::exp(-(r + spread * dither) / 8.0);
    }
  }
  std::vector<int> order(kSize * kSize);
  std::iota(order.begin(), order.end(), 0);
  // Ties are broken by position so the result never depends on the sort's implementation.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return key[size_t(a)] != key[size_t(b)] ? key[size_t(a)] > key[size_t(b)] : a < b;
  });
  std::vector<uint8_t> glow(kSize * kSize, 0);
  size_t next = 0;
  for (int level = 7; level >= 1; --level) {
    for (int n = 0; n < kCounts[size_t(level)]; ++n) glow[size_t(order[next++])] = uint8_t(level);
  }
  return glow;
}

bool CheckGlow(const std::vector<uint8_t>& glow) {
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const uint8_t v = glow[size_t(y * kSize + x)];
      if (v == 7 && (y < 17 || y > 20 || x < 18 || x > 20)) return false;
      // Nothing lights up from a radius of about 20 outwards.
      if (v != 0 && std::hypot(x - kCentreX, y - kCentreY) > 20.5) return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace zirv::content

int main(int argc, char** argv) {
  using namespace zirv::content;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUT.cpp PREVIEW_DIR\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> glow = MakeGlow();
  if (!CheckGlow(glow)) {
    std::fprintf(stderr, "the glow does not have its shape\n");
    return 1;
  }
  // Preview: the sprite at 8x, intensity 7 as full white.
  uint8_t palette[256 * 3] = {};
  for (int v = 0; v < 8; ++v) {
    for (int c = 0; c < 3; ++c) palette[v * 3 + c] = uint8_t(v * 9);
  }
  if (!WriteIndexedPng(std::string(argv[2]) + "/glow_sprite.png", glow.data(), kSize, kSize,
                       palette, 8)) {
    std::fprintf(stderr, "cannot write the glow preview\n");
    return 1;
  }
  if (!WriteByteArraySource(argv[1], "tools/content/glow_generator", "graphics/data/glow_sprite.h",
                            "zirv::graphics", {{"glowSprite", "39 * 39", glow}})) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
