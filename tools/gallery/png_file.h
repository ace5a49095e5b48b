// Writing an image of colour numbers with its 6-bit palette as an 8-bit RGB PNG file.
#pragma once

#include <cstdint>
#include <string>

namespace zirv::gallery {

// pixels: width x height colour numbers, row after row; dac: 256 triples, 0..63 each.
// Gives false when the file cannot be written.
bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height,
              const uint8_t* dac);

}  // namespace zirv::gallery
