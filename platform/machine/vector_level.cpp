#include <cstdlib>
#include <cstring>

#include "platform/pc.h"

namespace zirv::pc {

namespace {

VectorLevel Detect() {
#if defined(ZIRV_X86_VECTORS)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi")) {
    return VectorLevel::Avx512;
  }
  if (__builtin_cpu_supports("avx2")) return VectorLevel::Avx2;
  return VectorLevel::Sse2;
#else
  return VectorLevel::Portable;
#endif
}

VectorLevel FromEnvironment() {
  const char* value = std::getenv("ZIRV_VECTORS");
  if (!value) return VectorLevel::Avx512;
  if (std::strcmp(value, "portable") == 0) return VectorLevel::Portable;
  if (std::strcmp(value, "sse2") == 0) return VectorLevel::Sse2;
  if (std::strcmp(value, "avx2") == 0) return VectorLevel::Avx2;
  return VectorLevel::Avx512;
}

VectorLevel Lower(VectorLevel a, VectorLevel b) { return a < b ? a : b; }

struct Levels {
  VectorLevel processor = Detect();
  VectorLevel current = Lower(processor, FromEnvironment());
};

Levels& TheLevels() {
  static Levels levels;
  return levels;
}

}  // namespace

VectorLevel HostVectorLevel() { return TheLevels().current; }

VectorLevel ProcessorVectorLevel() { return TheLevels().processor; }

void LimitVectorLevel(VectorLevel limit) {
  Levels& levels = TheLevels();
  levels.current = Lower(levels.processor, limit);
}

}  // namespace zirv::pc
