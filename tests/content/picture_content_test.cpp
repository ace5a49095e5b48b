// The picture shown with the credits and its colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "intro/data/picture_data.h"

namespace zirv::content::test {
namespace {

using intro::pictureImage;
using intro::picturePalette;
constexpr int kWidth = 62, kHeight = 200;

TEST(Picture, UsesItsOwnColoursOnly) {
  std::set<uint8_t> used;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const uint8_t p = pictureImage[i];
    ASSERT_TRUE(p == 0 || (p >= 80 && p <= 239)) << "pixel " << i << " is " << int(p);
    if (p != 0) used.insert(p);
  }
  // Smooth shading: most of the 160 colours appear.
  EXPECT_GE(used.size(), 100u);
  for (int i = 0; i < 480; ++i) ASSERT_LE(picturePalette[i], 63) << "palette byte " << i;
}

TEST(Picture, ColoursRunFromDarkToBright) {
  // The palette holds ramps, so neighbouring colours are close and the whole range is used.
  int darkest = 3 * 63, brightest = 0;
  for (int c = 0; c < 160; ++c) {
    const int sum = picturePalette[3 * c] + picturePalette[3 * c + 1] + picturePalette[3 * c + 2];
    darkest = std::min(darkest, sum);
    brightest = std::max(brightest, sum);
  }
  EXPECT_LT(darkest, 20);
  EXPECT_GT(brightest, 150);
}

TEST(Picture, HasAShapeOfItsOwn) {
  // Not a rectangle: the rows differ in width, and the figure fills well under its box.
  int top = kHeight, bottom = -1, left = kWidth, right = -1, opaque = 0;
  std::set<int> widths;
  for (int y = 0; y < kHeight; ++y) {
    int rowLeft = kWidth, rowRight = -1;
    for (int x = 0; x < kWidth; ++x) {
      if (pictureImage[y * kWidth + x] == 0) continue;
      ++opaque;
      rowLeft = std::min(rowLeft, x);
      rowRight = std::max(rowRight, x);
    }
    if (rowRight < 0) continue;
    top = std::min(top, y);
    bottom = std::max(bottom, y);
    left = std::min(left, rowLeft);
    right = std::max(right, rowRight);
    widths.insert(rowRight - rowLeft + 1);
  }
  ASSERT_GT(opaque, 0);
  const int box = (bottom - top + 1) * (right - left + 1);
  EXPECT_LT(opaque, box * 3 / 4);
  EXPECT_GT(widths.size(), 10u);
  // It stands over most of the picture's height.
  EXPECT_GT(bottom - top, 150);
}

}  // namespace
}  // namespace zirv::content::test
