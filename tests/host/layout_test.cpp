#include <gtest/gtest.h>

#include "front/native/sdl_keys.h"
#include "front/native/sdl_layout.h"

namespace zirv::host {
namespace {

struct PlaceCase {
  int width, height;
  bool aspect, integer;
  PictureRect expected;
};

TEST(PlacePicture, FitsCentresAndKeepsTheShape) {
  const PlaceCase cases[] = {
      // 4:3 fills a 4:3 window exactly.
      {1280, 960, true, false, {0, 0, 1280, 960}},
      // Wide screen: bars left and right.
      {1920, 1080, true, false, {240, 0, 1440, 1080}},
      // Tall window: bars above and below.
      {800, 1200, true, false, {0, 300, 800, 600}},
      // Square pixels: 16:10.
      {1600, 1000, false, false, {0, 0, 1600, 1000}},
      {1920, 1080, false, false, {96, 0, 1728, 1080}},
      // Whole numbers, square pixels: the largest common factor that fits.
      {1920, 1080, false, true, {160, 40, 1600, 1000}},
      // Whole numbers at 4:3: five rows per line, four columns per pixel (1.25 for 1.2).
      {1920, 1080, true, true, {320, 40, 1280, 1000}},
      // 6 and 5 are exactly 1.2.
      {1600, 1200, true, true, {0, 0, 1600, 1200}},
      // Smaller than 1:1: fitted anyway rather than cut.
      {300, 180, true, true, {30, 0, 240, 180}},
  };
  for (const PlaceCase& c : cases) {
    PictureRect r = PlacePicture(c.width, c.height, c.aspect, c.integer);
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " aspect " << c.aspect
                                      << " integer " << c.integer);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
  }
}

TEST(PlacePicture, IntegerScalesAreWholeMultiplesOf320x200) {
  for (int width = 320; width <= 2600; width += 37) {
    for (int height = 200; height <= 1700; height += 29) {
      for (bool aspect : {false, true}) {
        PictureRect r = PlacePicture(width, height, aspect, true);
        ASSERT_EQ(r.w % 320, 0) << width << "x" << height;
        ASSERT_EQ(r.h % 200, 0) << width << "x" << height;
        ASSERT_LE(r.w, width);
        ASSERT_LE(r.h, height);
        ASSERT_GE(r.x, 0);
        ASSERT_GE(r.y, 0);
      }
    }
  }
}

TEST(FirstWindowSize, ScaleOrDesktop) {
  int w = 0, h = 0;
  FirstWindowSize(3, true, 1920, 1080, w, h);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 720);
  FirstWindowSize(2, false, 1920, 1080, w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 400);
  // The largest whole step within 85% of the desktop.
  FirstWindowSize(0, true, 1920, 1080, w, h);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 720);
  FirstWindowSize(0, false, 2560, 1600, w, h);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1200);
  // A desktop smaller than one step still gets a window.
  FirstWindowSize(0, true, 300, 200, w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

TEST(Set1ForScancode, MakeCodesOfThePcKeyboard) {
  struct Case {
    SDL_Scancode scancode;
    uint8_t code;
    bool extended;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01, false},  {SDL_SCANCODE_1, 0x02, false},
      {SDL_SCANCODE_0, 0x0B, false},       {SDL_SCANCODE_Q, 0x10, false},
      {SDL_SCANCODE_A, 0x1E, false},       {SDL_SCANCODE_Z, 0x2C, false},
      {SDL_SCANCODE_G, 0x22, false},       {SDL_SCANCODE_S, 0x1F, false},
      {SDL_SCANCODE_RETURN, 0x1C, false},  {SDL_SCANCODE_SPACE, 0x39, false},
      {SDL_SCANCODE_F1, 0x3B, false},      {SDL_SCANCODE_F10, 0x44, false},
      {SDL_SCANCODE_KP_ENTER, 0x1C, true}, {SDL_SCANCODE_UP, 0x48, true},
      {SDL_SCANCODE_RCTRL, 0x1D, true},    {SDL_SCANCODE_APPLICATION, 0x00, false},
  };
  for (const Case& c : cases) {
    platform::Key key = Set1ForScancode(c.scancode);
    EXPECT_EQ(key.code, c.code) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(key.extended, c.extended) << SDL_GetScancodeName(c.scancode);
  }
}

}  // namespace
}  // namespace zirv::host
