/*
 * Works out where the 320x200 picture goes in an output and how large the window is at first.
 * PlacePicture repeats whole pixels when asked and possible, and otherwise fits the picture by its
 * shape. The results depend on the arguments alone.
 */
#include "front/native/sdl_layout.h"

#include <algorithm>
#include <cmath>

namespace zirv::host {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

PictureRect Centre(int width, int height, int w, int h) {
  PictureRect r;
  r.w = w;
  r.h = h;
  r.x = (width - w) / 2;
  r.y = (height - h) / 2;
  return r;
}

}  // namespace

PictureRect PlacePicture(int width, int height, bool aspect, bool integer) {
  if (width <= 0 || height <= 0) return PictureRect{};
  // Shown height per 320 columns: 240 rows for 4:3, 200 for square pixels.
  const int shownHeight = aspect ? 240 : kHeight;
  if (integer && width >= kWidth && height >= kHeight) {
    if (!aspect) {
      int n = std::min(width / kWidth, height / kHeight);
      return Centre(width, height, kWidth * n, kHeight * n);
    }
    int rows = height / kHeight;
    // At 1920x1080, 5 rows / 1.2 rounds to 4 columns, giving 1280x1000; the clamp keeps the
    // picture within the width.
    int columns = int(std::lround(double(rows) / 1.2));
    columns = std::clamp(columns, 1, width / kWidth);
    return Centre(width, height, kWidth * columns, kHeight * rows);
  }
  // The largest picture of the right shape that fits.
  long w = width;
  // Full width is tried first: 1920 wide needs 1440 rows at 4:3, so a height of 1080 brings it
  // down to 1440x1080.
  long h = w * shownHeight / kWidth;
  if (h > height) {
    h = height;
    w = h * kWidth / shownHeight;
  }
  return Centre(width, height, int(std::max(w, 1L)), int(std::max(h, 1L)));
}

void FirstWindowSize(int scale, bool aspect, int desktopWidth, int desktopHeight, int& width,
                     int& height) {
  const int stepHeight = aspect ? 240 : kHeight;
  int n = scale;
  if (n <= 0) {
    n = 1;
    if (desktopWidth > 0 && desktopHeight > 0) {
      // A 1920x1080 desktop allows 1632x918, so at 4:3 n stops at 3, because four steps need 960
      // rows.
      while (kWidth * (n + 1) <= desktopWidth * 85 / 100 &&
             stepHeight * (n + 1) <= desktopHeight * 85 / 100) {
        ++n;
      }
    } else {
      n = 3;
    }
  }
  width = kWidth * n;
  height = stepHeight * n;
}

}  // namespace zirv::host
