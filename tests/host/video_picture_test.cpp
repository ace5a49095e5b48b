#include "front/native/video_picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "front/native/frame_png.h"

namespace zirv::host {
namespace {

TEST(StudioYcc, TheBt601ValuesOfTheCornersOfTheColourCube) {
  struct Case {
    uint8_t r, g, b;
    StudioYcc want;
  };
  const Case cases[] = {
      {0, 0, 0, {16, 128, 128}},        {255, 255, 255, {235, 128, 128}},
      {255, 0, 0, {81, 90, 240}},       {0, 255, 0, {145, 54, 34}},
      {0, 0, 255, {41, 240, 110}},      {255, 255, 0, {210, 16, 146}},
      {128, 128, 128, {126, 128, 128}}, {255, 128, 0, {146, 53, 193}},
  };
  for (const Case& c : cases) {
    StudioYcc got = StudioYccOf(c.r, c.g, c.b);
    SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
    EXPECT_EQ(int(got.y), int(c.want.y));
    EXPECT_EQ(int(got.cb), int(c.want.cb));
    EXPECT_EQ(int(got.cr), int(c.want.cr));
  }
}

// Colour numbers 0..3 as black, red, green and blue, the rest grey.
std::vector<uint8_t> FourColourDac() {
  std::vector<uint8_t> dac(768, 32);
  const uint8_t first[12] = {0, 0, 0, 63, 0, 0, 0, 63, 0, 0, 0, 63};
  std::copy(first, first + 12, dac.begin());
  return dac;
}

// A checkerboard of red and green VGA pixels, the hardest case for 4:2:0: at 640x400 every
// colour sample is still the one pixel's own colour, and every luma sample its own luma.
TEST(VideoPicture, AtDoubleSizeNoColourCrossesAVgaPixel) {
  std::vector<uint8_t> screen(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) screen[size_t(y) * 320 + size_t(x)] = uint8_t(1 + ((x + y) & 1));
  }
  std::vector<uint8_t> dac = FourColourDac();
  VideoPicture picture(640, 400, PictureFormat::Yuv420);
  ASSERT_EQ(picture.bytes(), size_t(640) * 400 * 3 / 2);
  const uint8_t* out = picture.Make(screen.data(), dac.data());
  const StudioYcc red = StudioYccOf(255, 0, 0), green = StudioYccOf(0, 255, 0);
  const uint8_t* cb = out + 640 * 400;
  const uint8_t* cr = cb + 320 * 200;
  size_t wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const StudioYcc& want = ((x + y) & 1) ? green : red;
      wrong += cb[y * 320 + x] != want.cb || cr[y * 320 + x] != want.cr;
      for (int d = 0; d < 4; ++d) {
        wrong += out[size_t(2 * y + d / 2) * 640 + size_t(2 * x + d % 2)] != want.y;
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// Scaled to square pixels a colour block can cover two VGA rows: it holds their mean.
TEST(VideoPicture, ScaledColourBlocksHoldTheMeanOfTheirPixels) {
  std::vector<uint8_t> screen(320 * 200);
  for (int y = 0; y < 200; ++y) std::fill_n(screen.begin() + y * 320, 320, uint8_t(y % 2 ? 3 : 0));
  std::vector<uint8_t> dac = FourColourDac();
  VideoPicture picture(320, 240, PictureFormat::Yuv420);
  const uint8_t* out = picture.Make(screen.data(), dac.data());
  const uint8_t* cb = out + 320 * 240;
  const StudioYcc black = StudioYccOf(0, 0, 0), blue = StudioYccOf(0, 0, 255);
  // Output rows 0, 1 both show VGA row 0 (black); rows 2, 3 show VGA rows 1 and 2.
  EXPECT_EQ(cb[0], black.cb);
  EXPECT_EQ(cb[160], (2 * blue.cb + 2 * black.cb + 2) / 4);
  EXPECT_EQ(out[320 * 2], blue.y);
  EXPECT_EQ(out[320 * 3], black.y);
}

TEST(VideoPicture, BlackAndRgbPictures) {
  VideoPicture yuv(640, 400, PictureFormat::Yuv420);
  const uint8_t* black = yuv.Black();
  EXPECT_EQ(black[0], 16);
  EXPECT_EQ(black[640 * 400 - 1], 16);
  EXPECT_EQ(black[640 * 400], 128);
  EXPECT_EQ(black[yuv.bytes() - 1], 128);

  std::vector<uint8_t> screen(320 * 200, 2);
  screen[319] = 3;
  std::vector<uint8_t> dac = FourColourDac();
  VideoPicture rgb(320, 200, PictureFormat::Rgb24);
  ASSERT_EQ(rgb.bytes(), size_t(320) * 200 * 3);
  EXPECT_EQ(rgb.Black()[rgb.bytes() - 1], 0);
  const uint8_t* out = rgb.Make(screen.data(), dac.data());
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0, 255, 0}));
  EXPECT_EQ(std::vector<uint8_t>(out + 319 * 3, out + 320 * 3), (std::vector<uint8_t>{0, 0, 255}));
}

}  // namespace
}  // namespace zirv::host
