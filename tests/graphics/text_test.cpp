/*
 * Checks text measuring and the plain, doubled, adding and dimmed ways of drawing, along with the
 * font template they build on. The drawing tests set up a TestFont with a given letter spacing and
 * mostly fill in just a few glyph bytes, so that single pixels show where the pen stood. The pen
 * moves by a character's advance width plus the spacing, and the measured widths follow the same
 * rule.
 */
#include "graphics/text.h"

#include <cstring>

#include "graphics/internal/text_steps.h"
#include "graphics_test.h"

namespace zirv::graphics::test {
namespace {

using TextTest = GraphicsTest;

TEST_F(TextTest, WidthSumsAdvancesAndSpacesBetween) {
  TestFont t(1);
  struct Case {
    const char* text;
    int16_t width;
  };
  // Spacing counts only between characters: "ab" is 13 + 1 + 13 = 27. The sum takes one spacing
  // off at the end, so an empty text gives 0 - 1 = -1 here and 2 with a spacing of -2.
  const Case cases[] = {
      {"ab", 27}, {" ", 11}, {"", -1}, {"m", 18}, {"A1", 15 + 1 + 8}, {"quorbelix", 104},
  };
  for (const Case& c : cases) EXPECT_EQ(TextWidth(c.text, t.font), c.width) << c.text;
  TestFont tight(-2);
  EXPECT_EQ(TextWidth("ab", tight.font), 24);
  EXPECT_EQ(TextWidth("", tight.font), 2);
}

TEST_F(TextTest, FontTemplateOffsetsAndFontLifetime) {
  InitFontTemplate();
  EXPECT_EQ(fontTemplate.glyphWidth, 18);
  EXPECT_EQ(fontTemplate.glyphHeight, 29);
  // The table is indexed by character code minus 32. A glyph box takes 18 * 29 = 522 bytes; box 0
  // is the blank one shared by the space and 'A', so 'a' starts at 522 and 'z' at 26 * 522 =
  // 13,572.
  EXPECT_EQ(fontTemplate.glyphOffsets['a' - 32], 522);
  EXPECT_EQ(fontTemplate.glyphOffsets['z' - 32], 13572);
  EXPECT_EQ(fontTemplate.glyphOffsets['A' - 32], 0);
  EXPECT_EQ(fontTemplate.glyphOffsets[' ' - 32], 0);
  EXPECT_EQ(fontTemplate.advanceWidths['w' - 32], 18);
  GlyphFont font;
  FontInit(fontTemplate, 1, font);
  EXPECT_EQ(font.letterSpacing, 1);
  EXPECT_EQ(font.glyphs, fontTemplate.glyphs);
  EXPECT_EQ(font.glyphOffsets, fontTemplate.glyphOffsets);
  FontDone(font);
  EXPECT_EQ(font.glyphs, nullptr);
  EXPECT_EQ(font.glyphWidth, 0);
  EXPECT_EQ(font.glyphHeight, 0);
}

TEST_F(TextTest, PenPositionsOfPlainAndDoubleText) {
  TestFont t(1);
  t.Byte('a', 0, 0) = 1;
  t.Byte('b', 0, 0) = 2;
  t.Byte('b', 17, 28) = 3;  // the last byte of the box
  FillPattern(frame());
  DrawText(frame(), 10, 5, "ab", t.font);
  EXPECT_EQ(At(frame(), 10, 5), 1);
  EXPECT_EQ(At(frame(), 24, 5), 2);
  EXPECT_EQ(At(frame(), 24 + 17, 5 + 28), 3);
  // Zero glyph bytes are transparent, so all but the three pixels set above must keep the
  // background.
  for (uint32_t i = 0; i < 65536; ++i) {
    if (i == 5 * 320 + 10 || i == 5 * 320 + 24 || i == 33 * 320 + 41) continue;
    ASSERT_EQ(Pixels(frame())[i], PatternAt(i)) << i;
  }

  ClearBuffer(frame(), 0);
  DrawTextDouble(frame(), 10, 5, "ab", t.font);
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      EXPECT_EQ(At(frame(), 10 + dx, 5 + dy), 1);
      // Doubling applies to the advance width but not to the spacing: 10 + 2 * 13 + 1 = 37.
      EXPECT_EQ(At(frame(), 37 + dx, 5 + dy), 2);
      EXPECT_EQ(At(frame(), 37 + 34 + dx, 5 + 56 + dy), 3);
    }
  }
  EXPECT_EQ(At(frame(), 12, 5), 0);
  EXPECT_EQ(At(frame(), 10, 7), 0);
}

TEST_F(TextTest, BlankCharactersAdvanceWithoutDrawing) {
  TestFont t(1);
  for (char c = 'a'; c <= 'z'; ++c) t.Byte(c, 0, 0) = 9;
  // Space, a capital and a digit show the blank glyph but move the pen by their widths.
  ClearBuffer(frame(), 0);
  DrawText(frame(), 0, 0, " A1b", t.font);
  DrawTextAdd(frame(), 0, 40, " A1b", t.font);
  // Advance plus spacing for the space, 'A' and '1': 11 + 1, 15 + 1 and 8 + 1, so 'b' starts at
  // column 37.
  int pen = 12 + 16 + 9;
  for (int y : {0, 40}) {
    for (int x = 0; x < 320; ++x) EXPECT_EQ(At(frame(), x, y), x == pen ? 9 : 0) << x << "," << y;
  }
}

TEST_F(TextTest, AddingAndDimmedVariants) {
  TestFont t(1);
  t.Byte('a', 0, 0) = 15;
  t.Byte('a', 1, 0) = 4;
  t.Byte('a', 2, 0) = 0;
  t.Byte('a', 3, 0) = 2;

  std::memset(Pixels(frame()), 100, 64000);
  DrawTextAdd(frame(), 0, 0, "a", t.font);
  EXPECT_EQ(At(frame(), 0, 0), 115);
  EXPECT_EQ(At(frame(), 1, 0), 104);
  EXPECT_EQ(At(frame(), 2, 0), 100);

  struct Case {
    uint8_t level;
    uint8_t expected[4];
  };
  // A glyph byte at or above the level replaces the pixel with the byte minus the level, and a
  // lower one leaves the background. At level 2 the bytes 15, 4, 0, 2 give 13, 2, untouched and 0.
  const Case cases[] = {
      {15, {0, 100, 100, 100}},  // only the solid body, lowered to 0
      {2, {13, 2, 100, 0}},
      {0, {15, 4, 0, 2}},  // every byte of the box, zeros included
  };
  for (const Case& c : cases) {
    std::memset(Pixels(frame()), 100, 64000);
    DrawTextDimmed(frame(), 0, 0, c.level, "a", t.font);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(At(frame(), x, 0), c.expected[x]) << int(c.level) << " " << x;
    EXPECT_EQ(At(frame(), 5, 3), c.level == 0 ? 0 : 100);
  }
}

TEST_F(TextTest, EmptyTextDrawsNothing) {
  TestFont t(1);
  // With every byte set, even a blank glyph drawn by mistake would show.
  for (int i = 0; i < kGlyphBytes * kGlyphCount; ++i) t.glyphs[i] = 5;
  FillPattern(frame());
  std::vector<uint8_t> before = Snapshot(frame());
  DrawText(frame(), 3, 3, "", t.font);
  DrawTextDouble(frame(), 3, 3, "", t.font);
  DrawTextAdd(frame(), 3, 3, "", t.font);
  DrawTextDimmed(frame(), 3, 3, 0, "", t.font);
  EXPECT_EQ(Snapshot(frame()), before);
}

}  // namespace
}  // namespace zirv::graphics::test
