/*
 * Pins the random generator and the effect tables to exact values. Both keep global state: the
 * generator tests reset it before drawing numbers, and the table test resets it at the end because
 * it leaves the wave table at zero.
 */
#include <gtest/gtest.h>

#include "graphics/effect_tables.h"
#include "graphics/graphics_state.h"
#include "graphics/random.h"

namespace zirv::graphics {
namespace {

TEST(RandomBelowTest, SequenceFromPowerOn) {
  ResetGraphicsState();
  const uint16_t expected[] = {0, 0, 25, 6, 8, 20, 9, 4, 11};
  for (uint16_t e : expected) EXPECT_EQ(RandomBelow(30), e);
  EXPECT_EQ(RandomBelow(0), 0);
  // The draws above have moved the generator on, and the points need the sequence from its start:
  // 0, 0 and 25 give -15 * 256 = -3840 twice, then 10 * 256 = 2560.
  ResetGraphicsState();
  // The first points of the glowing object: (RandomBelow(30) - 15) * 256 per coordinate.
  const int16_t points[3][3] = {{-3840, -3840, 2560}, {-2304, -1792, 1280}, {-1536, -2816, -1024}};
  for (const auto& point : points) {
    for (int16_t coordinate : point) EXPECT_EQ((int(RandomBelow(30)) - 15) * 256, coordinate);
  }
}

TEST(RandomBelowTest, StaysBelowTheBound) {
  ResetGraphicsState();
  for (int i = 0; i < 10000; ++i) {
    ASSERT_LT(RandomBelow(1), 1);
    ASSERT_LT(RandomBelow(65535), 65535);
    ASSERT_LT(RandomBelow(7), 7);
  }
}

TEST(TablesTest, StartUpAndRebuiltValues) {
  BuildTables();
  // The wave falls from its peak at entry 0 through the middle at 16 to its trough at 32, 512 to
  // either side of 2240.
  EXPECT_EQ(waveTable[0], 2752);
  EXPECT_EQ(waveTable[16], 2240);
  EXPECT_EQ(waveTable[32], 1728);
  EXPECT_EQ(curveA[0], 10);
  EXPECT_EQ(curveB[0], 16);
  EXPECT_EQ(curveC[0], 40);
  EXPECT_EQ(curveD[0], 80);
  EXPECT_EQ(curveC[64], 80);
  EXPECT_EQ(curveD[128], 0);
  for (int i = 0; i < 256; ++i) {
    ASSERT_GE(waveTable[i], 1728);
    ASSERT_LE(waveTable[i], 2752);
    ASSERT_LE(curveA[i], 20);
    ASSERT_GE(curveB[i], 4);
    ASSERT_LE(curveB[i], 16);
    ASSERT_LE(curveC[i], 80);
    ASSERT_LE(curveD[i], 80);
  }
  RebuildCurveTables();
  EXPECT_EQ(curveA[0], 40);
  EXPECT_EQ(curveB[0], 45);
  EXPECT_EQ(curveC[32], 102);
  EXPECT_EQ(curveD[64], 78);
  for (int i = 0; i < 128; ++i) {
    // The ring's curves repeat every 128 entries.
    ASSERT_EQ(curveA[i], curveA[i + 128]) << i;
    ASSERT_EQ(curveD[i], curveD[i + 128]) << i;
  }
  // Twelve halvings take even the largest wave value to 0.
  for (int n = 0; n < 12; ++n) HalveWaveTable();
  // Eleven halvings would still leave 1 of 2752.
  for (int16_t w : waveTable) ASSERT_EQ(w, 0);
  ResetGraphicsState();
}

}  // namespace
}  // namespace zirv::graphics
