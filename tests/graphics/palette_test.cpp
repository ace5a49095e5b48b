/*
 * Checks the palette functions by loading colours into the DAC and comparing what comes back with
 * values worked out by hand. Most tests write a known table, make one call and read all 256
 * colours again. The fade is also watched from outside, through a sink that records a colour from
 * each picture the monitor samples.
 */
#include "graphics/palette.h"

#include <vector>

#include "graphics/video_mode.h"
#include "graphics_test.h"
#include "platform/machine/sinks.h"

namespace zirv::graphics::test {
namespace {

using PaletteTest = GraphicsTest;

Palette ReadDac() {
  Palette p{};
  GetPaletteRange(p, 0, 255);
  return p;
}

Palette Ramp() {
  Palette p{};
  // Components stay within 0 to 63, the range of a 6-bit VGA DAC, so they can be read back
  // unchanged.
  for (int i = 0; i < 768; ++i) p[i] = uint8_t(i % 64);
  return p;
}

TEST_F(PaletteTest, RangesGoToTheirColoursOnly) {
  // Zeroing the DAC first means a colour written outside the two ranges shows up as non-zero.
  Palette zero{};
  SetPaletteRange(zero, 0, 255);
  Palette source = Ramp();
  SetPaletteRange(source, 7, 7);  // exactly one colour
  SetPaletteRange(source, 100, 102);
  Palette dac = ReadDac();
  for (int colour = 0; colour < 256; ++colour) {
    bool written = colour == 7 || (colour >= 100 && colour <= 102);
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(dac[colour * 3 + c], written ? source[colour * 3 + c] : 0) << colour;
    }
  }
  // Colours keep their own offsets in the table: 100 and 101 fill bytes 300 to 305. The DAC holds
  // 306 % 64 = 50 for the next byte, so a 0 there proves the read stopped.
  Palette part{};
  GetPaletteRange(part, 100, 101);
  EXPECT_EQ(part[300], source[300]);
  EXPECT_EQ(part[305], source[305]);
  EXPECT_EQ(part[306], 0);  // colour 102 was not read
}

TEST_F(PaletteTest, BlackPaletteClearsEveryColour) {
  SetPaletteRange(Ramp(), 0, 255);
  BlackPalette();
  EXPECT_EQ(ReadDac(), Palette{});
}

TEST_F(PaletteTest, SetPaletteScaledTruncates) {
  Palette p{};
  p[0] = 63;
  p[1] = 1;
  p[2] = 32;
  p[765] = 63;
  struct Case {
    uint8_t divisor, multiplier;
    uint8_t expected[4];  // components 0, 1, 2 and 765
  };
  const Case cases[] = {
      {32, 31, {61, 0, 31, 61}},
      {32, 0, {0, 0, 0, 0}},
      {16, 16, {63, 1, 32, 63}},
      {16, 15, {59, 0, 30, 59}},
  };
  for (const Case& c : cases) {
    SetPaletteScaled(p, c.divisor, c.multiplier);
    Palette dac = ReadDac();
    EXPECT_EQ(dac[0], c.expected[0]);
    EXPECT_EQ(dac[1], c.expected[1]);
    EXPECT_EQ(dac[2], c.expected[2]);
    EXPECT_EQ(dac[765], c.expected[3]);
  }
  Palette ramp = Ramp();
  SetPaletteScaled(ramp, 9, 9);
  EXPECT_EQ(ReadDac(), ramp);
}

TEST_F(PaletteTest, ZeroDivisorStopsWithTheDivisionError) {
  // Static, so the lambda can use it without a capture.
  static const Palette palette{};
  EXPECT_EQ(pc().Run([] { SetPaletteScaled(palette, 0, 1); }), 200);
  EXPECT_EQ(pc().Run([] { FadeToBlack(0); }), 200);
}

TEST_F(PaletteTest, WorkingCopiesAreGivenBack) {
  uint32_t before = pc::MemAvail();
  SetPaletteScaled(Ramp(), 2, 1);
  FadeToBlack(2);
  EXPECT_EQ(pc::MemAvail(), before);
}

// Keeps the DAC colour 7 of every picture the monitor samples.
struct Colour7Sink : platform::FrameSink {
  std::vector<uint8_t> red;
  void Frame(const platform::Picture& picture) override { red.push_back(picture.dac[21]); }
};

TEST_F(PaletteTest, FadeToBlackWritesOneStepPerRetrace) {
  SetMode13h();  // the monitor hands on pictures of the graphics mode
  Palette start{};
  start[21] = start[22] = start[23] = 42;
  SetPaletteRange(start, 0, 255);
  Colour7Sink sink;
  machine().AddFrameSink(&sink);
  // Step k, from 16 down to 0, shows 42 * k / 16 of the starting colour, truncated: k = 15 gives
  // 39, k = 1 gives 2.
  FadeToBlack(16);
  // Each write comes right after a retrace began, so the picture sampled at the next retrace
  // shows it: 17 retraces, the first still showing the colours from before.
  const std::vector<uint8_t> expected = {42, 42, 39, 36, 34, 31, 28, 26, 23,
                                         21, 18, 15, 13, 10, 7,  5,  2};
  EXPECT_EQ(sink.red, expected);
  Palette dac = ReadDac();
  EXPECT_EQ(dac[21], 0);
  EXPECT_EQ(dac[23], 0);
  // The final black is written after the 17th retrace, so one more is needed before a picture
  // shows it.
  WaitRetrace();
  EXPECT_EQ(sink.red.back(), 0);
}

}  // namespace
}  // namespace zirv::graphics::test
