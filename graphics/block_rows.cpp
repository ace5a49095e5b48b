/*
 * Widens one row of samples into two screen rows, so that each sample fills a block of 2 x 2
 * bytes, either replacing what is there or adding to it. StoreBlockRows and AddBlockRows choose on
 * each call between an SSE2 loop and a plain byte loop, which give the same bytes.
 */
#include "graphics/internal/block_rows.h"

#include <initializer_list>

#include "platform/pc.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zirv::graphics {

#if defined(__SSE2__)

namespace {

template <bool kAdd>
void BlockRows(const uint8_t* samples, uint8_t* top, uint8_t* bottom) {
  // No loop handles a remainder, so kBlocksPerRow must be a multiple of 16, or the last pass would
  // run past the rows.
  for (uint16_t q = 0; q < kBlocksPerRow; q = uint16_t(q + 16)) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + q));
    // Interleaving a vector with itself doubles every byte.
    __m128i lo = _mm_unpacklo_epi8(s, s);
    __m128i hi = _mm_unpackhi_epi8(s, s);
    __m128i* t = reinterpret_cast<__m128i*>(top + 2 * q);
    __m128i* b = reinterpret_cast<__m128i*>(bottom + 2 * q);
    if constexpr (kAdd) {
      // The byte-wise add wraps modulo 256 like the cast in AddPlain: 200 + 100 gives 44 on both
      // paths.
      _mm_storeu_si128(t, _mm_add_epi8(_mm_loadu_si128(t), lo));
      _mm_storeu_si128(t + 1, _mm_add_epi8(_mm_loadu_si128(t + 1), hi));
      _mm_storeu_si128(b, _mm_add_epi8(_mm_loadu_si128(b), lo));
      _mm_storeu_si128(b + 1, _mm_add_epi8(_mm_loadu_si128(b + 1), hi));
    } else {
      _mm_storeu_si128(t, lo);
      _mm_storeu_si128(t + 1, hi);
      _mm_storeu_si128(b, lo);
      _mm_storeu_si128(b + 1, hi);
    }
  }
}

}  // namespace

#endif

namespace {

void StorePlain(const uint8_t* samples, uint8_t* top, uint8_t* bottom) {
  for (uint16_t q = 0; q < kBlocksPerRow; ++q) {
    top[2 * q] = top[2 * q + 1] = bottom[2 * q] = bottom[2 * q + 1] = samples[q];
  }
}
void AddPlain(const uint8_t* samples, uint8_t* top, uint8_t* bottom) {
  for (uint16_t q = 0; q < kBlocksPerRow; ++q) {
    // The sample is read again for each of the four bytes, so samples must not overlap either row.
    for (uint8_t* p : {top + 2 * q, top + 2 * q + 1, bottom + 2 * q, bottom + 2 * q + 1}) {
      *p = uint8_t(*p + samples[q]);
    }
  }
}

}  // namespace

void StoreBlockRows(const uint8_t* samples, uint8_t* top, uint8_t* bottom) {
#if defined(__SSE2__)
  if (pc::HostVectorLevel() >= pc::VectorLevel::Sse2) {
    BlockRows<false>(samples, top, bottom);
    return;
  }
#endif
  StorePlain(samples, top, bottom);
}

void AddBlockRows(const uint8_t* samples, uint8_t* top, uint8_t* bottom) {
#if defined(__SSE2__)
  if (pc::HostVectorLevel() >= pc::VectorLevel::Sse2) {
    BlockRows<true>(samples, top, bottom);
    return;
  }
#endif
  AddPlain(samples, top, bottom);
}

}  // namespace zirv::graphics
