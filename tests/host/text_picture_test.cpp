// The text screen as the window draws it: the project's font, the attribute's colours, the
// glyph rows shown twice in the 8x16 cells, and the VGA's blinking of the cursor and of
// characters with the blink bit.
#include "front/native/text_picture.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "front/native/text_font.h"

namespace zirv::host {
namespace {

TEST(TextFont, EveryPrintableCharacterHasAGlyphOfItsOwn) {
  const Glyph blank{};
  std::set<Glyph> seen;
  for (int c = 0x21; c <= 0x7E; ++c) {
    const Glyph& glyph = GlyphOf(uint8_t(c));
    EXPECT_NE(glyph, blank) << "no ink for '" << char(c) << "'";
    EXPECT_TRUE(seen.insert(glyph).second) << "'" << char(c) << "' looks like another";
  }
  EXPECT_EQ(GlyphOf(' '), blank);
  EXPECT_EQ(GlyphOf(0), blank);
  // The characters it has no glyph for all show the same box, unlike any printable one.
  for (int c : {0x01, 0x1F, 0x7F, 0x80, 0xB3, 0xDB, 0xFF}) {
    EXPECT_EQ(GlyphOf(uint8_t(c)), GlyphOf(0x01)) << c;
  }
  EXPECT_EQ(seen.count(GlyphOf(0x01)), 0u);
}

// An 80x25 screen with the colours of the text mode (6-bit), blank but for `cells`.
platform::TextScreen Screen() {
  platform::TextScreen screen;
  for (size_t i = 0; i < 80 * 25; ++i) {
    screen.cells[i * 2] = ' ';
    screen.cells[i * 2 + 1] = 0x07;
  }
  const uint8_t colours[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                  {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                  {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (size_t i = 0; i < 16; ++i) {
    for (size_t c = 0; c < 3; ++c) screen.colours[i * 3 + c] = colours[i][c];
  }
  return screen;
}

void Put(platform::TextScreen& screen, int column, int row, char character, uint8_t attribute) {
  screen.cells[size_t(row * 80 + column) * 2] = uint8_t(character);
  screen.cells[size_t(row * 80 + column) * 2 + 1] = attribute;
}

struct Drawn {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(640 * 400);
  uint32_t At(int x, int y) const { return pixels[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; }
};

Drawn Draw(const platform::TextScreen& screen, uint64_t frame) {
  Drawn d;
  DrawTextPicture(screen, frame, d.pixels.data());
  return d;
}

TEST(TextPicture, CellsShowTheGlyphTwiceInTheAttributesColours) {
  platform::TextScreen screen = Screen();
  Put(screen, 3, 2, 'A', 0x1E);  // yellow on blue
  screen.cursorColumn = 0;
  screen.cursorRow = 24;
  const Drawn d = Draw(screen, 0);
  const Glyph& glyph = GlyphOf('A');
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool ink = (glyph[size_t(y / 2)] & (0x80 >> x)) != 0;
      ASSERT_EQ(d.At(3 * 8 + x, 2 * 16 + y), ink ? 0xFFFF55u : 0x0000AAu) << x << "," << y;
    }
  }
  // Its neighbours are light grey on black, blank.
  EXPECT_EQ(d.At(2 * 8 + 4, 2 * 16 + 6), 0u);
  EXPECT_EQ(d.At(4 * 8 + 4, 2 * 16 + 6), 0u);
}

TEST(TextPicture, TheCursorAndTheBlinkingCharactersBlinkAsTheVgaBlinksThem) {
  platform::TextScreen screen = Screen();
  screen.cursorColumn = 5;
  screen.cursorRow = 1;
  Put(screen, 10, 1, 'B', 0x8F);  // white, blinking
  auto cursorShown = [](const Drawn& d) { return d.At(5 * 8 + 3, 16 + 13) == 0xAAAAAAu; };
  auto blinkShown = [](const Drawn& d) {
    size_t ink = 0;
    for (int y = 16; y < 32; ++y) {
      for (int x = 80; x < 88; ++x) ink += d.At(x, y) == 0xFFFFFFu;
    }
    return ink > 0;
  };
  // The cursor changes every 8 frames, a blinking character every 16.
  const struct {
    uint64_t frame;
    bool cursor, character;
  } moments[] = {{0, true, true},   {7, true, true},    {8, false, true}, {15, false, true},
                 {16, true, false}, {24, false, false}, {32, true, true}};
  for (const auto& m : moments) {
    const Drawn d = Draw(screen, m.frame);
    EXPECT_EQ(cursorShown(d), m.cursor) << "frame " << m.frame;
    EXPECT_EQ(blinkShown(d), m.character) << "frame " << m.frame;
    // Only scan lines 13 and 14 of the cell are the cursor.
    EXPECT_EQ(d.At(5 * 8 + 3, 16 + 12), 0u);
    EXPECT_EQ(d.At(5 * 8 + 3, 16 + 15), 0u);
  }
}

}  // namespace
}  // namespace zirv::host
