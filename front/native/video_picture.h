// One picture of the video as the encoder takes it: the screen's colour numbers with the DAC
// colours, scaled nearest-neighbour, either as RGB (for the exact form, which the encoder keeps
// at 4:4:4) or as 4:2:0 YCbCr made here (for the shared form).
//
// The 4:2:0 picture is made here rather than by the encoder's converter because that filters
// the colour planes over several pixels, so each VGA pixel's colour would bleed into its
// neighbours. Here every 2x2 colour block is the mean of its own four pixels; at 640x400 each
// block is exactly one VGA pixel, so its colour is that pixel's, unmixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zirv::host {

// A colour in the studio-range BT.601 form that standard-definition video players assume:
// luma 16..235, colour differences 16..240 around 128.
struct StudioYcc {
  uint8_t y;
  uint8_t cb;
  uint8_t cr;
};
StudioYcc StudioYccOf(uint8_t r, uint8_t g, uint8_t b);

enum class PictureFormat {
  Rgb24,   // three bytes a pixel, red first
  Yuv420,  // the luma plane, then the Cb and Cr planes at half the width and height
};

class VideoPicture {
 public:
  // `width` and `height` at least the screen's 320x200; even for Yuv420.
  VideoPicture(int width, int height, PictureFormat format);

  int width() const { return width_; }
  int height() const { return height_; }
  PictureFormat format() const { return format_; }
  size_t bytes() const { return black_.size(); }

  // A black picture (for retraces that showed no 256-colour picture).
  const uint8_t* Black() const { return black_.data(); }
  // The 320x200 colour numbers shown with the 256 6-bit DAC colours; valid until the next call.
  const uint8_t* Make(const uint8_t* pixels, const uint8_t* dac);

 private:
  void MakeRgb(const uint8_t* indices, const uint8_t (&colours)[256][3]);
  void MakeYuv(const uint8_t* indices, const uint8_t (&colours)[256][3]);

  int width_;
  int height_;
  PictureFormat format_;
  std::vector<uint8_t> black_;
  std::vector<uint8_t> scaled_;  // the colour numbers at the picture's size
  std::vector<uint8_t> out_;
};

}  // namespace zirv::host
