#include <cstdlib>
#include <cstring>

#include "platform/pc.h"

#if defined(ZIRV_X86_VECTORS)
#include <cpuid.h>
#endif

namespace zirv::pc {

namespace {

#if defined(ZIRV_X86_VECTORS)
// Asked of the processor here, when first needed, rather than through the compiler's
// feature checks: those bring a constructor that questions the processor at every start,
// which in a virtual machine costs more than a short run's own work.
struct Features {
  bool avx2 = false;
  bool avx512 = false;
};

Features AskProcessor() {
  Features f;
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  const bool osSaves = (ecx & (1u << 27)) != 0;  // OSXSAVE: the system keeps wide registers
  const bool avx = (ecx & (1u << 28)) != 0;
  if (!osSaves || !avx) return f;
  unsigned int xcr0Low = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  const bool ymmKept = (xcr0Low & 0x6u) == 0x6u;    // SSE and AVX state
  const bool zmmKept = (xcr0Low & 0xE6u) == 0xE6u;  // and the mask and upper ZMM state
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return f;
  f.avx2 = ymmKept && (ebx & (1u << 5)) != 0;
  const bool avx512f = (ebx & (1u << 16)) != 0;
  const bool avx512bw = (ebx & (1u << 30)) != 0;
  const bool avx512vl = (ebx & (1u << 31)) != 0;
  const bool avx512vbmi = (ecx & (1u << 1)) != 0;
  f.avx512 = zmmKept && avx512f && avx512bw && avx512vl && avx512vbmi;
  return f;
}
#endif

VectorLevel Detect() {
#if defined(ZIRV_X86_VECTORS)
  const Features f = AskProcessor();
  if (f.avx512) return VectorLevel::Avx512;
  if (f.avx2) return VectorLevel::Avx2;
  return VectorLevel::Sse2;
#elif defined(ZIRV_WASM_VECTORS)
  return VectorLevel::Simd128;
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
