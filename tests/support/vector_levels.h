// The vector levels a fast form can be asked to run at, for tests that hold every level
// against the plain definition. A level above the processor's runs as the processor's.
#pragma once

#include <array>
#include <string>

#include "platform/pc.h"

namespace zirv::test {

// A build has the levels of its own kind: WebAssembly's one, or x86's three.
#if defined(__wasm__)
inline constexpr std::array<pc::VectorLevel, 2> kVectorLevels = {pc::VectorLevel::Portable,
                                                                 pc::VectorLevel::Simd128};
#else
inline constexpr std::array<pc::VectorLevel, 4> kVectorLevels = {
    pc::VectorLevel::Portable, pc::VectorLevel::Sse2, pc::VectorLevel::Avx2,
    pc::VectorLevel::Avx512};
#endif

inline std::string VectorLevelName(pc::VectorLevel level) {
  switch (level) {
    case pc::VectorLevel::Portable:
      return "portable";
    case pc::VectorLevel::Simd128:
      return "simd128";
    case pc::VectorLevel::Sse2:
      return "sse2";
    case pc::VectorLevel::Avx2:
      return "avx2";
    case pc::VectorLevel::Avx512:
      return "avx512";
  }
  return "unknown";
}

// Sets a level for the life of a scope and lifts the limit again at its end.
struct VectorLevelScope {
  explicit VectorLevelScope(pc::VectorLevel level) { pc::LimitVectorLevel(level); }
  ~VectorLevelScope() { pc::LimitVectorLevel(pc::VectorLevel::Avx512); }
  VectorLevelScope(const VectorLevelScope&) = delete;
  VectorLevelScope& operator=(const VectorLevelScope&) = delete;
};

}  // namespace zirv::test
