// Writing preview pictures as 8-bit RGB PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirv::content {

// rgb: width x height pixels, three bytes each (0..255), row after row.
// Gives false when the file cannot be written.
bool WriteRgbPng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);

// An image of colour numbers through a palette of 6-bit triples, each pixel enlarged to a
// scale x scale block.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* palette, int scale);

}  // namespace zirv::content
