#include "graphics/noise.h"

#include <vector>

#include "graphics/internal/noise_steps.h"
#include "platform/pc.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(ZIRV_X86_VECTORS)
#include <immintrin.h>
#define ZIRV_WIDE_NOISE 1
#endif
#if defined(ZIRV_WASM_VECTORS)
#include <wasm_simd128.h>
#endif
// The forms that read the state from a table of the generator's cycle.
#if defined(ZIRV_WIDE_NOISE) || defined(ZIRV_WASM_VECTORS)
#define ZIRV_NOISE_CYCLE 1
#endif

namespace zirv::graphics {

NoiseState noiseState;

namespace {

constexpr uint32_t kGroups = kImageBytes / 4;

uint32_t LoadWord(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void StoreWord(uint8_t* p, uint32_t word) {
  p[0] = uint8_t(word);
  p[1] = uint8_t(word >> 8);
  p[2] = uint8_t(word >> 16);
  p[3] = uint8_t(word >> 24);
}

// Four byte additions in one word without a carry from one pixel into the next.
uint32_t AddBytesOfWords(uint32_t a, uint32_t b) {
  uint32_t low7 = (a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu);
  return low7 ^ ((a ^ b) & 0x80808080u);
}

// The generator as it is defined: every step gives one 32-bit output word covering four
// pixels (lowest byte first) and the next state, whose low half is incremented without
// carrying into the high half.
template <bool kAdd>
void RunPlainNoise(uint8_t* pixels, uint16_t mask) {
  uint32_t pattern = uint32_t(mask) * 0x10001u;
  uint32_t s = (uint32_t(noiseState.noiseHigh) << 16) | noiseState.noiseSeed;
  for (uint32_t k = 0; k < kGroups; ++k) {
    uint64_t product = uint64_t(s) * kNoiseMultiplier;
    uint32_t word = uint32_t(product >> 32) & pattern;
    uint32_t low = uint32_t(product);
    s = (low & 0xFFFF0000u) | ((low + 1u) & 0xFFFFu);
    uint8_t* p = pixels + 4 * k;
    StoreWord(p, kAdd ? AddBytesOfWords(LoadWord(p), word) : word);
  }
  noiseState.noiseSeed = uint16_t(s);
  noiseState.noiseHigh = uint16_t(s >> 16);
}

#if defined(__SSE2__) || defined(ZIRV_NOISE_CYCLE)
constexpr uint16_t kA = 0x8605;

constexpr uint16_t PowerOf(uint16_t base, uint32_t n) {
  uint32_t r = 1;
  for (uint32_t i = 0; i < n; ++i) r = (r * base) & 0xFFFFu;
  return uint16_t(r);
}
#endif

#if defined(__SSE2__)

// The same generator, eight steps at a time. Because the increment never carries, the two
// halves of the state are two 16-bit recurrences with the multiplier's halves (both 8605h):
//   low'  = low * a + 1
//   high' = high * a + g(low),  g(low) = low * a + (low * a) / 65536   (all mod 65536)
// The low half runs on its own, eight lanes advancing eight steps at once. The high half is a
// linear recurrence fed by g; as a is odd it has an inverse b, and within a block
//   high_i = a^i * (high_0 + S_i),  S_i = sum over j < i of b^(j+1) * g_j,
// a plain prefix sum that does not depend on high_0, so only one multiply-add per block is
// serial. The output of each state is the high 32 bits of its 64-bit product, two lanes per
// multiply.
constexpr uint16_t Inverse(uint16_t odd) {  // Newton's iteration, exact after four rounds
  uint32_t x = odd;
  for (int i = 0; i < 4; ++i) x = (x * (2u - odd * x)) & 0xFFFFu;
  return uint16_t(x);
}
constexpr uint16_t kB = Inverse(kA);
static_assert(uint16_t(kA * kB) == 1);
constexpr uint16_t SumOfPowers(uint32_t n) {  // 1 + a + ... + a^(n-1)
  uint32_t r = 0;
  for (uint32_t i = 0; i < n; ++i) r = (r + PowerOf(kA, i)) & 0xFFFFu;
  return uint16_t(r);
}

// The 64-bit products of four 32-bit states with the multiplier, their high halves.
inline __m128i HighProducts(__m128i states) {
  const __m128i m = _mm_set1_epi32(int(kNoiseMultiplier));
  __m128i even = _mm_mul_epu32(states, m);
  __m128i odd = _mm_mul_epu32(_mm_srli_epi64(states, 32), m);
  const __m128i highLanes = _mm_set_epi32(-1, 0, -1, 0);
  return _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, highLanes));
}

template <bool kAdd>
void RunNoise(uint8_t* pixels, uint16_t mask) {
  const __m128i pattern = _mm_set1_epi32(int(uint32_t(mask) * 0x10001u));
  const __m128i aLanes = _mm_set1_epi16(short(kA));
  const __m128i powers = _mm_setr_epi16(
      short(PowerOf(kA, 0)), short(PowerOf(kA, 1)), short(PowerOf(kA, 2)), short(PowerOf(kA, 3)),
      short(PowerOf(kA, 4)), short(PowerOf(kA, 5)), short(PowerOf(kA, 6)), short(PowerOf(kA, 7)));
  const __m128i inversePowers = _mm_setr_epi16(
      short(PowerOf(kB, 1)), short(PowerOf(kB, 2)), short(PowerOf(kB, 3)), short(PowerOf(kB, 4)),
      short(PowerOf(kB, 5)), short(PowerOf(kB, 6)), short(PowerOf(kB, 7)), short(PowerOf(kB, 8)));
  const uint16_t a8 = PowerOf(kA, 8);
  const __m128i a8Lanes = _mm_set1_epi16(short(a8));
  const __m128i c8Lanes = _mm_set1_epi16(short(SumOfPowers(8)));

  uint16_t lows[8];
  uint16_t low = noiseState.noiseSeed;
  for (int i = 0; i < 8; ++i) {
    lows[i] = low;
    low = uint16_t(low * kA + 1u);
  }
  __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lows));
  uint16_t high = noiseState.noiseHigh;

  for (uint32_t block = 0; block < kGroups / 8; ++block) {
    __m128i g = _mm_add_epi16(_mm_mullo_epi16(l, aLanes), _mm_mulhi_epu16(l, aLanes));
    // Inclusive prefix sum of b^(j+1) g_j, then shifted one lane up for the exclusive one.
    __m128i t = _mm_mullo_epi16(g, inversePowers);
    t = _mm_add_epi16(t, _mm_slli_si128(t, 2));
    t = _mm_add_epi16(t, _mm_slli_si128(t, 4));
    t = _mm_add_epi16(t, _mm_slli_si128(t, 8));
    uint16_t total = uint16_t(_mm_extract_epi16(t, 7));
    __m128i sums = _mm_slli_si128(t, 2);
    __m128i h = _mm_mullo_epi16(_mm_add_epi16(_mm_set1_epi16(short(high)), sums), powers);
    high = uint16_t(uint16_t(high + total) * a8);

    __m128i first = HighProducts(_mm_unpacklo_epi16(l, h));
    __m128i second = HighProducts(_mm_unpackhi_epi16(l, h));
    first = _mm_and_si128(first, pattern);
    second = _mm_and_si128(second, pattern);
    __m128i* out = reinterpret_cast<__m128i*>(pixels + 32 * block);
    if constexpr (kAdd) {
      first = _mm_add_epi8(first, _mm_loadu_si128(out));
      second = _mm_add_epi8(second, _mm_loadu_si128(out + 1));
    }
    _mm_storeu_si128(out, first);
    _mm_storeu_si128(out + 1, second);

    l = _mm_add_epi16(_mm_mullo_epi16(l, a8Lanes), c8Lanes);
  }
  noiseState.noiseSeed = uint16_t(_mm_extract_epi16(l, 0));
  noiseState.noiseHigh = high;
}

#endif

#if defined(ZIRV_NOISE_CYCLE)

// The wide forms, on processors with 256-bit integer vectors and in WebAssembly, read the
// state out of a table of the generator's cycle instead of running the recurrences. The low
// half takes every 16-bit value once in 65536 steps; the table holds, for each step from low 0
// and high 0 (and on for one call's steps past the turn), the low half and the high half
// reached. A state (low, high) sits at the step p where the low half has its value; the
// difference of its high half from the table's is only multiplied by a at each step, so
//   high at p + i = table high at p + i + a^i * (high - table high at p).
struct NoiseCycle {
  static constexpr uint32_t kTurn = 65536;
  std::vector<uint16_t> low, high;  // kTurn + kGroups + 1 steps
  std::vector<uint16_t> stepOf;     // the step of each low value
};

const NoiseCycle& Cycle() {
  static const NoiseCycle cycle = [] {
    NoiseCycle c;
    const uint32_t steps = NoiseCycle::kTurn + kGroups + 1;
    c.low.resize(steps);
    c.high.resize(steps);
    c.stepOf.resize(NoiseCycle::kTurn);
    uint32_t s = 0;
    for (uint32_t p = 0; p < steps; ++p) {
      c.low[p] = uint16_t(s);
      c.high[p] = uint16_t(s >> 16);
      if (p < NoiseCycle::kTurn) c.stepOf[uint16_t(s)] = uint16_t(p);
      const uint32_t low = uint32_t(uint64_t(s) * kNoiseMultiplier);
      s = (low & 0xFFFF0000u) | ((low + 1u) & 0xFFFFu);
    }
    return c;
  }();
  return cycle;
}

#endif

#if defined(ZIRV_WIDE_NOISE)

inline __attribute__((target("avx2"))) __m256i WideHighProducts(__m256i states) {
  const __m256i m = _mm256_set1_epi32(int(kNoiseMultiplier));
  __m256i even = _mm256_mul_epu32(states, m);
  __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(states, 32), m);
  return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

template <bool kAdd>
__attribute__((target("avx2"))) void RunWideNoise(uint8_t* pixels, uint16_t mask) {
  const NoiseCycle& cycle = Cycle();
  const __m256i pattern = _mm256_set1_epi32(int(uint32_t(mask) * 0x10001u));
  alignas(32) uint16_t powerTable[16];
  for (uint32_t i = 0; i < 16; ++i) powerTable[i] = PowerOf(kA, i);
  const __m256i powers = _mm256_load_si256(reinterpret_cast<const __m256i*>(powerTable));
  const uint16_t a16 = PowerOf(kA, 16);

  const uint32_t step = cycle.stepOf[noiseState.noiseSeed];
  const uint16_t* lows = cycle.low.data() + step;
  const uint16_t* highs = cycle.high.data() + step;
  uint16_t difference = uint16_t(noiseState.noiseHigh - highs[0]);

  for (uint32_t block = 0; block < kGroups / 16; ++block) {
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lows + 16 * block));
    __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(highs + 16 * block));
    h = _mm256_add_epi16(h, _mm256_mullo_epi16(_mm256_set1_epi16(short(difference)), powers));
    difference = uint16_t(difference * a16);

    // Interleaving works inside each half: steps 0-3 with 8-11 and 4-7 with 12-15.
    __m256i first = WideHighProducts(_mm256_unpacklo_epi16(l, h));
    __m256i second = WideHighProducts(_mm256_unpackhi_epi16(l, h));
    __m256i lower = _mm256_and_si256(_mm256_permute2x128_si256(first, second, 0x20), pattern);
    __m256i upper = _mm256_and_si256(_mm256_permute2x128_si256(first, second, 0x31), pattern);
    __m256i* out = reinterpret_cast<__m256i*>(pixels + 64 * block);
    if constexpr (kAdd) {
      lower = _mm256_add_epi8(lower, _mm256_loadu_si256(out));
      upper = _mm256_add_epi8(upper, _mm256_loadu_si256(out + 1));
    }
    _mm256_storeu_si256(out, lower);
    _mm256_storeu_si256(out + 1, upper);
  }
  noiseState.noiseSeed = lows[kGroups];
  noiseState.noiseHigh = uint16_t(highs[kGroups] + difference);
}

// GCC 12's 512-bit intrinsics start some results from a deliberately undefined vector, which
// its own -Wuninitialized then reports inside the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The same with 512-bit vectors, 32 steps a block. Interleaving works inside each quarter;
// a two-source permute of 64-bit pieces puts the four quarters' steps back in order.
inline __attribute__((target("avx512f,avx512bw"))) __m512i WidestHighProducts(__m512i states) {
  const __m512i m = _mm512_set1_epi32(int(kNoiseMultiplier));
  __m512i even = _mm512_mul_epu32(states, m);
  __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(states, 32), m);
  return _mm512_mask_blend_epi32(__mmask16(0xAAAA), _mm512_srli_epi64(even, 32), odd);
}

template <bool kAdd>
__attribute__((target("avx512f,avx512bw"))) void RunWidestNoise(uint8_t* pixels, uint16_t mask) {
  static_assert(kGroups % 32 == 0);
  const NoiseCycle& cycle = Cycle();
  const __m512i pattern = _mm512_set1_epi32(int(uint32_t(mask) * 0x10001u));
  alignas(64) uint16_t powerTable[32];
  for (uint32_t i = 0; i < 32; ++i) powerTable[i] = PowerOf(kA, i);
  const __m512i powers = _mm512_load_si512(powerTable);
  const uint16_t a32 = PowerOf(kA, 32);
  const __m512i firstOrder = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i secondOrder = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);

  const uint32_t step = cycle.stepOf[noiseState.noiseSeed];
  const uint16_t* lows = cycle.low.data() + step;
  const uint16_t* highs = cycle.high.data() + step;
  uint16_t difference = uint16_t(noiseState.noiseHigh - highs[0]);

  for (uint32_t block = 0; block < kGroups / 32; ++block) {
    const __m512i l = _mm512_loadu_si512(lows + 32 * block);
    __m512i h = _mm512_loadu_si512(highs + 32 * block);
    h = _mm512_add_epi16(h, _mm512_mullo_epi16(_mm512_set1_epi16(short(difference)), powers));
    difference = uint16_t(difference * a32);

    __m512i first = WidestHighProducts(_mm512_unpacklo_epi16(l, h));
    __m512i second = WidestHighProducts(_mm512_unpackhi_epi16(l, h));
    __m512i lower = _mm512_and_si512(_mm512_permutex2var_epi64(first, firstOrder, second), pattern);
    __m512i upper =
        _mm512_and_si512(_mm512_permutex2var_epi64(first, secondOrder, second), pattern);
    uint8_t* out = pixels + 128 * block;
    if constexpr (kAdd) {
      lower = _mm512_add_epi8(lower, _mm512_loadu_si512(out));
      upper = _mm512_add_epi8(upper, _mm512_loadu_si512(out + 64));
    }
    _mm512_storeu_si512(out, lower);
    _mm512_storeu_si512(out + 64, upper);
  }
  noiseState.noiseSeed = lows[kGroups];
  noiseState.noiseHigh = uint16_t(highs[kGroups] + difference);
}

#pragma GCC diagnostic pop

bool narrowNoise = false;

#endif

#if defined(ZIRV_WASM_VECTORS)

// The high 32 bits of the 64-bit products of four 32-bit states with the multiplier.
inline v128_t HighProducts128(v128_t states) {
  const v128_t m = wasm_u32x4_splat(kNoiseMultiplier);
  const v128_t first = wasm_u64x2_extmul_low_u32x4(states, m);
  const v128_t second = wasm_u64x2_extmul_high_u32x4(states, m);
  return wasm_i32x4_shuffle(first, second, 1, 3, 5, 7);
}

// The table form of the wide ones, eight steps a block.
template <bool kAdd>
void RunNoiseSimd128(uint8_t* pixels, uint16_t mask) {
  const NoiseCycle& cycle = Cycle();
  const v128_t pattern = wasm_u32x4_splat(uint32_t(mask) * 0x10001u);
  const v128_t powers =
      wasm_u16x8_make(PowerOf(kA, 0), PowerOf(kA, 1), PowerOf(kA, 2), PowerOf(kA, 3),
                      PowerOf(kA, 4), PowerOf(kA, 5), PowerOf(kA, 6), PowerOf(kA, 7));
  const uint16_t a8 = PowerOf(kA, 8);

  const uint32_t step = cycle.stepOf[noiseState.noiseSeed];
  const uint16_t* lows = cycle.low.data() + step;
  const uint16_t* highs = cycle.high.data() + step;
  uint16_t difference = uint16_t(noiseState.noiseHigh - highs[0]);

  for (uint32_t block = 0; block < kGroups / 8; ++block) {
    const v128_t l = wasm_v128_load(lows + 8 * block);
    v128_t h = wasm_v128_load(highs + 8 * block);
    h = wasm_i16x8_add(h, wasm_i16x8_mul(wasm_u16x8_splat(difference), powers));
    difference = uint16_t(difference * a8);

    // Each state's low half and high half side by side as one 32-bit lane.
    const v128_t lower = wasm_i16x8_shuffle(l, h, 0, 8, 1, 9, 2, 10, 3, 11);
    const v128_t upper = wasm_i16x8_shuffle(l, h, 4, 12, 5, 13, 6, 14, 7, 15);
    v128_t first = wasm_v128_and(HighProducts128(lower), pattern);
    v128_t second = wasm_v128_and(HighProducts128(upper), pattern);
    uint8_t* out = pixels + 32 * block;
    if constexpr (kAdd) {
      first = wasm_i8x16_add(first, wasm_v128_load(out));
      second = wasm_i8x16_add(second, wasm_v128_load(out + 16));
    }
    wasm_v128_store(out, first);
    wasm_v128_store(out + 16, second);
  }
  noiseState.noiseSeed = lows[kGroups];
  noiseState.noiseHigh = uint16_t(highs[kGroups] + difference);
}

#endif

template <bool kAdd>
void RunFastestNoise(uint8_t* pixels, uint16_t mask) {
  [[maybe_unused]] const pc::VectorLevel level = pc::HostVectorLevel();
#if defined(ZIRV_WIDE_NOISE)
  if (!narrowNoise && level >= pc::VectorLevel::Avx512) {
    RunWidestNoise<kAdd>(pixels, mask);
    return;
  }
  if (!narrowNoise && level >= pc::VectorLevel::Avx2) {
    RunWideNoise<kAdd>(pixels, mask);
    return;
  }
#endif
#if defined(__SSE2__)
  if (level >= pc::VectorLevel::Sse2) {
    RunNoise<kAdd>(pixels, mask);
    return;
  }
#endif
#if defined(ZIRV_WASM_VECTORS)
  if (level >= pc::VectorLevel::Simd128) {
    RunNoiseSimd128<kAdd>(pixels, mask);
    return;
  }
#endif
  RunPlainNoise<kAdd>(pixels, mask);
}

}  // namespace

void UseNarrowNoise(bool narrow) {
#if defined(ZIRV_WIDE_NOISE)
  narrowNoise = narrow;
#else
  (void)narrow;
#endif
}

void FillNoise(BufferHandle buffer, uint16_t mask) {
  RunFastestNoise<false>(BufferBase(buffer), mask);
}

void AddNoise(BufferHandle buffer, uint16_t mask) {
  RunFastestNoise<true>(BufferBase(buffer), mask);
}

}  // namespace zirv::graphics
