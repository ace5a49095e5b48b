// zirv-font-generator OUT.cpp PREVIEW_DIR: draws the 27 glyphs of the show's font with the
// letter design's round pen, checks their metrics, writes them as the glyphBitmaps source and
// leaves a specimen of every letter and every text of the show at four times the size.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "letter_design.h"
#include "png_writer.h"
#include "source_writer.h"

namespace zirv::content {
namespace {

constexpr int kGlyphBytes = kGlyphWidth * kGlyphHeight;
// Coverage below this is background; at or above kSolid it is the stroke's body.
constexpr double kFaint = 0.10;
constexpr double kSolid = 0.86;

uint8_t ValueForCoverage(double c) {
  if (c < kFaint) return 0;
  if (c >= kSolid) return 15;
  const long shade = std::lround(4 + 10 * (c - kFaint) / (kSolid - kFaint));
  return uint8_t(std::min(14L, std::max(4L, shade)));
}

std::vector<uint8_t> DrawGlyph(char letter) {
  const std::vector<double> coverage =
      PenCoverage(LetterStrokes(letter), kGlyphWidth, kGlyphHeight, 16);
  std::vector<uint8_t> glyph(kGlyphBytes);
  for (int i = 0; i < kGlyphBytes; ++i) glyph[size_t(i)] = ValueForCoverage(coverage[size_t(i)]);
  return glyph;
}

// The rows of ink a letter must have: body letters fill rows 7..21, ascenders start at row 0
// (t a little lower, as is usual), descenders reach row 28, the dots of i and j sit above.
struct RowSpan {
  int top, bottom;
};
RowSpan ExpectedRows(char c) {
  const std::string ascenders = "bdfhkl", descenders = "gjpqy";
  int top = kBodyTop, bottom = kBodyBottom;
  if (ascenders.find(c) != std::string::npos) top = kAscenderTop;
  if (c == 't') top = 2;
  if (c == 'i' || c == 'j') top = 1;
  if (descenders.find(c) != std::string::npos) bottom = kDescenderBottom;
  return {top, bottom};
}

bool CheckGlyph(char c, const std::vector<uint8_t>& g) {
  int left = kGlyphWidth, right = -1, top = kGlyphHeight, bottom = -1;
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      const uint8_t v = g[size_t(y * kGlyphWidth + x)];
      if (v == 0) continue;
      if (v < 4 || v > 15) return false;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const int width = kAdvanceWidths[size_t(c - 32)];
  const RowSpan rows = ExpectedRows(c);
  if (left != 0 || right != width - 1 || top != rows.top || bottom != rows.bottom) {
    std::fprintf(stderr, "letter %c: ink columns %d..%d (want 0..%d), rows %d..%d (want %d..%d)\n",
                 c, left, right, width - 1, top, bottom, rows.top, rows.bottom);
    return false;
  }
  return true;
}

// Text laid out as the show's DrawText does it with letter spacing 1: each glyph copied where
// it is not 0, the pen advancing by the advance width plus the spacing.
void DrawText(std::vector<uint8_t>& canvas, int canvasWidth, int x, int y, const std::string& text,
              const std::vector<uint8_t>& glyphs, int scale) {
  int pen = x;
  for (char c : text) {
    const size_t glyph = (c >= 'a' && c <= 'z') ? size_t(c - 'a' + 1) : 0;
    for (int j = 0; j < kGlyphHeight; ++j) {
      for (int i = 0; i < kGlyphWidth; ++i) {
        const uint8_t v = glyphs[glyph * kGlyphBytes + size_t(j * kGlyphWidth + i)];
        if (v == 0) continue;
        for (int dy = 0; dy < scale; ++dy) {
          for (int dx = 0; dx < scale; ++dx) {
            canvas[size_t((y + j * scale + dy) * canvasWidth + pen + i * scale + dx)] = v;
          }
        }
      }
    }
    pen += 1 + scale * kAdvanceWidths[size_t(c - 32)];
  }
}

int SolidPixels(const std::string& text, const std::vector<uint8_t>& glyphs) {
  const int width = 320, height = 32;
  std::vector<uint8_t> buffer(size_t(width * height), 0);
  DrawText(buffer, width, 0, 0, text, glyphs, 1);
  int n = 0;
  for (uint8_t v : buffer) n += v == 15;
  return n;
}

bool WriteSpecimen(const std::string& path, const std::vector<uint8_t>& glyphs) {
  constexpr int kWidth = 330, kHeight = 470;
  constexpr uint8_t kCell = 16, kBackground = 0;
  std::vector<uint8_t> canvas(size_t(kWidth * kHeight), kBackground);
  // Every glyph in its box; the part of the box inside the advance width is lighter.
  for (int g = 0; g < kGlyphCount; ++g) {
    const int bx = 4 + (g % 14) * 23, by = 4 + (g / 14) * 34;
    const int advance = g == 0 ? kAdvanceWidths[0] : kAdvanceWidths[size_t('a' + g - 1 - 32)];
    for (int j = 0; j < kGlyphHeight; ++j) {
      for (int i = 0; i < kGlyphWidth; ++i) {
        const uint8_t v = glyphs[size_t(g) * kGlyphBytes + size_t(j * kGlyphWidth + i)];
        const bool body = j >= kBodyTop && j <= kBodyBottom;
        canvas[size_t((by + j) * kWidth + bx + i)] =
            v != 0 ? v : uint8_t(i < advance ? (body ? kCell + 1 : kCell) : kBackground + 2);
      }
    }
  }
  const char* shown[] = {"quorbelix", "tivmar",     "plov",     "murvelot", "bistra",
                         "quent",     "orv",        "tesk",     "lupane",   "sevrang",
                         "kalbit",    "dremolutak", "hanterom", "gwibe",    "fulsk"};
  int y = 80;
  DrawText(canvas, kWidth, 4, y, "z  rv", glyphs, 2);
  y += 64;
  for (size_t k = 0; k < std::size(shown); ++k) {
    DrawText(canvas, kWidth, 4 + int(k % 2) * 165, y, shown[k], glyphs, 1);
    if (k % 2 == 1) y += 32;
  }
  uint8_t palette[256 * 3] = {};
  auto set = [&](int i, int r, int g, int b) {
    palette[i * 3] = uint8_t(r);
    palette[i * 3 + 1] = uint8_t(g);
    palette[i * 3 + 2] = uint8_t(b);
  };
  set(0, 2, 3, 8);
  set(2, 5, 3, 3);
  for (int v = 4; v <= 15; ++v) set(v, 8 + (v - 4) * 5, 8 + (v - 4) * 5, 10 + (v - 4) * 48 / 11);
  set(15, 63, 63, 56);
  set(kCell, 7, 8, 16);
  set(kCell + 1, 9, 11, 21);
  return WriteIndexedPng(path, canvas.data(), kWidth, kHeight, palette, 4);
}

}  // namespace
}  // namespace zirv::content

int main(int argc, char** argv) {
  using namespace zirv::content;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUT.cpp PREVIEW_DIR\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> glyphs(size_t(kGlyphCount) * kGlyphBytes, 0);
  bool good = true;
  for (char c = 'a'; c <= 'z'; ++c) {
    const std::vector<uint8_t> g = DrawGlyph(c);
    good = CheckGlyph(c, g) && good;
    std::copy(g.begin(), g.end(), glyphs.begin() + (c - 'a' + 1) * kGlyphBytes);
  }
  if (!good) return 1;
  const std::string previews = argv[2];
  // The names the particle clouds are built from, and how many solid pixels each gives.
  const char* cloudNames[] = {"murvelot", "bistra", "quent",    "orv",      "tesk",  "lupane",
                              "sevrang",  "kalbit", "remoluta", "hanterom", "gwibe", "fulsk"};
  std::string report = "solid (value 15) pixels of the cloud names:\n";
  for (const char* name : cloudNames) {
    report += "  " + std::string(name) + " " + std::to_string(SolidPixels(name, glyphs)) + "\n";
  }
  report += "solid pixels per letter:\n";
  for (char c = 'a'; c <= 'z'; ++c) {
    report += "  " + std::string(1, c) + " " +
              std::to_string(SolidPixels(std::string(1, c), glyphs)) + "\n";
  }
  if (!WriteFileIfChanged(previews + "/font_report.txt",
                          std::vector<uint8_t>(report.begin(), report.end())) ||
      !WriteSpecimen(previews + "/font_specimen.png", glyphs)) {
    std::fprintf(stderr, "cannot write the font previews into %s\n", previews.c_str());
    return 1;
  }
  if (!WriteByteArraySource(argv[1], "tools/content/font_generator",
                            "graphics/data/glyph_bitmaps.h", "zirv::graphics",
                            {{"glyphBitmaps", "27 * 18 * 29", glyphs}})) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
