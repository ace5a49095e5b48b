/*
 * Turns the machine's text screen into a 640x400 picture, cell by cell, with both blinks taken
 * from the virtual frame count. Update compares the screen and the blink phase with those last
 * drawn and draws only on a difference. The phase and the drawing must divide the frame by the
 * same constants, or a blink would turn without a redraw.
 */
#include "front/native/text_picture.h"

#include "front/native/frame_png.h"
#include "front/native/text_font.h"

namespace zirv::host {

namespace {

// The VGA's blinking: the cursor changes every 8 frames, blinking characters every 16.
constexpr uint64_t kCursorFrames = 8;
constexpr uint64_t kBlinkFrames = 16;
// The underline cursor of the colour text modes: scan lines 13 and 14 of a 16-line cell.
constexpr int kCursorFirst = 13;
constexpr int kCursorLast = 14;
constexpr int kLinesPerCell = 16;

uint32_t Argb(const platform::TextScreen& screen, int colour) {
  const uint8_t* rgb = &screen.colours[size_t(colour) * 3];
  return 0xFF000000u | uint32_t(DacTo8Bit(rgb[0])) << 16 | uint32_t(DacTo8Bit(rgb[1])) << 8 |
         DacTo8Bit(rgb[2]);
}

// What decides the picture besides the screen: the phases of the two blinks.
uint64_t BlinkPhase(uint64_t frame) {
  // Bit 0 is the cursor's half and bit 1 the characters', so the phase is 0, 1, 2, 3 from frames
  // 0, 8, 16, 24 and 0 again from 32.
  return (frame / kCursorFrames) % 2 | ((frame / kBlinkFrames) % 2) << 1;
}

}  // namespace

void DrawTextPicture(const platform::TextScreen& screen, uint64_t frame, uint32_t* argb) {
  const int cellWidth = kTextPictureWidth / screen.columns;
  const int cellHeight = kTextPictureHeight / screen.rows;
  const bool cursorOn = (frame / kCursorFrames) % 2 == 0;
  const bool blinkOn = (frame / kBlinkFrames) % 2 == 0;
  // Cell sizes are rounded down, so pixels right of or below the last cell keep this black.
  for (size_t i = 0; i < size_t(kTextPictureWidth) * kTextPictureHeight; ++i) {
    argb[i] = 0xFF000000u;
  }
  for (int row = 0; row < screen.rows; ++row) {
    for (int column = 0; column < screen.columns; ++column) {
      const uint8_t attribute = screen.attribute(column, row);
      // Bit 7 is the blink flag, which leaves the background colours 0 to 7: attribute 9Eh is
      // colour 14 on colour 1, blinking.
      const uint32_t background = Argb(screen, (attribute >> 4) & 0x07);
      const uint32_t foreground = Argb(screen, attribute & 0x0F);
      const bool hidden = (attribute & 0x80) != 0 && !blinkOn;
      const Glyph& glyph = GlyphOf(screen.character(column, row));
      const bool cursorHere = cursorOn && column == screen.cursorColumn && row == screen.cursorRow;
      for (int y = 0; y < cellHeight; ++y) {
        const int line = y * kLinesPerCell / cellHeight;
        const uint8_t bits = hidden ? 0 : glyph[size_t(y * kGlyphRows / cellHeight)];
        const bool cursorLine = cursorHere && line >= kCursorFirst && line <= kCursorLast;
        uint32_t* out =
            argb + size_t(row * cellHeight + y) * kTextPictureWidth + size_t(column * cellWidth);
        for (int x = 0; x < cellWidth; ++x) {
          // The cursor shows even over a blinking character that is hidden just now.
          const bool ink = cursorLine || (bits & (0x80u >> (x * kGlyphWidth / cellWidth))) != 0;
          out[x] = ink ? foreground : background;
        }
      }
    }
  }
}

bool TextPicture::Update(platform::Machine& machine) {
  platform::TextScreen screen;
  if (!platform::ReadTextScreen(machine, screen)) return false;
  const uint64_t frame = platform::PictureIndexAt(machine.now());
  const uint64_t phase = BlinkPhase(frame);
  if (drawn_ && screen == screen_ && phase == phase_) return false;
  screen_ = screen;
  phase_ = phase;
  drawn_ = true;
  DrawTextPicture(screen_, frame, pixels_.data());
  return true;
}

}  // namespace zirv::host
