/*
 * Writes RGB pixels through libpng; indexed pictures are first enlarged and expanded to RGB, then
 * take the same path.
 */
#include "png_writer.h"

#include <png.h>

#include <cstdio>

namespace zirv::content {

bool WriteRgbPng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  // Checked before opening, so a buffer of the wrong size leaves an existing file untouched.
  if (rgb.size() != size_t(width) * size_t(height) * 3) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // With no error callbacks given, a libpng error in the calls below jumps back to this setjmp,
  // which then returns nonzero, so one branch cleans up after both failed creation and failed
  // writing.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(rgb.data() + size_t(y) * size_t(width) * 3));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
  return std::fclose(file) == 0;
}

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* palette, int scale) {
  const int w = width * scale, h = height * scale;
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Integer division repeats pixels: at scale 4, output columns 4..7 all read source column 1.
      const uint8_t* c = palette + 3 * pixels[(y / scale) * width + x / scale];
      for (int k = 0; k < 3; ++k) {
        // A 6-bit component c shows as (c * 255 + 31) / 63, so 63 is full white.
        rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(k)] = uint8_t((c[k] * 255 + 31) / 63);
      }
    }
  }
  return WriteRgbPng(path, rgb, w, h);
}

}  // namespace zirv::content
