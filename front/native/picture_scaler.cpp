#include "front/native/picture_scaler.h"

#include <cstring>

namespace zirv::host {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// One picture row widened: every picture pixel repeated over the screen columns it covers.
template <int kRepeat>
void WidenRowBy(const uint8_t* in, const uint32_t* colours, uint32_t* out) {
  for (int x = 0; x < kWidth; ++x) {
    const uint32_t c = colours[in[x]];
    for (int k = 0; k < kRepeat; ++k) out[k] = c;
    out += kRepeat;
  }
}

void WidenRow(const uint8_t* in, const uint32_t* colours, const uint16_t* runs, int repeat,
              uint32_t* out) {
  // The usual cases, whole-number widenings, with the count known to the compiler.
  switch (repeat) {
    case 1:
      return WidenRowBy<1>(in, colours, out);
    case 2:
      return WidenRowBy<2>(in, colours, out);
    case 3:
      return WidenRowBy<3>(in, colours, out);
    case 4:
      return WidenRowBy<4>(in, colours, out);
    case 5:
      return WidenRowBy<5>(in, colours, out);
    case 6:
      return WidenRowBy<6>(in, colours, out);
    default:
      break;
  }
  for (int x = 0; x < kWidth; ++x) {
    const uint32_t c = colours[in[x]];
    for (int k = 0; k < runs[x]; ++k) *out++ = c;
  }
}

}  // namespace

void PictureScaler::SetSize(int w, int h) {
  width_ = w > 0 ? w : 0;
  height_ = h > 0 ? h : 0;
  row_.assign(size_t(width_), 0);
  columnRun_.fill(0);
  for (int x = 0; x < width_; ++x) ++columnRun_[size_t(int64_t(x) * kWidth / width_)];
}

void PictureScaler::Scale(const uint8_t* pixels, const uint32_t* colours, uint8_t* target,
                          int pitch) {
  const int repeat = width_ % kWidth == 0 ? width_ / kWidth : 0;
  const size_t rowBytes = size_t(width_) * 4u;
  // Each picture row is widened once, into a row that stays in the cache, and copied from
  // there to every screen row that shows it. (Streaming stores past the cache were tried
  // for the copies: slower here.)
  int widened = -1;
  for (int y = 0; y < height_; ++y) {
    const int sourceRow = int(int64_t(y) * kHeight / height_);
    if (sourceRow != widened) {
      WidenRow(pixels + size_t(sourceRow) * kWidth, colours, columnRun_.data(), repeat,
               row_.data());
      widened = sourceRow;
    }
    std::memcpy(target + size_t(y) * size_t(pitch), row_.data(), rowBytes);
  }
}

}  // namespace zirv::host
