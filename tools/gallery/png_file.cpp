#include "png_file.h"

#include <vector>

#include "png_writer.h"

namespace zirv::gallery {

bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height,
              const uint8_t* dac) {
  // A 6-bit component c shows as (c * 255 + 31) / 63, so 63 is full white.
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
    const uint8_t* colour = dac + 3 * pixels[i];
    for (int c = 0; c < 3; ++c) rgb[i * 3 + size_t(c)] = uint8_t((colour[c] * 255 + 31) / 63);
  }
  return content::WriteRgbPng(path, rgb, width, height);
}

}  // namespace zirv::gallery
