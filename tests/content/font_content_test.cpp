// The glyph font: every letter's ink within its advance width and its rows, the values the
// text operations rely on, and the solid pixels the particle clouds are built from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/data/glyph_bitmaps.h"
#include "graphics/glyph_font.h"

namespace zirv::content::test {
namespace {

using graphics::glyphBitmaps;
constexpr int kWidth = 18, kHeight = 29, kBytes = kWidth * kHeight;

// The letters' advance widths, a..z.
constexpr int kLetterWidths[26] = {13, 13, 13, 13, 13, 10, 13, 13, 4,  8,  13, 4,  18,
                                   13, 13, 13, 13, 8,  13, 11, 13, 15, 18, 15, 15, 13};

struct Ink {
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
};

Ink InkOf(int glyph) {
  Ink ink;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (glyphBitmaps[glyph * kBytes + y * kWidth + x] == 0) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

TEST(GlyphFont, BlankGlyphAndValueRange) {
  for (int i = 0; i < kBytes; ++i) ASSERT_EQ(glyphBitmaps[i], 0) << "blank glyph byte " << i;
  for (int i = kBytes; i < 27 * kBytes; ++i) {
    const uint8_t v = glyphBitmaps[i];
    ASSERT_TRUE(v == 0 || (v >= 4 && v <= 15)) << "byte " << i << " is " << int(v);
  }
  // Every letter has a solid body and shaded edges.
  for (int g = 1; g <= 26; ++g) {
    int solid = 0, shades = 0;
    for (int i = 0; i < kBytes; ++i) {
      solid += glyphBitmaps[g * kBytes + i] == 15;
      shades += glyphBitmaps[g * kBytes + i] >= 4 && glyphBitmaps[g * kBytes + i] <= 14;
    }
    EXPECT_GT(solid, 40) << char('a' + g - 1);
    EXPECT_GE(shades, 4) << char('a' + g - 1);
  }
}

TEST(GlyphFont, InkIsExactlyAsWideAsTheAdvance) {
  for (int g = 1; g <= 26; ++g) {
    const char c = char('a' + g - 1);
    const Ink ink = InkOf(g);
    EXPECT_EQ(ink.left, 0) << c;
    EXPECT_EQ(ink.right + 1, kLetterWidths[g - 1]) << c;
    // The program's own table says the same.
    EXPECT_EQ(graphics::advanceWidthTable[size_t(c - 32)], kLetterWidths[g - 1]) << c;
  }
}

TEST(GlyphFont, BodiesAscendersAndDescenders) {
  const std::string ascenders = "bdfhkl", descenders = "gjpqy";
  for (int g = 1; g <= 26; ++g) {
    const char c = char('a' + g - 1);
    const Ink ink = InkOf(g);
    const bool up = ascenders.find(c) != std::string::npos;
    const bool down = descenders.find(c) != std::string::npos;
    if (up) {
      EXPECT_EQ(ink.top, 0) << c;
    } else if (c == 'i' || c == 'j' || c == 't') {
      // Dots and the short stem of t rise above the body but not to the top.
      EXPECT_GT(ink.top, 0) << c;
      EXPECT_LT(ink.top, 7) << c;
    } else {
      EXPECT_EQ(ink.top, 7) << c;
    }
    EXPECT_EQ(ink.bottom, down ? 28 : 21) << c;
    // The body's rows 7..21 carry ink in every letter; j's stem and the descender letters too.
    for (int y = 7; y <= 21; ++y) {
      bool any = false;
      for (int x = 0; x < kWidth; ++x) any = any || glyphBitmaps[g * kBytes + y * kWidth + x] != 0;
      EXPECT_TRUE(any || c == 'i' || c == 'j') << c << " row " << y;
    }
  }
}

// Text laid out as DrawText does it: each glyph copied where it is not 0 at the pen, the pen
// advancing by the character's advance plus the spacing, through the program's font template.
std::vector<uint8_t> DrawName(const std::string& text, int spacing) {
  graphics::InitFontTemplate();
  const graphics::FontTemplate& font = graphics::fontTemplate;
  std::vector<uint8_t> buffer(320 * 32, 0);
  int pen = 0;
  for (char c : text) {
    const uint8_t* glyph = font.glyphs + font.glyphOffsets[size_t(c - 32)];
    for (int y = 0; y < font.glyphHeight; ++y) {
      for (int x = 0; x < font.glyphWidth; ++x) {
        const uint8_t v = glyph[y * font.glyphWidth + x];
        if (v != 0 && pen + x < 320) buffer[size_t(y * 320 + pen + x)] = v;
      }
    }
    pen += spacing + font.advanceWidths[size_t(c - 32)];
  }
  return buffer;
}

int SolidPixels(const std::string& name) {
  int n = 0;
  for (uint8_t v : DrawName(name, 1)) n += v == 15;
  return n;
}

TEST(GlyphFont, LettersOfANameNeverTouch) {
  // With the show's spacing of 1 there is a clear column between neighbouring letters.
  const std::vector<uint8_t> b = DrawName("mwmw", 1);
  for (int column : {18, 37, 56}) {
    for (int y = 0; y < 29; ++y) EXPECT_EQ(b[size_t(y * 320 + column)], 0) << column;
  }
}

TEST(GlyphFont, CloudNamesGiveDenseClouds) {
  // The names the clouds are built from, drawn with the show's letter spacing; a cloud
  // takes 1,200 points from the solid pixels.
  struct Case {
    const char* name;
    int least;
  };
  // "orv" is the one name of three letters: its three boxes hold 540 body pixels in all, so a
  // legible bold face cannot make 400 of them solid.
  const Case names[] = {{"murvelot", 400}, {"bistra", 400},   {"quent", 400},   {"orv", 260},
                        {"tesk", 400},     {"lupane", 400},   {"sevrang", 400}, {"kalbit", 400},
                        {"remoluta", 400}, {"hanterom", 400}, {"gwibe", 400},   {"fulsk", 400}};
  for (const Case& c : names) {
    const int solid = SolidPixels(c.name);
    EXPECT_GE(solid, c.least) << c.name;
    EXPECT_LE(solid, 1200) << c.name;
  }
}

}  // namespace
}  // namespace zirv::content::test
