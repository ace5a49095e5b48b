// Every vector level of the graphics' fast loops against the operations' plain definitions,
// written out here once more, on tables of the cases where a fast form could go wrong:
// widths around the vector sizes, clipping at every edge, rows that wrap past the end of the
// 64 KB block, and values at the ends of their ranges.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/dual_roto.h"
#include "graphics/internal/cloud_steps.h"
#include "graphics/internal/point_steps.h"
#include "graphics/internal/rotation_steps.h"
#include "graphics/particle_cloud.h"
#include "graphics/point_object.h"
#include "graphics/rotation_tables.h"
#include "graphics/screen_buffer.h"
#include "graphics/zoom_feedback.h"
#include "graphics_test.h"
#include "support/vector_levels.h"

namespace zirv::graphics::test {
namespace {

class VectorFormTest : public GraphicsTest, public ::testing::WithParamInterface<pc::VectorLevel> {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    pc::LimitVectorLevel(GetParam());
  }
  void TearDown() override {
    pc::LimitVectorLevel(pc::VectorLevel::Avx512);
    GraphicsTest::TearDown();
  }
  // A background with every byte value, the high ones included.
  static void FillBackground(BufferHandle buffer) {
    uint8_t* p = Pixels(buffer);
    for (uint32_t i = 0; i < 65536; ++i) p[i] = uint8_t(i * 37 + (i >> 8));
  }
};

// BlitGlow as defined: clip to the image, then pixel := min(pixel + sprite byte, limit) with
// the sum not cut to 8 bits.
void ReferenceGlow(std::vector<uint8_t>& image, int x, int y, int width, int height, uint8_t limit,
                   const uint8_t* sprite) {
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      int px = x + c, py = y + r;
      if (px < 0 || px >= 320 || py < 0 || py >= 200) continue;
      uint8_t& p = image[size_t(py * 320 + px)];
      p = uint8_t(std::min(int(p) + int(sprite[r * width + c]), int(limit)));
    }
  }
}

TEST_P(VectorFormTest, BlitGlowMatchesItsDefinition) {
  struct Case {
    int16_t x, y;
    uint16_t width, height;
    uint8_t limit;
  };
  const Case cases[] = {
      {10, 10, 39, 39, 31},    {10, 10, 39, 39, 255}, {-38, 10, 39, 39, 200},
      {300, 190, 39, 39, 254}, {-5, -7, 39, 39, 0},   {100, 50, 1, 3, 90},
      {100, 50, 15, 4, 90},    {100, 50, 16, 4, 90},  {100, 50, 17, 4, 90},
      {0, 0, 64, 2, 128},      {250, 0, 65, 2, 128},  {5, 198, 100, 5, 255},
      {281, 161, 39, 39, 63},  {-20, 100, 33, 6, 77},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> sprite(size_t(c.width) * c.height);
    for (size_t i = 0; i < sprite.size(); ++i) sprite[i] = uint8_t(i * 101 + 7);
    FillBackground(frame());
    std::vector<uint8_t> expected = Snapshot(frame());
    ReferenceGlow(expected, c.x, c.y, c.width, c.height, c.limit, sprite.data());
    BlitGlow(frame(), c.x, c.y, c.width, c.height, c.limit, sprite.data());
    ASSERT_EQ(Snapshot(frame()), expected)
        << c.x << "," << c.y << " " << c.width << "x" << c.height;
  }
}

TEST_P(VectorFormTest, DrawSpriteMatchesItsDefinition) {
  struct Case {
    int16_t x, y;
    uint16_t width;
    uint8_t height;
  };
  // Widths around 16 and 64, rows that run on past the row's end, and rows at the end of the
  // block (row 204 starts at 65,280), where the offsets wrap to 0.
  const Case cases[] = {{3, 10, 1, 3},     {3, 10, 15, 3},    {3, 10, 16, 3},    {3, 10, 17, 3},
                        {40, 0, 64, 2},    {40, 0, 65, 4},    {290, 50, 40, 3},  {0, 20, 320, 2},
                        {230, 203, 45, 3}, {250, 204, 64, 1}, {200, 100, 128, 5}};
  for (const Case& c : cases) {
    std::vector<uint8_t> sprite(size_t(c.width) * c.height);
    for (size_t i = 0; i < sprite.size(); ++i)
      sprite[i] = (i * 7) % 5 == 0 ? 0 : uint8_t(i * 13 + 1);
    FillBackground(frame());
    std::vector<uint8_t> expected = Snapshot(frame());
    for (int row = 0; row < c.height; ++row) {
      for (int column = 0; column < c.width; ++column) {
        uint8_t v = sprite[size_t(row * c.width + column)];
        if (v != 0) expected[uint16_t((c.y + row) * 320 + c.x + column)] = v;
      }
    }
    DrawSprite(frame(), c.x, c.y, c.width, c.height, sprite.data());
    ASSERT_EQ(Snapshot(frame()), expected) << c.x << "," << c.y << " width " << c.width;
  }
}

// ZoomFeedback as defined, from a copy of the source, for a destination that is not the source.
std::vector<uint8_t> ReferenceZoom(const std::vector<uint8_t>& source, std::vector<uint8_t> out,
                                   uint8_t k) {
  const int16_t c = cosTable[uint8_t(256 - k)];
  for (int i = 0; i < 200; i += 2) {
    int sy = (300 - mul(int16_t(100 - i), c)) % 200;
    for (int j = 0; j < 320; j += 2) {
      int sx = (480 - mul(int16_t(160 - j), c)) % 320;
      uint8_t v = source[size_t(sy * 320 + sx)];
      for (int p : {i * 320 + j, i * 320 + j + 1, (i + 1) * 320 + j, (i + 1) * 320 + j + 1}) {
        out[size_t(p)] = v;
      }
    }
  }
  return out;
}

TEST_P(VectorFormTest, ZoomFeedbackMatchesItsDefinition) {
  // No zoom, the show's zooms, a quarter turn (c = 0: every block reads one pixel), negative
  // cosines, and the ones whose column table wraps from column 319 to 0.
  for (int k : {0, 1, 20, 40, 63, 64, 65, 100, 128, 129, 191, 192, 200, 255}) {
    FillBackground(work());
    FillPattern(frame());
    const std::vector<uint8_t> expected =
        ReferenceZoom(Snapshot(work()), Snapshot(frame()), uint8_t(k));
    ZoomFeedback(frame(), work(), uint8_t(k));
    ASSERT_EQ(Snapshot(frame()), expected) << "k " << k;
  }
}

// The texel a rotating layer shows in block (q, r): the texture's byte at the block's wrapped
// row and column.
uint8_t LayerTexel(const std::vector<uint8_t>& tex, uint8_t angle, int q, int r) {
  const int16_t t = int16_t(2 * r - 100), u = int16_t(2 * q - 160);
  const int16_t s = sinTable[uint8_t(255 - angle)], c = cosTable[uint8_t(255 - angle)];
  const uint8_t column = uint8_t(mul(u, c) - mul(t, s) + mul(u, s));
  const uint8_t row = uint8_t(mul(t, s) + mul(t, c) + mul(u, s));
  return tex[size_t(row * 256 + column)];
}

void SetBlock(std::vector<uint8_t>& out, int q, int r, uint8_t value, bool add) {
  for (int p : {2 * r * 320 + 2 * q, 2 * r * 320 + 2 * q + 1, (2 * r + 1) * 320 + 2 * q,
                (2 * r + 1) * 320 + 2 * q + 1}) {
    out[size_t(p)] = add ? uint8_t(out[size_t(p)] + value) : value;
  }
}

// Both rotating layers as defined, block by block: the sum mod 256 of their texels in all
// four pixels.
std::vector<uint8_t> ReferenceDualRoto(std::vector<uint8_t> out, const std::vector<uint8_t>& texA,
                                       const std::vector<uint8_t>& texB, uint8_t angleA,
                                       uint8_t angleB) {
  for (int r = 0; r < 100; ++r) {
    for (int q = 0; q < 160; ++q) {
      SetBlock(out, q, r, uint8_t(LayerTexel(texA, angleA, q, r) + LayerTexel(texB, angleB, q, r)),
               false);
    }
  }
  return out;
}

// The same drawn into the first texture: its layer block by block in order, each reading
// the texture as the blocks before it left it, then the second layer added.
std::vector<uint8_t> ReferenceDualRotoIntoFirst(std::vector<uint8_t> out,
                                                const std::vector<uint8_t>& texB, uint8_t angleA,
                                                uint8_t angleB) {
  for (int r = 0; r < 100; ++r) {
    for (int q = 0; q < 160; ++q) SetBlock(out, q, r, LayerTexel(out, angleA, q, r), false);
  }
  for (int r = 0; r < 100; ++r) {
    for (int q = 0; q < 160; ++q) SetBlock(out, q, r, LayerTexel(texB, angleB, q, r), true);
  }
  return out;
}

TEST_P(VectorFormTest, DualRotoTextureMatchesItsDefinition) {
  // Textures whose every byte differs from its neighbours in both directions, so that a
  // texel read from the wrong row, column or byte of a word shows; the angles at the
  // quarter turns, their neighbours, and pairs far apart.
  FillBackground(work());
  FillPattern(texture());
  for (uint8_t* p = Pixels(texture()); p < Pixels(texture()) + 65536; p += 3)
    *p = uint8_t(*p ^ 0xA5);
  const std::vector<uint8_t> texA = Snapshot(work()), texB = Snapshot(texture());
  const uint8_t angles[][2] = {{0, 0},   {255, 255}, {63, 64},  {64, 65}, {127, 128}, {191, 192},
                               {1, 254}, {17, 200},  {128, 10}, {99, 3},  {32, 224},  {200, 96}};
  for (const auto& angle : angles) {
    FillPattern(frame());
    std::vector<uint8_t> expected =
        ReferenceDualRoto(Snapshot(frame()), texA, texB, angle[0], angle[1]);
    DualRotoTexture(frame(), work(), texture(), angle[0], angle[1]);
    ASSERT_EQ(Snapshot(frame()), expected) << int(angle[0]) << "," << int(angle[1]);
    // One texture under both layers, as the show draws it.
    expected = ReferenceDualRoto(Snapshot(frame()), texB, texB, angle[0], angle[1]);
    DualRotoTexture(frame(), texture(), texture(), angle[0], angle[1]);
    ASSERT_EQ(Snapshot(frame()), expected)
        << "one texture " << int(angle[0]) << "," << int(angle[1]);
    // Into the first texture itself, with the second layer added row by row.
    FillBackground(frame());
    expected = ReferenceDualRotoIntoFirst(Snapshot(frame()), texB, angle[0], angle[1]);
    DualRotoTexture(frame(), frame(), texture(), angle[0], angle[1]);
    ASSERT_EQ(Snapshot(frame()), expected)
        << "into the first " << int(angle[0]) << "," << int(angle[1]);
  }
}

// CopyFaded and AddBuffer as defined, pixel by pixel over the image: every byte value under
// fades from none to all, and sums that wrap.
TEST_P(VectorFormTest, FadeAndAddMatchTheirDefinitions) {
  FillBackground(work());
  const std::vector<uint8_t> source = Snapshot(work());
  for (int amount : {0, 1, 63, 64, 128, 254, 255}) {
    FillPattern(frame());
    std::vector<uint8_t> expected = Snapshot(frame());
    for (size_t i = 0; i < 64000; ++i) expected[i] = uint8_t(std::max(0, source[i] - amount));
    CopyFaded(work(), frame(), uint8_t(amount));
    ASSERT_EQ(Snapshot(frame()), expected) << "fade " << amount;
  }
  FillPattern(frame());
  std::vector<uint8_t> expected = Snapshot(frame());
  for (size_t i = 0; i < 64000; ++i) expected[i] = uint8_t(expected[i] + source[i]);
  AddBuffer(work(), frame());
  EXPECT_EQ(Snapshot(frame()), expected);
}

// DrawCloud as defined: d = 32512 - z in 16 bits, 256 x / d and 256 y / d truncated, a dot
// of +3 at (sx, sy) when it fits columns 0..318 and rows 0..198 whole.
void ReferenceCloud(std::vector<uint8_t>& image, const CloudPoint* points) {
  for (uint16_t i = 0; i < kCloudPoints; ++i) {
    const CloudPoint& p = points[i];
    const int16_t d = int16_t(uint16_t(32512 - p.z));
    if (d == 0) continue;
    const int32_t qx = int32_t(p.x) * 256 / d, qy = int32_t(p.y) * 256 / d;
    if (qx < -32768 || qx > 32767 || qy < -32768 || qy > 32767) continue;
    const int16_t sx = int16_t(uint16_t(qx + 160)), sy = int16_t(uint16_t(qy + 100));
    if (sx < 0 || sx >= 316 || sy < 0 || sy >= 196) continue;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        uint8_t& pixel = image[size_t((sy + r) * 320 + sx + c)];
        pixel = uint8_t(pixel + 3);
      }
    }
  }
}

TEST_P(VectorFormTest, DrawCloudMatchesItsDefinition) {
  AllocParticleClouds();
  CloudPoint* points = PointSet(particleClouds.projectedCloud);
  // The edges first: the dot at columns 260..263, sx 315 (drawn) and 316 (not), sx and sy of
  // -1 and 0, a divisor of 0, quotients that do not fit 16 bits or wrap the sum, a negative
  // divisor, and dividends at the ends of the 16-bit range; the rest a spread of every range.
  const CloudPoint edges[] = {
      {1500, -300, 28672}, {1950, 0, 28672},   {1965, 0, 28672},   {-2400, 0, 28672},
      {-2385, 0, 28672},   {0, -1500, 28672},  {0, -1485, 28672},  {0, 1425, 28672},
      {0, 1440, 28672},    {5, 5, 32512},      {32767, 0, 32511},  {-32768, -32768, 32511},
      {100, 100, -32768},  {-32768, 32767, 0}, {127, -128, 32384}, {-1, 1, 32767},
  };
  uint32_t state = 12345;
  for (uint16_t i = 0; i < kCloudPoints; ++i) {
    if (i < std::size(edges)) {
      points[i] = edges[i];
      continue;
    }
    state = state * 1103515245u + 12345u;
    const int16_t x = int16_t(state >> 16);
    state = state * 1103515245u + 12345u;
    const int16_t y = int16_t(state >> 16);
    state = state * 1103515245u + 12345u;
    // Mostly the show's depths, some anywhere.
    const int16_t z = i % 4 == 0 ? int16_t(state >> 16) : int16_t(28672 + int16_t(state >> 22));
    points[i] = CloudPoint{int16_t(x / (1 + i % 16)), int16_t(y / (1 + i % 16)), z};
  }
  FillBackground(frame());
  std::vector<uint8_t> expected = Snapshot(frame());
  ReferenceCloud(expected, points);
  DrawCloud(frame());
  EXPECT_EQ(Snapshot(frame()), expected);
  FreeParticleClouds();
}

INSTANTIATE_TEST_SUITE_P(Levels, VectorFormTest, ::testing::ValuesIn(zirv::test::kVectorLevels),
                         [](const auto& test) { return zirv::test::VectorLevelName(test.param); });

}  // namespace
}  // namespace zirv::graphics::test
