// The text screen as the monitor shows it, for the window: 640x400 pixels, 8x16 cells in the
// 80-column modes (16x16 in the 40-column ones), each glyph row shown twice, every cell in its
// attribute's colours; characters with the blink bit and the cursor blink as the VGA blinks
// them, by the frame count of virtual time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/face.h"

namespace zirv::host {

constexpr int kTextPictureWidth = 640;
constexpr int kTextPictureHeight = 400;

// Draws `screen` into `argb` (kTextPictureWidth x kTextPictureHeight, 0xAARRGGBB) at virtual
// frame `frame` (which decides the blinking).
void DrawTextPicture(const platform::TextScreen& screen, uint64_t frame, uint32_t* argb);

// The machine's text screen drawn, kept until it changes.
class TextPicture {
 public:
  TextPicture() : pixels_(size_t(kTextPictureWidth) * kTextPictureHeight, 0xFF000000u) {}
  // Reads the screen; true when what it shows changed (and was drawn again) since the last
  // time, or since Invalidate. False, and nothing drawn, while the display shows graphics.
  bool Update(platform::Machine& machine);
  // The next Update draws whatever the screen holds.
  void Invalidate() { drawn_ = false; }
  const uint32_t* pixels() const { return pixels_.data(); }

 private:
  std::vector<uint32_t> pixels_;
  platform::TextScreen screen_;
  uint64_t phase_ = 0;
  bool drawn_ = false;
};

}  // namespace zirv::host
