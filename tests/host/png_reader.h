// Reads back an indexed PNG in the tests: colour type, palette and colour numbers.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zirv::test {

// The result of one read: ok stays false when the file cannot be opened or libpng reports an
// error, so check it before the other fields.
struct IndexedPng {
  bool ok = false;
  bool palette = false;
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  std::vector<uint8_t> rgb;     // 256 x 3, 8-bit
  std::vector<uint8_t> pixels;  // width x height colour numbers
};

inline IndexedPng ReadIndexedPng(const std::string& path) {
  IndexedPng out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so this has to be set before the reading calls
  // below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    out.ok = false;
    return out;
  }
  png_init_io(png, f);
  // No transform is asked for, so the rows keep colour numbers instead of expanded RGB.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.width = int(png_get_image_width(png, info));
  out.height = int(png_get_image_height(png, info));
  out.bitDepth = png_get_bit_depth(png, info);
  out.palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  png_colorp colours = nullptr;
  int count = 0;
  // Three bytes per palette entry: 16 colours give 48 bytes, and without a palette rgb stays
  // empty.
  if (png_get_PLTE(png, info, &colours, &count)) {
    for (int i = 0; i < count; ++i) {
      out.rgb.push_back(colours[i].red);
      out.rgb.push_back(colours[i].green);
      out.rgb.push_back(colours[i].blue);
    }
  }
  // The rows belong to png, so they are copied before it is destroyed.
  png_bytepp rows = png_get_rows(png, info);
  for (int y = 0; y < out.height; ++y) {
    out.pixels.insert(out.pixels.end(), rows[y], rows[y] + out.width);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  out.ok = true;
  return out;
}

}  // namespace zirv::test
