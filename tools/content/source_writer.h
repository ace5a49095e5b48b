// Writing generated data as a C++ source file of constant byte arrays, so that the build
// compiles it into a library like any other source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirv::content {

struct ByteArray {
  std::string name;            // e.g. "glyphBitmaps"
  std::string extent;          // the declared size expression, e.g. "27 * 18 * 29"
  std::vector<uint8_t> bytes;  // exactly as many as the extent says
};

// Writes `arrays` inside `nameSpace`, after an include of `header`. The file is only
// replaced when its content changes, so an unchanged generator run rebuilds nothing.
bool WriteByteArraySource(const std::string& path, const std::string& generator,
                          const std::string& header, const std::string& nameSpace,
                          const std::vector<ByteArray>& arrays);

// Replaces the file with `bytes` unless it already holds exactly them.
bool WriteFileIfChanged(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace zirv::content
