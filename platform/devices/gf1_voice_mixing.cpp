#include "platform/devices/gf1_voice_mixing.h"

#include "platform/pc.h"

// A portable build keeps to the plain loops even where the processor would have more.
#if defined(ZIRV_X86_VECTORS)
#include <immintrin.h>
#define ZIRV_WIDE_VOICES 1
#endif
#if defined(ZIRV_WASM_VECTORS)
#include <wasm_simd128.h>
#endif

namespace zirv::platform {

namespace {

inline void MixFrame(const SteadyRun& run, uint32_t position, int32_t& left, int32_t& right) {
  const Sides sides = ScaleToSides(InterpolateBytes(run.dram, run.dramBytes - 1u, position),
                                   run.gain, run.panLeft, run.panRight);
  left += sides.left;
  right += sides.right;
}

#if defined(ZIRV_WIDE_VOICES)

// Eight frames at a time. Their bytes lie within 16 of the first one's as long as the
// increment is at most 1024 (two bytes a frame), so one 16-byte load and two byte shuffles
// fetch both neighbours of all eight. The 64-bit products of the definition are split so
// that every step fits 32 bits and rounds down the same way:
//   (x * g) >> 16  = x * (g >> 16) + ((x * (g & FFFFh)) >> 16)
//   (s * p) >> 23  = ((s >> 16) * p + (((s & FFFFh) * p) >> 16)) >> 7
constexpr uint32_t kWideMaxIncrement = 1024;

// `groups` groups of eight frames, then `tail` (0..7) frames more as one last group whose
// other lanes are computed but neither read nor written in the sums.
__attribute__((target("avx2"))) uint32_t MixEightsWide(const SteadyRun& run, uint32_t position,
                                                       int32_t* left, int32_t* right,
                                                       uint32_t groups, uint32_t tail) {
  const uint32_t increment = run.increment;
  const __m128i steps =
      _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(short(increment)));
  const __m128i fractionMask = _mm_set1_epi16(0x1FF);
  const __m128i one = _mm_set1_epi8(1);
  const __m256i gainHigh = _mm256_set1_epi32(run.gain >> 16);
  const __m256i gainLow = _mm256_set1_epi32(run.gain & 0xFFFF);
  const __m256i panLeft = _mm256_set1_epi32(run.panLeft);
  const __m256i panRight = _mm256_set1_epi32(run.panRight);
  const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const uint32_t all = groups + (tail ? 1u : 0u);
  for (uint32_t g = 0; g < all; ++g) {
    const uint8_t* bytes = run.dram + (position >> 9);
    // Each frame's fraction and byte offset from the first frame's byte.
    const __m128i along = _mm_add_epi16(_mm_set1_epi16(short(position & 0x1FF)), steps);
    const __m128i offsets = _mm_packus_epi16(_mm_srli_epi16(along, 9), _mm_setzero_si128());
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m256i s0 =
        _mm256_slli_epi32(_mm256_cvtepi8_epi32(_mm_shuffle_epi8(window, offsets)), 8);
    const __m256i s1 = _mm256_slli_epi32(
        _mm256_cvtepi8_epi32(_mm_shuffle_epi8(window, _mm_add_epi8(offsets, one))), 8);
    const __m256i fraction = _mm256_cvtepu16_epi32(_mm_and_si128(along, fractionMask));
    const __m256i sample = _mm256_add_epi32(
        s0, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(s1, s0), fraction), 9));
    const __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(sample, gainHigh),
                                       _mm256_srai_epi32(_mm256_mullo_epi32(sample, gainLow), 16));
    const __m256i sHigh = _mm256_srai_epi32(s, 16);
    const __m256i sLow = _mm256_and_si256(s, lowHalf);
    const __m256i l = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(sHigh, panLeft),
                         _mm256_srli_epi32(_mm256_mullo_epi32(sLow, panLeft), 16)),
        7);
    const __m256i r = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(sHigh, panRight),
                         _mm256_srli_epi32(_mm256_mullo_epi32(sLow, panRight), 16)),
        7);
    if (g < groups) {
      __m256i* outLeft = reinterpret_cast<__m256i*>(left + 8 * g);
      __m256i* outRight = reinterpret_cast<__m256i*>(right + 8 * g);
      _mm256_storeu_si256(outLeft, _mm256_add_epi32(_mm256_loadu_si256(outLeft), l));
      _mm256_storeu_si256(outRight, _mm256_add_epi32(_mm256_loadu_si256(outRight), r));
      position += 8 * increment;
    } else {
      const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(tail)), lanes);
      int* outLeft = reinterpret_cast<int*>(left + 8 * g);
      int* outRight = reinterpret_cast<int*>(right + 8 * g);
      _mm256_maskstore_epi32(outLeft, keep,
                             _mm256_add_epi32(_mm256_maskload_epi32(outLeft, keep), l));
      _mm256_maskstore_epi32(outRight, keep,
                             _mm256_add_epi32(_mm256_maskload_epi32(outRight, keep), r));
      position += tail * increment;
    }
  }
  return position;
}

bool WideVoices() { return pc::HostVectorLevel() >= pc::VectorLevel::Avx2; }

#endif

#if defined(ZIRV_WASM_VECTORS)

// The wide form's steps with 128-bit vectors: eight frames a group from one 16-byte window,
// computed as two halves of four.
constexpr uint32_t kMaxIncrement128 = 1024;

struct Scales128 {
  v128_t gainHigh, gainLow, panLeft, panRight;
};

// Four frames' samples (32-bit lanes) to their shares of the two sides, added to the sums.
inline void AddSides128(const Scales128& k, v128_t sample, int32_t* left, int32_t* right) {
  const v128_t s = wasm_i32x4_add(wasm_i32x4_mul(sample, k.gainHigh),
                                  wasm_i32x4_shr(wasm_i32x4_mul(sample, k.gainLow), 16));
  const v128_t sHigh = wasm_i32x4_shr(s, 16);
  const v128_t sLow = wasm_v128_and(s, wasm_i32x4_splat(0xFFFF));
  const v128_t l =
      wasm_i32x4_shr(wasm_i32x4_add(wasm_i32x4_mul(sHigh, k.panLeft),
                                    wasm_u32x4_shr(wasm_i32x4_mul(sLow, k.panLeft), 16)),
                     7);
  const v128_t r =
      wasm_i32x4_shr(wasm_i32x4_add(wasm_i32x4_mul(sHigh, k.panRight),
                                    wasm_u32x4_shr(wasm_i32x4_mul(sLow, k.panRight), 16)),
                     7);
  wasm_v128_store(left, wasm_i32x4_add(wasm_v128_load(left), l));
  wasm_v128_store(right, wasm_i32x4_add(wasm_v128_load(right), r));
}

// `groups` whole groups of eight frames; gives the position after them.
uint32_t MixEightsSimd128(const SteadyRun& run, uint32_t position, int32_t* left, int32_t* right,
                          uint32_t groups) {
  const uint32_t increment = run.increment;
  const v128_t steps =
      wasm_i16x8_mul(wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7), wasm_i16x8_splat(int16_t(increment)));
  const Scales128 k{wasm_i32x4_splat(run.gain >> 16), wasm_i32x4_splat(run.gain & 0xFFFF),
                    wasm_i32x4_splat(run.panLeft), wasm_i32x4_splat(run.panRight)};
  for (uint32_t g = 0; g < groups; ++g) {
    const uint8_t* bytes = run.dram + (position >> 9);
    // Each frame's fraction and byte offset from the first frame's byte.
    const v128_t along = wasm_i16x8_add(wasm_i16x8_splat(int16_t(position & 0x1FF)), steps);
    const v128_t offsets = wasm_u8x16_narrow_i16x8(wasm_u16x8_shr(along, 9), wasm_i16x8_splat(0));
    const v128_t window = wasm_v128_load(bytes);
    // The bytes as the high halves of 16-bit samples, then each pair's difference weighed.
    const v128_t s0 =
        wasm_i16x8_shl(wasm_i16x8_extend_low_i8x16(wasm_i8x16_swizzle(window, offsets)), 8);
    const v128_t s1 = wasm_i16x8_shl(wasm_i16x8_extend_low_i8x16(wasm_i8x16_swizzle(
                                         window, wasm_i8x16_add(offsets, wasm_i8x16_splat(1)))),
                                     8);
    const v128_t fraction = wasm_v128_and(along, wasm_i16x8_splat(0x1FF));
    for (int half = 0; half < 2; ++half) {
      const v128_t a = half ? wasm_i32x4_extend_high_i16x8(s0) : wasm_i32x4_extend_low_i16x8(s0);
      const v128_t b = half ? wasm_i32x4_extend_high_i16x8(s1) : wasm_i32x4_extend_low_i16x8(s1);
      const v128_t f =
          half ? wasm_u32x4_extend_high_u16x8(fraction) : wasm_u32x4_extend_low_u16x8(fraction);
      const v128_t sample =
          wasm_i32x4_add(a, wasm_i32x4_shr(wasm_i32x4_mul(wasm_i32x4_sub(b, a), f), 9));
      AddSides128(k, sample, left + 8 * g + 4 * half, right + 8 * g + 4 * half);
    }
    position += 8 * increment;
  }
  return position;
}

#endif

}  // namespace

uint32_t MixSteadyRunByFrame(const SteadyRun& run, int32_t* left, int32_t* right, uint32_t frames) {
  uint32_t position = run.position;
  for (uint32_t f = 0; f < frames; ++f) {
    MixFrame(run, position, left[f], right[f]);
    position += run.increment;
  }
  return position;
}

uint32_t MixSteadyRun(const SteadyRun& run, int32_t* left, int32_t* right, uint32_t frames) {
  uint32_t done = 0;
  uint32_t position = run.position;
#if defined(ZIRV_WIDE_VOICES)
  const uint32_t groups = frames / 8, tail = frames % 8;
  // The last group's 16-byte window must lie inside the card's memory. It starts at the
  // last frame's byte or before it; the frame 7 after that start is counted.
  const uint32_t lastStart = position + (groups + (tail ? 1u : 0u) - 1u) * 8u * run.increment;
  if (frames > 0 && run.increment <= kWideMaxIncrement && WideVoices() &&
      ((uint64_t(lastStart) + 7u * run.increment) >> 9) + 16u <= run.dramBytes) {
    position = MixEightsWide(run, position, left, right, groups, tail);
    done = frames;
  }
#endif
#if defined(ZIRV_WASM_VECTORS)
  // Whole groups only; the frames after them go one by one. The last group's window must
  // lie inside the card's memory.
  const uint32_t groups = frames / 8;
  if (groups > 0 && run.increment <= kMaxIncrement128 &&
      pc::HostVectorLevel() >= pc::VectorLevel::Simd128 &&
      ((position + uint64_t(groups - 1u) * 8u * run.increment) >> 9) + 16u <= run.dramBytes) {
    position = MixEightsSimd128(run, position, left, right, groups);
    done = 8 * groups;
  }
#endif
  SteadyRun rest = run;
  rest.position = position;
  return MixSteadyRunByFrame(rest, left + done, right + done, frames - done);
}

}  // namespace zirv::platform
