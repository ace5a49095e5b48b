#include <gtest/gtest.h>

#include "platform/pc.h"

namespace zirv::pc {
namespace {

// The level read from the processor's own feature words against the compiler's feature
// checks, which ask the same questions their own way: a wrong bit would pick vector forms
// this processor cannot run, or leave its fastest unused.
TEST(VectorLevel, TheProcessorsLevelIsWhatItsFeaturesAllow) {
#if defined(ZIRV_X86_VECTORS)
  __builtin_cpu_init();
  VectorLevel expected = VectorLevel::Sse2;
  if (__builtin_cpu_supports("avx2")) expected = VectorLevel::Avx2;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi")) {
    expected = VectorLevel::Avx512;
  }
  EXPECT_EQ(int(ProcessorVectorLevel()), int(expected));
#elif defined(ZIRV_WASM_VECTORS)
  // A WebAssembly build with SIMD runs only where the engine has it.
  EXPECT_EQ(int(ProcessorVectorLevel()), int(VectorLevel::Simd128));
#else
  EXPECT_EQ(int(ProcessorVectorLevel()), int(VectorLevel::Portable));
#endif
}

}  // namespace
}  // namespace zirv::pc
