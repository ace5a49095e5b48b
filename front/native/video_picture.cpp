/*
 * Turns a screen of colour numbers and a DAC palette into the bytes of one encoder picture. The
 * constructor fixes the size and format and builds the black picture, whose length also sets that
 * of the output buffer. Make widens the palette to 8 bits, scales the numbers if needed, and
 * passes both to MakeRgb or MakeYuv, which overwrite the one buffer that Make returns.
 */
#include "front/native/video_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "front/native/frame_png.h"

namespace zirv::host {

namespace {

// Clamping comes before rounding, so the cast to a byte cannot wrap.
uint8_t Studio(double value, double low, double high) {
  return uint8_t(std::lround(std::clamp(value, low, high)));
}

}  // namespace

StudioYcc StudioYccOf(uint8_t r, uint8_t g, uint8_t b) {
  // BT.601 weights; luma spans 219 steps above 16, colour differences 224 steps around 128.
  const double luma = (0.299 * r + 0.587 * g + 0.114 * b) / 255.0;
  // The divisors are 2 x (1 - 0.114) and 2 x (1 - 0.299), which bring both differences into
  // -0.5..0.5. Pure blue has luma 0.114, so blue is 0.886 / 1.772 = 0.5 and cb is 240.
  const double blue = (b / 255.0 - luma) / 1.772;
  const double red = (r / 255.0 - luma) / 1.402;
  return {Studio(16.0 + 219.0 * luma, 16, 235), Studio(128.0 + 224.0 * blue, 16, 240),
          Studio(128.0 + 224.0 * red, 16, 240)};
}

VideoPicture::VideoPicture(int width, int height, PictureFormat format)
    : width_(width), height_(height), format_(format) {
  const size_t pixels = size_t(width) * size_t(height);
  if (format == PictureFormat::Rgb24) {
    black_.assign(pixels * 3, 0);
  } else {
    // Each colour plane holds a quarter of the pixels, so 640x400 takes 256,000 + 128,000 bytes.
    // Neutral colour is 128 and black luma 16, not 0.
    black_.assign(pixels + pixels / 2, 128);
    std::memset(black_.data(), 16, pixels);
  }
  out_.resize(black_.size());
  // Left empty at screen size, which tells Make to read the caller's pixels directly.
  if (width != kScreenWidth || height != kScreenHeight) scaled_.resize(pixels);
}

const uint8_t* VideoPicture::Make(const uint8_t* pixels, const uint8_t* dac) {
  uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) colours[i][c] = DacTo8Bit(dac[i * 3 + c]);
  }
  const uint8_t* indices = pixels;
  if (!scaled_.empty()) {
    ScaleNearest(pixels, width_, height_, scaled_.data());
    indices = scaled_.data();
  }
  if (format_ == PictureFormat::Rgb24) {
    MakeRgb(indices, colours);
  } else {
    MakeYuv(indices, colours);
  }
  return out_.data();
}

void VideoPicture::MakeRgb(const uint8_t* indices, const uint8_t (&colours)[256][3]) {
  uint8_t* out = out_.data();
  for (size_t i = 0; i < size_t(width_) * size_t(height_); ++i) {
    std::memcpy(out, colours[indices[i]], 3);
    out += 3;
  }
}

void VideoPicture::MakeYuv(const uint8_t* indices, const uint8_t (&colours)[256][3]) {
  StudioYcc table[256];
  // Converting the 256 colours once keeps floating-point work out of the pixel loops.
  for (int i = 0; i < 256; ++i) table[i] = StudioYccOf(colours[i][0], colours[i][1], colours[i][2]);
  const size_t w = size_t(width_);
  const size_t h = size_t(height_);
  uint8_t* luma = out_.data();
  for (size_t i = 0; i < w * h; ++i) luma[i] = table[indices[i]].y;
  uint8_t* cb = luma + w * h;
  uint8_t* cr = cb + (w / 2) * (h / 2);
  for (size_t y = 0; y < h / 2; ++y) {
    const uint8_t* top = indices + 2 * y * w;
    const uint8_t* bottom = top + w;
    for (size_t x = 0; x < w / 2; ++x) {
      const StudioYcc& a = table[top[2 * x]];
      const StudioYcc& b = table[top[2 * x + 1]];
      const StudioYcc& c = table[bottom[2 * x]];
      const StudioYcc& d = table[bottom[2 * x + 1]];
      // The block's own mean, rounded to nearest.
      cb[y * (w / 2) + x] = uint8_t((unsigned(a.cb) + b.cb + c.cb + d.cb + 2) / 4);
      cr[y * (w / 2) + x] = uint8_t((unsigned(a.cr) + b.cr + c.cr + d.cr + 2) / 4);
    }
  }
}

}  // namespace zirv::host
