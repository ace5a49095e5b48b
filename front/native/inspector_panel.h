// The inspector panel of the live window: what one snapshot shows, laid out as a grid of text
// cells (a character with its colours), and drawn in the panel font into 32-bit pixels. Only
// the cells that changed since the last drawing are drawn again, so a panel that moves by a
// row or a meter costs a few cells, not the panel.
//
// From the top: the song (position, pattern, row, speed, tempo, tick) over the pattern's rows
// around the current one, which is marked; the channels as the engine holds them, with a
// level meter from the card's own output; the card (the wavetable card's voices and the map of
// its memory, or the Sound Blaster's DSP, DMA buffer halves and expanded-memory frame); the
// machine (scene, timer, interrupt lines and their vectors); the 256 colours of the DAC.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "front/core/inspector_snapshot.h"
#include "front/native/panel_font.h"
#include "front/native/sdl_layout.h"

namespace zirv::host {

struct PanelCell {
  uint8_t character = ' ';
  uint32_t ink = 0;    // 0xRRGGBB
  uint32_t paper = 0;  // 0xRRGGBB
  friend bool operator==(const PanelCell&, const PanelCell&) = default;
};

class InspectorPanel {
 public:
  static constexpr int kColumns = 76;
  static constexpr int kRows = 64;
  // The panel's size at scale 1.
  static constexpr int kWidth = kColumns * kCellWidth;
  static constexpr int kHeight = kRows * kCellHeight;
  // The pattern's rows shown, the current one in their middle, and the panel row it is on.
  static constexpr int kPatternRows = 15;
  static constexpr int kMarkedRow = 2 + kPatternRows / 2;
  static constexpr uint32_t kPaper = 0x101820;
  static constexpr uint32_t kMarkPaper = 0x2C4A6C;

  InspectorPanel();

  // Lays out what `snapshot` shows (null: nothing known yet).
  void Compose(const InspectorSnapshot* snapshot);

  // How a colour (0xRRGGBB) is written in the target's pixels.
  using PixelMap = uint32_t (*)(uint32_t rgb, void* context);
  // The parts of the panel a drawing changed, in its pixels: one rectangle for each run of
  // text rows with changes, as wide as their changed cells reach.
  struct Changed {
    static constexpr int kMost = 16;
    int count = 0;
    std::array<PictureRect, kMost> rects{};
  };
  // Draws the cells that changed since the last drawing (all of them with `all`) at `scale`
  // into `pixels`, the panel's top left, `pitch` bytes a row, and as far as `width` x
  // `height` pixels reach. Gives what it drew.
  Changed Draw(uint8_t* pixels, int pitch, int width, int height, int scale, PixelMap map,
               void* context, bool all);

  const PanelCell& cell(int column, int row) const { return cells_[Index(column, row)]; }
  // The characters of one row, for tests and screenshots' checks.
  std::string RowText(int row) const;

 private:
  static size_t Index(int column, int row) { return size_t(row) * kColumns + size_t(column); }
  void Clear();
  // Writes text from a cell on in the colours; gives the column after it.
  int Put(int column, int row, const std::string& text, uint32_t ink, uint32_t paper = kPaper);
  void Fill(int row, uint32_t paper);
  void Meter(int column, int row, int cells, uint32_t level, uint32_t fullScale);
  void DrawCell(uint8_t* pixels, int pitch, int width, int height, int scale, PixelMap map,
                void* context, int column, int row) const;

  void ComposeSong(const InspectorSnapshot& s);
  void ComposePattern(const InspectorSnapshot& s);
  void ComposeChannels(const InspectorSnapshot& s);
  void ComposeWavetable(const InspectorSnapshot& s, int row);
  void ComposeBlaster(const InspectorSnapshot& s, int row);
  void ComposeMachine(const InspectorSnapshot& s, int row);
  void ComposePalette(const InspectorSnapshot& s, int row);

  std::array<PanelCell, size_t(kColumns) * kRows> cells_{};
  std::array<PanelCell, size_t(kColumns) * kRows> drawn_{};
  bool drawnValid_ = false;
};

}  // namespace zirv::host
