#include "platform/devices/gf1_voice_mixing.h"

#include "platform/pc.h"

// A portable build keeps to the plain loops even where the processor would have more.
#if defined(ZIRV_X86_VECTORS)
#include <immintrin.h>
#define ZIRV_WIDE_VOICES 1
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
  SteadyRun rest = run;
  rest.position = position;
  return MixSteadyRunByFrame(rest, left + done, right + done, frames - done);
}

}  // namespace zirv::platform
