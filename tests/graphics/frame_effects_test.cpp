/*
 * Renders effects into 64 KB buffers and compares the pixels with hand-picked cases or with slow
 * block-by-block reference renderers. Buffers are first given a known pattern, noise or constant,
 * so that a missing, extra or misplaced write shows up as a wrong byte. The zoom and rotation
 * references share cosTable, sinTable and mul with each other, and fix the order of reads and
 * writes for the runs where source and target are the same buffer. The ribbon tests overwrite the
 * global curve tables in their own SetUp and derive their expected spans from those entries.
 */
#include <cstring>
#include <set>

#include "graphics/dual_roto.h"
#include "graphics/internal/rotation_steps.h"
#include "graphics/internal/texture_steps.h"
#include "graphics/noise.h"
#include "graphics/ribbon.h"
#include "graphics/rotation_tables.h"
#include "graphics/texture.h"
#include "graphics/zoom_feedback.h"
#include "graphics_test.h"

namespace zirv::graphics::test {
namespace {

using FrameEffectsTest = GraphicsTest;

// Both coordinates wrap at 256, so callers may pass positions left of or above the origin: row
// -100 reads row 156 and column -160 reads column 96.
uint8_t Texel(BufferHandle buffer, int row, int column) {
  return BufferBase(buffer)[(row & 255) * 256 + (column & 255)];
}

TEST_F(FrameEffectsTest, CheckerTextureTexels) {
  FillPattern(texture());
  uint32_t before = pc::MemAvail();
  BuildCheckerTexture(texture(), 3);
  EXPECT_EQ(pc::MemAvail(), before);  // the tile block is given back
  struct Case {
    int row, column;
    uint8_t texel;
  };
  // The cases sit on both sides of tile edges (31 and 32) and in the last row and column, where an
  // off-by-one in the tiling would appear first.
  const Case cases[] = {{0, 0, 3},    {0, 32, 0},    {32, 32, 7}, {128, 0, 3},
                        {160, 32, 7}, {255, 255, 7}, {31, 31, 3}, {32, 0, 0},
                        {0, 255, 0},  {250, 5, 0},   {96, 96, 7}, {224, 224, 7}};
  for (const Case& c : cases)
    EXPECT_EQ(Texel(texture(), c.row, c.column), c.texel) << c.row << "," << c.column;
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      // Tiles are 32 texels square. An odd tile sum is blank; otherwise tile rows 0 and 4 carry
      // the colour passed in and the rest carry 7. Texel (160, 32) is tile (5, 1), an even sum
      // outside those two rows, hence 7.
      int R = r / 32, C = c / 32;
      uint8_t expected = (R + C) % 2 != 0 ? 0 : (R == 0 || R == 4) ? 3 : 7;
      ASSERT_EQ(Texel(texture(), r, c), expected) << r << "," << c;
    }
  }
}

TEST_F(FrameEffectsTest, GrabAndPutBlocksWrapTheirOffsets) {
  FillPattern(frame());
  uint8_t block[3 * 5];
  // The first row starts at 199 * 320 + 1300 = 64980 and the third at 65620, which becomes offset
  // 84.
  GrabRect(frame(), 1300, 199, 5, 3, block);  // the third row wraps past the block's end
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 5; ++column) {
      uint32_t offset = uint32_t(199 * 320 + 1300 + row * 320 + column) % 65536;
      EXPECT_EQ(block[row * 5 + column], PatternAt(offset)) << row << "," << column;
    }
  }
  for (int i = 0; i < 15; ++i) block[i] = uint8_t(200 + i);
  FillPattern(texture());
  // The start offset is 65534, so the first row already wraps after two bytes and continues at 0.
  // The second row starts at 254 and runs on into the next texture line, because only the 64 KB
  // offset wraps, not the column.
  PutBlock256(texture(), 254, 255, 5, 3, block);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 5; ++column) {
      uint32_t offset = uint32_t(255 * 256 + 254 + row * 256 + column) % 65536;
      EXPECT_EQ(Pixels(texture())[offset], 200 + row * 5 + column) << row << "," << column;
    }
  }
}

TEST_F(FrameEffectsTest, ZoomWithKZeroReproducesABlockPicture) {
  // The effect samples one pixel for each 2 by 2 block, so only a picture made of uniform blocks
  // can come back unchanged.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) At(work(), x, y) = uint8_t((x / 2) * 7 + (y / 2) * 13);
  }
  std::vector<uint8_t> source = Snapshot(work());
  FillPattern(frame());
  ZoomFeedback(frame(), work(), 0);
  EXPECT_EQ(std::memcmp(Pixels(frame()), Pixels(work()), 64000), 0);
  // The picture is 320 * 200 = 64000 bytes; the byte right after it must keep its old value.
  EXPECT_EQ(Pixels(frame())[64000], PatternAt(64000));
  EXPECT_EQ(Snapshot(work()), source);
}

TEST_F(FrameEffectsTest, ZoomWithK20MagnifiesAboutTheCentre) {
  FillPattern(work());
  ZoomFeedback(frame(), work(), 20);
  struct Case {
    int blockX, blockY, sourceX, sourceY;
  };
  // The cosine here is about 0.882. Block (0, 0) lies 160 left of the centre and samples 141 left
  // of it, at 19. On the far side the products -139.3 and -86.4 round down to -140 and -87, giving
  // 300 and 187.
  const Case cases[] = {{0, 0, 19, 12}, {318, 198, 300, 187}, {160, 100, 160, 100}};
  for (const Case& c : cases) {
    uint8_t v = At(work(), c.sourceX, c.sourceY);
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx)
        EXPECT_EQ(At(frame(), c.blockX + dx, c.blockY + dy), v) << c.blockX;
    }
  }
}

TEST_F(FrameEffectsTest, UnrotatedDualViewShowsTwiceEachTexel) {
  BuildCheckerTexture(texture(), 3);
  FillPattern(frame());
  // Angle 255 becomes table index 0, no rotation, for both layers. They read the same texture, so
  // the sum is twice the texel and the checker's 0, 3 and 7 turn into 0, 6 and 14.
  DualRotoTexture(frame(), texture(), texture(), 255, 255);
  std::set<uint8_t> values;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Block (x / 2, y / 2) shows texel (y - 100, x - 160) of its top-left pixel.
      uint8_t texel = Texel(texture(), (y & ~1) - 100, (x & ~1) - 160);
      ASSERT_EQ(At(frame(), x, y), 2 * texel) << x << "," << y;
      values.insert(At(frame(), x, y));
    }
  }
  EXPECT_EQ(values, (std::set<uint8_t>{0, 6, 14}));
  EXPECT_EQ(At(frame(), 160, 100), 6);
}

TEST_F(FrameEffectsTest, QuarterTurnViewStepsAlongBothAxes) {
  // Angle 191 gives a = 64: one block to the right moves two texels along row and column.
  for (uint32_t i = 0; i < 65536; ++i) Pixels(texture())[i] = uint8_t((i >> 8) * 7 + (i & 255) * 3);
  std::memset(Pixels(work()), 0, 65536);
  DualRotoTexture(frame(), texture(), work(), 191, 17);  // the second layer adds zeros
  for (int r = 0; r < 100; ++r) {
    for (int q = 0; q < 160; ++q) {
      // Distances of the block from the screen centre. With sine 1 and cosine 0 the row becomes t
      // + u and the column u - t, so one block to the right, u + 2, moves both by two.
      int t = 2 * r - 100, u = 2 * q - 160;
      uint8_t texel = Texel(texture(), t + u, u - t);
      ASSERT_EQ(At(frame(), 2 * q, 2 * r), texel) << q << "," << r;
      ASSERT_EQ(At(frame(), 2 * q + 1, 2 * r + 1), texel) << q << "," << r;
    }
  }
}

TEST_F(FrameEffectsTest, SecondLayerAddsOntoTheFirst) {
  BuildCheckerTexture(texture(), 3);
  std::memset(Pixels(work()), 250, 65536);
  // The first layer is 250 everywhere, so its angle of 40 cannot influence the result.
  DualRotoTexture(frame(), work(), texture(), 40, 255);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t texel = Texel(texture(), (y & ~1) - 100, (x & ~1) - 160);
      ASSERT_EQ(At(frame(), x, y), uint8_t(250 + texel)) << x << "," << y;  // 250 + 7 wraps
    }
  }
}

// The two sampling effects as they are defined, block after block in row order, each block
// read and written before the next; the effects must give the same pictures.
void ZoomByDefinition(uint8_t* d, const uint8_t* s, uint8_t k) {
  // The cast turns k = 0 into index 0 instead of 256, which would lie past the range of a byte
  // index.
  int16_t c = cosTable[uint8_t(256 - k)];
  for (int i = 0; i < 200; i += 2) {
    // 300 is the centre row 100 plus one full height of 200, and 480 below is 160 plus 320. The
    // extra size keeps the value positive before the remainder, which in C++ would otherwise be
    // negative and index outside the picture.
    int sy = (300 - mul(int16_t(100 - i), c)) % 200;
    for (int j = 0; j < 320; j += 2) {
      int sx = (480 - mul(int16_t(160 - j), c)) % 320;
      uint8_t v = s[sy * 320 + sx];
      d[i * 320 + j] = d[i * 320 + j + 1] = d[(i + 1) * 320 + j] = d[(i + 1) * 320 + j + 1] = v;
    }
  }
}

// Draws one layer: with add false the texel replaces the pixel, with add true it is added modulo
// 256. Angle 191 gives index 64, so the top-left block (t = -100, u = -160) reads column -60,
// wrapped to 196, and row -260, wrapped to 252.
void RotoLayerByDefinition(uint8_t* d, const uint8_t* tex, uint8_t angle, bool add) {
  uint8_t a = uint8_t(255 - angle);
  int16_t s = sinTable[a], c = cosTable[a];
  for (int r = 0; r < 100; ++r) {
    int16_t t = int16_t(2 * r - 100);
    // P and Q are fixed for a whole row of blocks. Each product is rounded on its own before the
    // sum, so merging terms, such as multiplying u by c + s, could select a different texel.
    int16_t P = mul(t, c), Q = mul(t, s);
    for (int q = 0; q < 160; ++q) {
      int16_t u = int16_t(2 * q - 160);
      uint8_t column = uint8_t(mul(u, c) - Q + mul(u, s));
      uint8_t row = uint8_t(Q + P + mul(u, s));
      uint8_t texel = tex[row * 256 + column];
      for (int p : {2 * r * 320 + 2 * q, 2 * r * 320 + 2 * q + 1, (2 * r + 1) * 320 + 2 * q,
                    (2 * r + 1) * 320 + 2 * q + 1}) {
        d[p] = add ? uint8_t(d[p] + texel) : texel;
      }
    }
  }
}

TEST_F(FrameEffectsTest, SamplingEffectsMatchTheirDefinition) {
  FillNoise(work(), 0xFFFF);
  FillNoise(texture(), 0xFFFF);
  // k = 64 brings the cosine to about zero, so blocks sample near the centre, and k = 100 makes it
  // negative, which turns the picture over about the centre.
  for (uint8_t k : {uint8_t(0), uint8_t(7), uint8_t(20), uint8_t(64), uint8_t(100), uint8_t(200)}) {
    std::vector<uint8_t> expected(65536, 0);
    ZoomByDefinition(expected.data(), Pixels(work()), k);
    ZoomFeedback(frame(), work(), k);
    ASSERT_EQ(std::memcmp(Pixels(frame()), expected.data(), 64000), 0) << "k " << int(k);
    // Fed into itself, later blocks see what earlier ones wrote.
    std::vector<uint8_t> self = Snapshot(work());
    ZoomByDefinition(self.data(), self.data(), k);
    // The frame must hold the same picture that the reference started from, since both then
    // overwrite their own source.
    CopyBuffer(work(), frame());
    ZoomFeedback(frame(), frame(), k);
    ASSERT_EQ(std::memcmp(Pixels(frame()), self.data(), 64000), 0) << "self, k " << int(k);
  }
  const uint8_t angles[][2] = {{0, 0}, {255, 255}, {17, 200}, {64, 191}, {128, 10}, {99, 3}};
  for (const auto& angle : angles) {
    // Starting from the frame's present content lets the comparison also cover the bytes after the
    // picture, which neither version may change.
    std::vector<uint8_t> expected = Snapshot(frame());
    RotoLayerByDefinition(expected.data(), Pixels(work()), angle[0], false);
    RotoLayerByDefinition(expected.data(), Pixels(texture()), angle[1], true);
    DualRotoTexture(frame(), work(), texture(), angle[0], angle[1]);
    ASSERT_EQ(Snapshot(frame()), expected) << int(angle[0]) << "," << int(angle[1]);
    // One texture under both layers, as the show draws it.
    expected = Snapshot(frame());
    RotoLayerByDefinition(expected.data(), Pixels(texture()), angle[0], false);
    RotoLayerByDefinition(expected.data(), Pixels(texture()), angle[1], true);
    DualRotoTexture(frame(), texture(), texture(), angle[0], angle[1]);
    ASSERT_EQ(Snapshot(frame()), expected)
        << "one texture " << int(angle[0]) << "," << int(angle[1]);
    // Drawn over one of its own textures.
    std::vector<uint8_t> self = Snapshot(work());
    RotoLayerByDefinition(self.data(), self.data(), angle[0], false);
    RotoLayerByDefinition(self.data(), Pixels(texture()), angle[1], true);
    // Drawing over work destroys the noise, so it is kept here and put back for the next pair of
    // angles.
    std::vector<uint8_t> saved = Snapshot(work());
    DualRotoTexture(work(), work(), texture(), angle[0], angle[1]);
    ASSERT_EQ(Snapshot(work()), self) << "self " << int(angle[0]) << "," << int(angle[1]);
    std::memcpy(Pixels(work()), saved.data(), 65536);
  }
}

// Curve tables in which slice 0 runs left to right (10..20) on row 0, slice 1 has its ends
// the other way round (30 > 25) on row 1, and every other slice is a single pixel at 200.
class RibbonTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // With both phase curves at zero, the phase arguments cannot move a slice and its ends are
    // just the curveC entries.
    curveA.fill(0);
    curveB.fill(0);
    for (int i = 0; i < 128; ++i) {
      curveC[i] = 200;
      curveC[i + 128] = 200;
      curveD[i] = uint8_t(i);
      curveD[i + 128] = uint8_t(i);  // period 128: the back of a slice on its own row
    }
    // Entry i is the right end of slice i and entry i + 128 its left end. These must follow the
    // loop, which would set them back to 200.
    curveC[0] = 20;
    curveC[128] = 10;
    curveC[1] = 25;
    curveC[129] = 30;
  }
};

TEST_F(RibbonTest, RibbonDrawsOnlySlicesInOrder) {
  ClearBuffer(frame(), 0);
  DrawRibbon(frame(), 0, 0, 7);
  for (int x = 0; x < 320; ++x) {
    // DrawRibbon shifts its output by 78 columns and 65 rows: 10..20 on row 0 appears at 88..98 on
    // row 65.
    EXPECT_EQ(At(frame(), x, 65), (x >= 88 && x <= 98) ? 7 : 0) << x;
    EXPECT_EQ(At(frame(), x, 66), 0) << x;  // slice 1 is empty
    EXPECT_EQ(At(frame(), x, 67), x == 278 ? 7 : 0) << x;
  }
}

TEST_F(RibbonTest, RibbonAddDrawsFrontsWithAmountAndBacksWithOne) {
  for (uint8_t amount : {uint8_t(3), uint8_t(1)}) {
    // Refilled for each amount, because the effect adds to what is there. With amount 3 the single
    // pixel on row 2 ends at 10 + 3 + 1 = 14.
    std::memset(Pixels(frame()), 10, 64000);
    DrawRibbonAdd(frame(), 0, 0, amount);
    for (int x = 0; x < 320; ++x) {
      EXPECT_EQ(At(frame(), x, 0), (x >= 10 && x <= 20) ? 10 + amount : 10) << x;
      EXPECT_EQ(At(frame(), x, 1), (x >= 25 && x <= 30) ? 11 : 10) << x;
      // A slice whose ends meet gets both.
      EXPECT_EQ(At(frame(), x, 2), x == 200 ? 10 + amount + 1 : 10) << x;
    }
  }
}

TEST_F(RibbonTest, PhasesMoveOppositeWays) {
  // With curveA[p] = p and curveB zero, slice i's left end is shifted by phaseA + i and its
  // right end by phaseB - i.
  for (int i = 0; i < 256; ++i) curveA[i] = uint8_t(i);
  ClearBuffer(frame(), 0);
  // Amount 1 gives fronts and backs the same value, so only the extent of each span is tested.
  // From slice 0 to slice 1 the left shift grows from 5 to 6 while the right one shrinks from 9 to
  // 8.
  DrawRibbonAdd(frame(), 5, 9, 1);
  // Slice 0: left = 10 + curveA[5] = 15, right = 20 + curveA[9] = 29.
  for (int x = 0; x < 320; ++x) EXPECT_EQ(At(frame(), x, 0), (x >= 15 && x <= 29) ? 1 : 0) << x;
  // Slice 1: left = 30 + curveA[6] = 36, right = 25 + curveA[8] = 33: back only, 33..36.
  for (int x = 0; x < 320; ++x) EXPECT_EQ(At(frame(), x, 1), (x >= 33 && x <= 36) ? 1 : 0) << x;
}

}  // namespace
}  // namespace zirv::graphics::test
