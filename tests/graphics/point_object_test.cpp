/*
 * Checks objects made of points that are drawn as glowing sprites, from the sine tables up to the
 * finished picture. AddPoint builds a linked list on the PC's heap, RotatePoints fills a second
 * list with the turned points, and DrawPointObject projects that second list and adds a sprite for
 * each point that passes the bounds. Rotation therefore has to run before drawing, and
 * PointObjectDone gives the nodes back. Some tests call BlitGlow directly to check clipping and
 * saturation apart from the projection.
 */
#include "graphics/point_object.h"

#include <cstring>

#include "graphics/data/glow_sprite.h"
#include "graphics/internal/point_steps.h"
#include "graphics/internal/rotation_steps.h"
#include "graphics/rotation_tables.h"
#include "graphics_test.h"

namespace zirv::graphics::test {
namespace {

using PointObjectTest = GraphicsTest;

TEST_F(PointObjectTest, RotationTableEntries) {
  struct Case {
    const std::array<int16_t, 256>& table;
    int index;
    int16_t value;
  };
  // A full turn is 256 entries and 1.0 is 16384, so entry 32, an eighth of a turn, is 16384 *
  // 0.7071 = 11585.
  const Case cases[] = {
      {sinTable, 0, 0},        {sinTable, 1, 402},     {sinTable, 32, 11585}, {sinTable, 64, 16384},
      {sinTable, 192, -16384}, {sinTable, 236, -7723}, {cosTable, 0, 16384},  {cosTable, 64, 0},
      {cosTable, 128, -16384}, {cosTable, 236, 14449},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table[c.index], c.value) << c.index;
}

TEST_F(PointObjectTest, FixedPointProductFloorsAndWraps) {
  struct Case {
    int16_t a, t, product;
  };
  // The product is divided by 16384 and rounded down, not towards zero: -1 * 8192 is -0.5 and
  // becomes -1, while 3 * 11585 = 34755 gives 2.
  const Case cases[] = {
      {256, 16384, 256},   {-256, 16384, -256},      {1, 8192, 0}, {-1, 8192, -1}, {-1, 1, -1},
      {100, -16384, -100}, {-32768, -16384, -32768},  // 32768 wraps
      {3, 11585, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(mul(c.a, c.t), c.product) << c.a << " * " << c.t;
}

// The rotated points, in list order (the most recent first).
std::vector<Point3> Rotated(const PointObject& object) {
  std::vector<Point3> points;
  // The links are far pointers into the PC's memory, so each is translated before it is read. The
  // zero pointer ends the list, and an empty object gives an empty vector.
  for (pc::FarPtr at = object.rotatedList; at != pc::FarPtr{};) {
    const PointNode& node = *reinterpret_cast<const PointNode*>(pc::Memory(at));
    points.push_back(Point3{node.x, node.y, node.z});
    at = node.next;
  }
  return points;
}

TEST_F(PointObjectTest, ListsRunFromTheNewestPoint) {
  PointObject object;
  PointObjectInit(object);
  AddPoint({1, 2, 3}, object);
  AddPoint({4, 5, 6}, object);
  EXPECT_EQ(object.count, 2);
  RotatePoints(0, 0, 0, object);
  std::vector<Point3> r = Rotated(object);
  ASSERT_EQ(r.size(), 2u);
  // Angle 0 turns (x, y, z) into (x, z, y).
  EXPECT_EQ(r[0].x, 4);
  EXPECT_EQ(r[0].y, 6);
  EXPECT_EQ(r[0].z, 5);
  EXPECT_EQ(r[1].x, 1);
  EXPECT_EQ(r[1].y, 3);
  EXPECT_EQ(r[1].z, 2);
  PointObjectDone(object);
}

TEST_F(PointObjectTest, RotationAboutEachAxis) {
  struct Case {
    uint8_t ax, ay, az;
    Point3 in, out;
  };
  // The outputs include the exchange of y and z that happens even at angle 0. In the second case
  // (0, 1000, 2000) becomes (0, 2000, 1000), and the quarter turn about x then gives (0, -1000,
  // 2000).
  const Case cases[] = {
      {0, 0, 0, {256, -256, 0}, {256, 0, -256}},
      {64, 0, 0, {0, 1000, 2000}, {0, -1000, 2000}},
      {0, 64, 0, {1000, 2000, 0}, {-2000, 0, 1000}},
      {0, 0, 64, {1000, 2000, 0}, {0, 1000, 2000}},
  };
  for (const Case& c : cases) {
    PointObject object;
    PointObjectInit(object);
    AddPoint(c.in, object);
    RotatePoints(c.ax, c.ay, c.az, object);
    Point3 r = Rotated(object).at(0);
    EXPECT_EQ(r.x, c.out.x) << int(c.ax) << int(c.ay) << int(c.az);
    EXPECT_EQ(r.y, c.out.y) << int(c.ax) << int(c.ay) << int(c.az);
    EXPECT_EQ(r.z, c.out.z) << int(c.ax) << int(c.ay) << int(c.az);
    PointObjectDone(object);
  }
}

TEST_F(PointObjectTest, ProjectionMirrorsThroughTheWrappedDivisor) {
  PointObject object;
  PointObjectInit(object);
  object.distance = 27136;
  object.glowLimit = 31;
  // After the exchange the depth is -256. It is subtracted in the divisor, which is where the +
  // 256 below comes from.
  AddPoint({256, -256, 0}, object);
  RotatePoints(0, 0, 0, object);
  ClearBuffer(frame(), 0);
  DrawPointObject(frame(), object);
  // d = 32512 + 256 + 27136 wraps to -5632: sx = -11 + 132, sy = 0 + 72.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // On a black picture each sum is the sprite's own value, so the box can be compared with the
      // sprite directly.
      bool inBox = x >= 121 && x < 121 + 39 && y >= 72 && y < 72 + 39;
      uint8_t expected = inBox ? glowSprite[(y - 72) * 39 + (x - 121)] : 0;
      ASSERT_EQ(At(frame(), x, y), expected) << x << "," << y;
    }
  }
  PointObjectDone(object);
}

// With angle 0 and this distance the divisor is 256 - y, so a point (x, 0, z) lands its
// sprite's corner at (x + 132, z + 72).
constexpr int16_t kUnitDistance = 256 - 32512;

TEST_F(PointObjectTest, SpriteCornerBounds) {
  struct Case {
    int16_t x, z;
    uint32_t pixelsDrawn;
  };
  // The two far edges differ: a corner in column 319 draws nothing although that column is
  // visible, while a corner in row 199 still draws its one row of 39 pixels. 78 is two columns of
  // 39 rows.
  const Case cases[] = {
      {-170, 0, 39},  // sx = -38: only the sprite's last column is left
      {-171, 0, 0},   // sx = -39
      {186, 0, 78},   // sx = 318
      {187, 0, 0},    // sx = 319
      {0, -110, 39},  // sy = -38
      {0, -111, 0},   // sy = -39
      {0, 127, 39},   // sy = 199
      {0, 128, 0},    // sy = 200
  };
  for (const Case& c : cases) {
    PointObject object;
    PointObjectInit(object);
    object.distance = kUnitDistance;
    object.glowLimit = 31;
    AddPoint({c.x, 0, c.z}, object);
    RotatePoints(0, 0, 0, object);
    // Above the limit every pixel of the drawn part drops to it, zeros of the sprite too.
    std::memset(Pixels(frame()), 40, 64000);
    DrawPointObject(frame(), object);
    uint32_t drawn = 0;
    for (uint32_t i = 0; i < 64000; ++i) drawn += Pixels(frame())[i] == 31;
    EXPECT_EQ(drawn, c.pixelsDrawn) << c.x << "," << c.z;
    PointObjectDone(object);
  }
  uint8_t full[39 * 39];
  std::memset(full, 1, sizeof full);
  // The clipping itself, with a sprite that is 1 everywhere.
  ClearBuffer(frame(), 0);
  // With the corner at -38, only sprite column 38 falls on the screen, in column 0.
  BlitGlow(frame(), -38, 10, 39, 39, 255, full);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(At(frame(), x, y), (x == 0 && y >= 10 && y < 49) ? 1 : 0) << x << "," << y;
    }
  }
  ClearBuffer(frame(), 0);
  // 20 columns and 10 rows remain before the edges. Each drawn pixel is 1, so the sum of the
  // picture is their count.
  BlitGlow(frame(), 300, 190, 39, 39, 255, full);
  uint32_t count = 0;
  for (uint32_t i = 0; i < 64000; ++i) count += Pixels(frame())[i];
  EXPECT_EQ(count, 20u * 10u);
  EXPECT_EQ(At(frame(), 319, 199), 1);
}

TEST_F(PointObjectTest, ClippingSkipsTheRightSpriteBytes) {
  uint8_t sprite[3 * 4];
  for (int i = 0; i < 12; ++i) sprite[i] = uint8_t(i + 1);
  ClearBuffer(frame(), 0);
  BlitGlow(frame(), -2, -1, 4, 3, 255, sprite);  // left two columns and top row clipped
  // The sprite is four bytes wide, so skipping one row and two columns starts at byte 1 * 4 + 2 =
  // 6, which holds 7. The next row starts four bytes on, with 11.
  EXPECT_EQ(At(frame(), 0, 0), 7);
  EXPECT_EQ(At(frame(), 1, 0), 8);
  EXPECT_EQ(At(frame(), 0, 1), 11);
  EXPECT_EQ(At(frame(), 2, 0), 0);
  ClearBuffer(frame(), 0);
  BlitGlow(frame(), 317, 198, 4, 3, 255, sprite);  // right column and bottom row clipped
  EXPECT_EQ(At(frame(), 317, 198), 1);
  EXPECT_EQ(At(frame(), 319, 198), 3);
  // The clipped fourth byte of the first row has to be stepped over, or this row would begin with
  // 4 instead of 5.
  EXPECT_EQ(At(frame(), 317, 199), 5);
  EXPECT_EQ(At(frame(), 319, 199), 7);
}

TEST_F(PointObjectTest, GlowSaturatesAtTheLimit) {
  uint8_t sprite[39 * 39];
  for (int i = 0; i < 39 * 39; ++i) sprite[i] = uint8_t(i % 8);  // zeros among the values
  std::memset(Pixels(frame()), 30, 64000);
  BlitGlow(frame(), 10, 10, 39, 39, 31, sprite);
  for (int i = 0; i < 39 * 39; ++i) {
    // 30 + 1 already reaches the limit of 31, so every nonzero sprite value gives 31 and a zero
    // leaves 30.
    ASSERT_EQ(At(frame(), 10 + i % 39, 10 + i / 39), sprite[i] != 0 ? 31 : 30) << i;
  }
  std::memset(Pixels(frame()), 40, 64000);
  BlitGlow(frame(), 10, 10, 39, 39, 31, sprite);
  // The limit applies to the sum even where the sprite adds 0, so a background of 40 drops to 31
  // in the whole box. Columns 9 and 49, just outside it, keep 40.
  for (int i = 0; i < 39 * 39; ++i) ASSERT_EQ(At(frame(), 10 + i % 39, 10 + i / 39), 31) << i;
  EXPECT_EQ(At(frame(), 9, 10), 40);
  EXPECT_EQ(At(frame(), 49, 10), 40);
  // A sum past 255 is not cut to 8 bits before the limit.
  std::memset(Pixels(frame()), 250, 64000);
  BlitGlow(frame(), 10, 10, 39, 39, 254, sprite);
  // 250 + 7 = 257; cut to 8 bits first it would be 1 and stay below the limit.
  EXPECT_EQ(At(frame(), 10 + 7, 10), 254);
}

TEST_F(PointObjectTest, UnprojectablePointsAreLeftOut) {
  struct Case {
    int16_t x, y;
    const char* what;
  };
  // Divisor 256 - y with distance kUnitDistance.
  const Case cases[] = {
      {0, 256, "divisor 0"},
      {-32768, 255, "quotient -8388608 does not fit 16 bits"},
      {200, 255, "quotient 51200 does not fit 16 bits"},
  };
  for (const Case& c : cases) {
    PointObject object;
    PointObjectInit(object);
    object.distance = kUnitDistance;
    // The pattern goes up to 250, so this limit could not alter the background by itself and a
    // change would come from a drawn sprite.
    object.glowLimit = 255;
    AddPoint({c.x, c.y, 0}, object);
    RotatePoints(0, 0, 0, object);
    FillPattern(frame());
    std::vector<uint8_t> before = Snapshot(frame());
    DrawPointObject(frame(), object);
    EXPECT_EQ(Snapshot(frame()), before) << c.what;
    PointObjectDone(object);
  }
}

TEST_F(PointObjectTest, EmptyObjectAndRelease) {
  uint32_t before = pc::MemAvail();
  PointObject object;
  PointObjectInit(object);
  EXPECT_EQ(object.count, 0);
  EXPECT_EQ(object.distance, 0);
  FillPattern(frame());
  std::vector<uint8_t> picture = Snapshot(frame());
  // Both calls have to accept an empty list, and drawing it must leave the picture alone.
  RotatePoints(10, 20, 30, object);
  DrawPointObject(frame(), object);
  EXPECT_EQ(Snapshot(frame()), picture);
  for (int i = 0; i < 30; ++i) AddPoint({int16_t(i), 0, 0}, object);
  EXPECT_LT(pc::MemAvail(), before);
  PointObjectDone(object);
  EXPECT_EQ(object.count, 0);
  // Measured from before PointObjectInit, so the nodes of both the original and the rotated points
  // have to be back on the heap.
  EXPECT_EQ(pc::MemAvail(), before);
}

}  // namespace
}  // namespace zirv::graphics::test
