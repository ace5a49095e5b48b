// The window inspector's pieces that are plain arithmetic: its font, where it goes beside the
// picture, what a snapshot lays out, and which parts of it a drawing touches.
#include "front/native/inspector_panel.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "front/core/inspector_text.h"
#include "front/native/panel_font.h"
#include "front/native/panel_layout.h"

namespace zirv::host {
namespace {

TEST(PanelFont, EveryPrintableCharacterHasAGlyphOfItsOwnWithinItsCell) {
  std::map<Glyph, char> seen;
  for (int c = 33; c < 127; ++c) {
    ASSERT_TRUE(PanelHasGlyph(uint8_t(c))) << char(c);
    const Glyph& g = PanelGlyphOf(uint8_t(c));
    bool lit = false;
    for (uint8_t row : g) {
      EXPECT_EQ(row & 0x01, 0) << "'" << char(c) << "' lights the column between cells";
      lit = lit || row != 0;
    }
    EXPECT_TRUE(lit) << char(c);
    const auto [at, added] = seen.emplace(g, char(c));
    EXPECT_TRUE(added) << "'" << char(c) << "' looks like '" << at->second << "'";
  }
  for (uint8_t row : PanelGlyphOf(' ')) EXPECT_EQ(row, 0);
  // Meter blocks side by side make one bar: the full one lights the whole cell's width.
  EXPECT_EQ(PanelGlyphOf(kMeterBlock + kCellWidth)[3], 0x3F);
  EXPECT_EQ(PanelGlyphOf(kMeterBlock + 1)[3], 0x20);
  EXPECT_FALSE(PanelHasGlyph(0x7F));
}

TEST(PanelLayout, BesideThePictureWhenItKeepsItsWidthAndOverItOtherwise) {
  const int w = InspectorPanel::kWidth;
  const int h = InspectorPanel::kHeight;
  const struct {
    int width, height;
    bool over;
    int scale;
  } cases[] = {
      {960, 720, false, 1},   // --scale 3
      {1280, 960, false, 1},  // --scale 4
      {640, 480, true, 1},    // --scale 2: too narrow
      {320, 240, true, 1},    // --scale 1
      {w + 320, 600, false, 1},
      {w + 319, 600, true, 1},
      {2 * (w + 320), 2 * h, false, 2},
      {2 * (w + 320), 2 * h - 1, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const PanelLayout l = PlaceWithPanel(c.width, c.height, true, false, true, w, h);
    EXPECT_EQ(l.over, c.over);
    EXPECT_EQ(l.scale, c.scale);
    // The panel is at the right edge, within the window.
    EXPECT_EQ(l.panel.x + l.panel.w, c.width);
    EXPECT_LE(l.panel.h, c.height);
    EXPECT_EQ(l.panel.y, 0);
    // The picture is 4:3 wherever it goes, and beside the panel it keeps out of its way.
    EXPECT_NEAR(double(l.picture.w) / double(l.picture.h), 4.0 / 3.0, 0.01);
    if (!c.over) {
      EXPECT_LE(l.picture.x + l.picture.w, l.panel.x);
      EXPECT_GE(l.picture.w, 320);
    }
  }
  // Hidden, the picture has the window as before.
  const PanelLayout none = PlaceWithPanel(960, 720, true, false, false, w, h);
  EXPECT_EQ(none.panel.w, 0);
  EXPECT_EQ(none.picture.w, 960);
  EXPECT_EQ(none.picture.h, 720);
}

TEST(InspectorText, NotesAndEffectsAreWrittenAsATrackerWritesThem) {
  const struct {
    uint8_t code;
    const char* name;
  } notes[] = {{0x20, "C-0"}, {0x30, "C-1"}, {0x3B, "B-1"}, {0x46, "F#2"},
               {0x6B, "B-4"}, {0xFF, "---"}, {0x2C, "---"}};
  for (const auto& n : notes) EXPECT_EQ(NoteName(n.code), n.name) << int(n.code);
  EXPECT_EQ(EffectText(0x0A, 0x06), "A06");
  EXPECT_EQ(EffectText(0xFF, 0x00), "...");
  EXPECT_EQ(EffectInWords(0x04, 0x47), "vibrato 47");
  EXPECT_EQ(EffectInWords(0x00, 0x37), "arpeggio 3 7");
  EXPECT_EQ(EffectInWords(0x0E, 0xC3), "note cut 3");
  EXPECT_EQ(EffectInWords(0x0F, 0x06), "speed 6");
  EXPECT_EQ(EffectInWords(0x0F, 0x7D), "tempo 125");
  EXPECT_EQ(EffectInWords(0xFF, 0x00), "");
  const uint8_t cell[5] = {0x30, 0x01, 0xFF, 0x0C, 0x20};
  EXPECT_EQ(CellText(cell), "C-101C20");
  const uint8_t empty[5] = {0xFF, 0x00, 0xFF, 0xFF, 0x00};
  EXPECT_EQ(CellText(empty), "---.....");
}

// A song at row `row` of pattern 3, four channels, a note on every fourth row of channel 1.
InspectorSnapshot SongAt(int row) {
  InspectorSnapshot s;
  s.hasPlayer = true;
  player::PlayerSnapshot& p = s.player;
  p.tick = 100;
  p.playing = 1;
  p.orderPos = 2;
  p.songLength = 9;
  p.pattern = 3;
  p.patternRow = uint8_t(row);
  p.speed = 6;
  p.tempo = 125;
  p.channelCount = 4;
  p.cellsPattern = 3;
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < 4; ++c) {
      uint8_t* cell = p.cells.data() + (r * 4 + c) * 5;
      const bool note = c == 0 && r % 4 == 0;
      cell[0] = note ? 0x30 : 0xFF;
      cell[1] = note ? 1 : 0;
      cell[2] = 0xFF;
      cell[3] = note ? 0x0A : 0xFF;
      cell[4] = note ? 0x06 : 0x00;
    }
  }
  p.channels[0] = {428, 64, 1, 0, 0, 7, 0x40, 0x04, 0x47};
  return s;
}

TEST(InspectorPanel, MarksTheCurrentRowAmongItsNeighbours) {
  InspectorPanel panel;
  const InspectorSnapshot s = SongAt(12);
  panel.Compose(&s);
  EXPECT_NE(panel.RowText(0).find("pos 02/09  pattern 03  row 12"), std::string::npos)
      << panel.RowText(0);
  EXPECT_EQ(panel.RowText(InspectorPanel::kMarkedRow).substr(0, 11), "12 C-101A06");
  EXPECT_EQ(panel.cell(40, InspectorPanel::kMarkedRow).paper, InspectorPanel::kMarkPaper);
  EXPECT_EQ(panel.RowText(InspectorPanel::kMarkedRow - 1).substr(0, 2), "11");
  EXPECT_EQ(panel.RowText(InspectorPanel::kMarkedRow + 7).substr(0, 2), "19");
  // The channel as the engine holds it, its effect in words.
  bool found = false;
  for (int r = 0; r < InspectorPanel::kRows; ++r) {
    const std::string text = panel.RowText(r);
    found = found || (text.find("1 C-2    428") != std::string::npos &&
                      text.find("vibrato 47") != std::string::npos);
  }
  EXPECT_TRUE(found);

  // At the top of the pattern nothing is shown above the marked row.
  const InspectorSnapshot first = SongAt(0);
  panel.Compose(&first);
  EXPECT_EQ(panel.RowText(InspectorPanel::kMarkedRow).substr(0, 2), "00");
  EXPECT_EQ(panel.RowText(InspectorPanel::kMarkedRow - 1), "");
}

uint32_t Opaque(uint32_t rgb, void*) { return 0xFF000000u | rgb; }

TEST(InspectorPanel, DrawsOnlyWhatChanged) {
  InspectorPanel panel;
  std::vector<uint32_t> pixels(size_t(InspectorPanel::kWidth) * InspectorPanel::kHeight, 0);
  auto draw = [&](bool all) {
    return panel.Draw(reinterpret_cast<uint8_t*>(pixels.data()), InspectorPanel::kWidth * 4,
                      InspectorPanel::kWidth, InspectorPanel::kHeight, 1, Opaque, nullptr, all);
  };
  InspectorSnapshot s = SongAt(12);
  panel.Compose(&s);
  const InspectorPanel::Changed whole = draw(false);
  ASSERT_GE(whole.count, 1);
  EXPECT_EQ(whole.rects[0].y, 0);
  EXPECT_EQ(draw(false).count, 0) << "nothing changed";
  // A channel's volume: its row, and there only the cells that changed.
  s.player.channels[0].volume = 12;
  panel.Compose(&s);
  const InspectorPanel::Changed one = draw(false);
  ASSERT_EQ(one.count, 1);
  EXPECT_EQ(one.rects[0].h, kCellHeight);
  EXPECT_LT(one.rects[0].w, 4 * kCellWidth);
  // The cells a drawing leaves hold their colours: the paper below a blank cell.
  EXPECT_EQ(pixels[size_t(kCellHeight - 1) * InspectorPanel::kWidth + 1],
            Opaque(InspectorPanel::kPaper, nullptr));
  // Everything, when asked (a new frame buffer).
  EXPECT_GE(draw(true).count, 1);
}

}  // namespace
}  // namespace zirv::host
