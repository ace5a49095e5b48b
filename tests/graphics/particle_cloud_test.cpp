/*
 * Checks the point clouds that morph between names and rings, from building them to drawing their
 * dots. BuildParticleClouds draws each name into a scratch image, turns its solid pixels into
 * points and fills up the set with jittered copies. MorphStep then moves the active cloud in
 * place, RotateCloud writes a turned copy into the projected set, and DrawCloud draws that set.
 * The random source is shared by the whole build, so the order of its draws decides the
 * coordinates, and one test replays it draw by draw.
 */
#include "graphics/particle_cloud.h"

#include <cstdlib>
#include <cstring>

#include "graphics/glyph_font.h"
#include "graphics/internal/cloud_steps.h"
#include "graphics/internal/rotation_steps.h"
#include "graphics/internal/text_steps.h"
#include "graphics/text.h"
#include "graphics_test.h"

namespace zirv::graphics::test {
namespace {

class ParticleCloudTest : public GraphicsTest {
 protected:
  // The base set-up comes first because the clouds are taken from the heap of the PC it powers on.
  void SetUp() override {
    GraphicsTest::SetUp();
    AllocParticleClouds();
  }
  static CloudPoint* Shape(int k) { return PointSet(particleClouds.cloudShapes[k]); }
  static CloudStep* Steps(int k) { return StepSet(particleClouds.cloudSteps[k]); }
  static CloudPoint* Projected() { return PointSet(particleClouds.projectedCloud); }
};

// Every letter has two solid pixels, (0, 7) and (1, 8), and a shade at (2, 7) that must not
// become a point.
void GiveEveryLetterTwoPoints(TestFont& t) {
  for (char c = 'a'; c <= 'z'; ++c) {
    t.Byte(c, 0, 7) = 15;
    t.Byte(c, 1, 8) = 15;
    t.Byte(c, 2, 7) = 14;
  }
}

TEST_F(ParticleCloudTest, SetsAreAllocatedAndReleasedInOrder) {
  // The projected set first, then step set and point set of each k, one after another.
  EXPECT_LT(particleClouds.projectedCloud.segment, particleClouds.cloudSteps[0].segment);
  for (int k = 0; k < 13; ++k) {
    EXPECT_LT(particleClouds.cloudSteps[k].segment, particleClouds.cloudShapes[k].segment) << k;
    if (k > 0) {
      EXPECT_LT(particleClouds.cloudShapes[k - 1].segment, particleClouds.cloudSteps[k].segment);
    }
  }
  FreeParticleClouds();
  uint32_t free = pc::MemAvail();
  AllocParticleClouds();
  // A set holds 1,200 points: 7,200 bytes at three 16-bit coordinates each, or 4,800 bytes for
  // steps of two values. The total is 163,200 bytes.
  EXPECT_EQ(free - pc::MemAvail(), 7200u + 13u * (7200u + 4800u));
}

TEST_F(ParticleCloudTest, RingsComeFirstFromTheRandomSource) {
  TestFont t;
  GiveEveryLetterTwoPoints(t);
  ASSERT_EQ(BuildParticleClouds(work(), t.font), CloudBuild::Built);
  struct Expected {
    int index;
    int16_t x, y;
  };
  // Random 0..127 plus sin / 48 and cos / 48 of the point's number.
  const Expected first[] = {{0, 8, 345}, {1, 126, 365}, {2, 59, 425}};
  // For index 0 the table entry is sinTable[1] = 402, and 402 / 48 = 8, so an x of 8 means the
  // random part was 0.
  for (const Expected& e : first) {
    EXPECT_EQ(Shape(12)[e.index].x, e.x) << e.index;
    EXPECT_EQ(Shape(12)[e.index].y, e.y) << e.index;
    EXPECT_EQ(Shape(12)[e.index].z, kCloudDepth);
  }
  // Five rings of 256 points (the last one 176), divisors 48, 78, 108, 138 and 168, each
  // point a ring position plus 0..127 in both coordinates.
  for (int i = 0; i < kCloudPoints; ++i) {
    // The ring comes from the index but the angle from the index plus 1, so index 255 is still in
    // ring 0 while its angle has come round to entry 0.
    int ring = i / 256;
    int j = i + 1;
    // Taking off the ring position leaves the random part alone. The division drops the fraction
    // towards zero for negative entries too, and the builder has to round the same way for the
    // bounds to hold.
    int dx = Shape(12)[i].x - sinTable[j % 256] / (48 + 30 * ring);
    int dy = Shape(12)[i].y - cosTable[j % 256] / (48 + 30 * ring);
    ASSERT_TRUE(dx >= 0 && dx < 128 && dy >= 0 && dy < 128) << i;
  }
}

TEST_F(ParticleCloudTest, NameShapeTakesSolidPixelsThenJitteredCopies) {
  TestFont t;
  GiveEveryLetterTwoPoints(t);
  ASSERT_EQ(BuildParticleClouds(work(), t.font), CloudBuild::Built);

  // Replay the random source: the rings drew 2,400 numbers before the first name.
  randomState = RandomState{};
  // Two draws for each of the 1,200 ring points. The bound 1 is enough only because a draw moves
  // the source on by one step whatever its bound.
  for (int i = 0; i < 2400; ++i) RandomBelow(1);
  // "murvelot": pens 0, 19, 33, 42, 58, 72, 77, 91; width 102, so centred on 51.
  const int pens[] = {0, 19, 33, 42, 58, 72, 77, 91};
  const CloudPoint* shape = Shape(0);
  int n = 0;
  // Points are found row by row across the whole name, not letter by letter: first the eight
  // pixels of row 7, then the eight of row 8, 16 in all.
  for (int row = 7; row <= 8; ++row) {
    for (int pen : pens) {
      int column = pen + (row - 7);
      // x is drawn before y, and the separate statements keep that order. The first pixel gives (0
      // - 51) * 64 = -3264 for x and (7 - 15) * 64 = -512 for y, each plus 0..19.
      int16_t x = int16_t((column - 51) * 64 + RandomBelow(20));
      int16_t y = int16_t((row - 15) * 64 + RandomBelow(20));
      EXPECT_EQ(shape[n].x, x) << n;
      EXPECT_EQ(shape[n].y, y) << n;
      EXPECT_EQ(shape[n].z, kCloudDepth);
      ++n;
    }
  }
  // Points 17..1,200 copy an earlier point with 0..19 added to each coordinate.
  for (int point = 17; point <= kCloudPoints; ++point) {
    // Numbers count from 1 here, so point 17 picks one of 1..16. Later points may pick a copy, and
    // the offsets then add up.
    int r = RandomBelow(uint16_t(point - 1)) + 1;
    ASSERT_LT(r, point);
    int16_t x = int16_t(RandomBelow(20) + shape[r - 1].x);
    int16_t y = int16_t(RandomBelow(20) + shape[r - 1].y);
    ASSERT_EQ(shape[point - 1].x, x) << point;
    ASSERT_EQ(shape[point - 1].y, y) << point;
    ASSERT_EQ(shape[point - 1].z, kCloudDepth) << point;
  }
  // The scratch image is left cleared.
  for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(Pixels(work())[i], 0) << i;
}

TEST_F(ParticleCloudTest, ShowFontNamesStartWithTheirSolidPixelsInRowOrder) {
  InitFontTemplate();
  GlyphFont font;
  FontInit(fontTemplate, 1, font);
  ASSERT_EQ(BuildParticleClouds(work(), font), CloudBuild::Built);
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(cloudNames[k]);
    // Pixels left from the name before would be counted as points of this one.
    ClearBuffer(frame(), 0);
    DrawText(frame(), 0, 0, cloudNames[k], font);
    // Halving drops the fraction, so an odd width puts the centre on the lower column.
    int half = TextWidth(cloudNames[k], font) / 2;
    int n = 0;
    for (int m = 0; m < 31 && n < kCloudPoints; ++m) {
      for (int c = 0; c < 320 && n < kCloudPoints; ++c) {
        if (At(frame(), c, m) != 15) continue;
        int dx = Shape(k)[n].x - (c - half) * 64;
        int dy = Shape(k)[n].y - (m - 15) * 64;
        ASSERT_TRUE(dx >= 0 && dx < 20 && dy >= 0 && dy < 20) << "point " << n + 1;
        ++n;
      }
    }
    // Without this a name that drew no solid pixel would pass with nothing compared.
    EXPECT_GT(n, 0);
  }
}

TEST_F(ParticleCloudTest, NameWithoutSolidPixelsIsRejected) {
  TestFont t;
  for (char c = 'a'; c <= 'z'; ++c) t.Byte(c, 0, 7) = 14;  // shades only
  // The jittered copies need at least one earlier point to start from. The scratch image has to be
  // cleared on this way out as well.
  EXPECT_EQ(BuildParticleClouds(work(), t.font), CloudBuild::NameWithoutPoints);
  for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(Pixels(work())[i], 0) << i;
}

TEST_F(ParticleCloudTest, StepsBringEachShapeToItsTarget) {
  TestFont t;
  GiveEveryLetterTwoPoints(t);
  ASSERT_EQ(BuildParticleClouds(work(), t.font), CloudBuild::Built);
  struct Case {
    uint8_t k;
    int from;
    int to;  // -1: the final ring
  };
  // The order matters, because morphing overwrites the source shape. Shape 0 must serve as the
  // target of the first case before the second moves it, and likewise shape 11 in the last two
  // cases.
  const Case cases[] = {{12, 12, 0}, {1, 0, 1}, {11, 10, 11}, {0, 11, -1}};
  for (const Case& c : cases) {
    std::vector<CloudPoint> target(kCloudPoints);
    for (int i = 0; i < kCloudPoints; ++i) {
      int j = i + 1;
      target[i] =
          c.to >= 0 ? Shape(c.to)[i]
                    : CloudPoint{int16_t(sinTable[j % 256] / 5), int16_t(cosTable[j % 256] / 5), 0};
    }
    particleClouds.activeCloud = particleClouds.cloudShapes[c.from];
    for (int step = 0; step < 32; ++step) MorphStep(c.k);
    for (int i = 0; i < kCloudPoints; ++i) {
      const CloudPoint& p = Shape(c.from)[i];
      // Steps are whole numbers, so a distance that is no multiple of 32 leaves a rest of at most
      // 31: for 100, 32 steps of 3 cover 96 and leave 4.
      ASSERT_LE(std::abs(p.x - target[i].x), 31) << int(c.k) << " point " << i;
      ASSERT_LE(std::abs(p.y - target[i].y), 31) << int(c.k) << " point " << i;
      ASSERT_EQ(p.z, kCloudDepth);
    }
  }
}

TEST_F(ParticleCloudTest, MorphStepSubtractsThePair) {
  particleClouds.activeCloud = particleClouds.cloudShapes[3];
  std::memset(Shape(3), 0, kPointSetBytes);
  std::memset(Steps(5), 0, kStepSetBytes);
  Shape(3)[0] = CloudPoint{1000, -640, 28672};
  Steps(5)[0] = CloudStep{31, -20};
  Shape(3)[1] = CloudPoint{-32768, 32767, 5};
  Steps(5)[1] = CloudStep{1, -1};  // both wrap
  // The step set is chosen by the argument and the shape by activeCloud, so set 5 works on shape 3
  // here. Subtracting gives 1000 - 31 = 969 and -640 + 20 = -620, and the depth stays as it was.
  MorphStep(5);
  EXPECT_EQ(Shape(3)[0].x, 969);
  EXPECT_EQ(Shape(3)[0].y, -620);
  EXPECT_EQ(Shape(3)[0].z, 28672);
  EXPECT_EQ(Shape(3)[1].x, 32767);
  EXPECT_EQ(Shape(3)[1].y, -32768);
  EXPECT_EQ(Shape(3)[1].z, 5);
}

TEST_F(ParticleCloudTest, RotateCloudTurnsAboutTheViewAxisAndShiftsDepth) {
  waveTable[0] = 7;
  waveTable[64] = 2752;
  particleClouds.activeCloud = particleClouds.cloudShapes[0];
  for (int i = 0; i < kCloudPoints; ++i)
    Shape(0)[i] = CloudPoint{int16_t(i), int16_t(-3 * i), 28672};
  // 64 of 256 is a quarter turn, which takes (x, y) to (-y, x). The same number picks the depth
  // shift, waveTable[64].
  RotateCloud(64);
  for (int i = 0; i < kCloudPoints; ++i) {
    ASSERT_EQ(Projected()[i].x, 3 * i) << i;
    ASSERT_EQ(Projected()[i].y, i) << i;
    ASSERT_EQ(Projected()[i].z, 28672 + 2752) << i;
  }
  // The second call starts from the shape again, not from the turned set: point 5 is back at (5,
  // -15).
  RotateCloud(0);
  EXPECT_EQ(Projected()[5].x, 5);
  EXPECT_EQ(Projected()[5].y, -15);
  EXPECT_EQ(Projected()[5].z, 28679);
}

TEST_F(ParticleCloudTest, DotsLandAtTheirProjection) {
  // Every point not set below sits on the eye (divisor 0) and is left out.
  for (int i = 0; i < kCloudPoints; ++i) Projected()[i] = CloudPoint{0, 0, 32512};
  struct Case {
    CloudPoint p;
    bool drawn;
    int column, row;
  };
  // The divisor is d = 32512 - z, here 3840, so a coordinate is scaled by 256 / 3840 = 1 / 15
  // about the centre (160, 100). 1500 lands at 160 + 100 and -300 at 100 - 20. With d = 1, 200 *
  // 256 = 51200 is past 32767.
  const Case cases[] = {
      {{1500, -300, 28672}, true, 260, 80},  // d = 3840
      {{2325, 0, 28672}, true, 315, 100},    // sx = 315: columns 315..318
      {{2340, 0, 28672}, false, 0, 0},       // sx = 316
      {{0, -1515, 28672}, false, 0, 0},      // sy = -1
      {{0, 1425, 28672}, true, 160, 195},    // sy = 195: rows 195..198
      {{-2400, 0, 28672}, true, 0, 100},     // sx = 0
      {{200, 0, 32511}, false, 0, 0},        // d = 1: the quotient does not fit 16 bits
  };
  for (const Case& c : cases) {
    Projected()[0] = c.p;
    Projected()[1] = c.p;  // two dots on the same place add up
    FillPattern(frame());
    std::vector<uint8_t> before = Snapshot(frame());
    DrawCloud(frame());
    for (uint32_t i = 0; i < 65536; ++i) {
      int x = int(i % 320), y = int(i / 320);
      bool inDot =
          c.drawn && i < 64000 && x >= c.column && x < c.column + 4 && y >= c.row && y < c.row + 4;
      // Each dot adds 3 to its 4x4 pixels, so the two equal points add 6. The comparison runs over
      // the whole 65,536-byte block, which also shows writes past the image.
      ASSERT_EQ(Pixels(frame())[i], uint8_t(before[i] + (inDot ? 6 : 0)))
          << c.p.x << "," << c.p.y << " at " << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace zirv::graphics::test
