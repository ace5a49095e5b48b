/*
 * Doubles a row of one-byte samples in both directions: each sample becomes a 2x2 block of bytes,
 * two neighbours in the top row and two in the bottom row. StoreBlockRows overwrites the rows and
 * AddBlockRows adds to what they hold. Both choose at run time between a vector loop, if one was
 * built in and the host's level reaches it, and a plain byte loop that gives the same bytes.
 */
#include "graphics/internal/block_rows.h"

#include <initializer_list>

#include "platform/pc.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(ZIRV_WASM_VECTORS)
#include <wasm_simd128.h>
#endif

namespace zirv::graphics {

#if defined(__SSE2__)

namespace {

// Takes 16 samples a pass, so kBlocksPerRow has to be a multiple of 16, or the last pass would run
// past the samples and both rows. The unaligned loads and stores let the pointers start at any
// address.
template <bool kAdd>
void BlockRows(const uint8_t* samples, uint8_t* top, uint8_t* bottom) {
  for (uint16_t q = 0; q < kBlocksPerRow; q = uint16_t(q + 16)) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + q));
    // Interleaving a vector with itself doubles every byte.
    __m128i lo = _mm_unpacklo_epi8(s, s);
    __m128i hi = _mm_unpackhi_epi8(s, s);
    // Two output bytes per sample: at q = 16 the pass writes bytes 32 to 63 of each row, lo in the
    // first 16 and hi in the rest.
    __m128i* t = reinterpret_cast<__m128i*>(top + 2 * q);
    __m128i* b = reinterpret_cast<__m128i*>(bottom + 2 * q);
    if constexpr (kAdd) {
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

#if defined(ZIRV_WASM_VECTORS)

namespace {

template <bool kAdd>
void BlockRowsSimd128(const uint8_t* samples, uint8_t* top, uint8_t* bottom) {
  for (uint16_t q = 0; q < kBlocksPerRow; q = uint16_t(q + 16)) {
    const v128_t s = wasm_v128_load(samples + q);
    // Every byte twice: the first eight bytes, then the last eight.
    const v128_t lo = wasm_i8x16_shuffle(s, s, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const v128_t hi =
        wasm_i8x16_shuffle(s, s, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
    uint8_t* t = top + 2 * q;
    uint8_t* b = bottom + 2 * q;
    // Byte lanes wrap without carrying into their neighbours, as the uint8_t cast does in
    // AddPlain: 200 + 100 leaves 44.
    if constexpr (kAdd) {
      wasm_v128_store(t, wasm_i8x16_add(wasm_v128_load(t), lo));
      wasm_v128_store(t + 16, wasm_i8x16_add(wasm_v128_load(t + 16), hi));
      wasm_v128_store(b, wasm_i8x16_add(wasm_v128_load(b), lo));
      wasm_v128_store(b + 16, wasm_i8x16_add(wasm_v128_load(b + 16), hi));
    } else {
      wasm_v128_store(t, lo);
      wasm_v128_store(t + 16, hi);
      wasm_v128_store(b, lo);
      wasm_v128_store(b + 16, hi);
    }
  }
}

}  // namespace

#endif

namespace {

// Samples 7, 9 put 7, 7, 9, 9 at the start of both rows.
void StorePlain(const uint8_t* samples, uint8_t* top, uint8_t* bottom) {
  for (uint16_t q = 0; q < kBlocksPerRow; ++q) {
    top[2 * q] = top[2 * q + 1] = bottom[2 * q] = bottom[2 * q + 1] = samples[q];
  }
}
void AddPlain(const uint8_t* samples, uint8_t* top, uint8_t* bottom) {
  for (uint16_t q = 0; q < kBlocksPerRow; ++q) {
    for (uint8_t* p : {top + 2 * q, top + 2 * q + 1, bottom + 2 * q, bottom + 2 * q + 1}) {
      *p = uint8_t(*p + samples[q]);
    }
  }
}

}  // namespace

void StoreBlockRows(const uint8_t* samples, uint8_t* top, uint8_t* bottom) {
#if defined(__SSE2__)
  // A host level below Sse2 falls through to the plain loop even when the vector code is compiled
  // in.
  if (pc::HostVectorLevel() >= pc::VectorLevel::Sse2) {
    BlockRows<false>(samples, top, bottom);
    return;
  }
#endif
#if defined(ZIRV_WASM_VECTORS)
  if (pc::HostVectorLevel() >= pc::VectorLevel::Simd128) {
    BlockRowsSimd128<false>(samples, top, bottom);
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
#if defined(ZIRV_WASM_VECTORS)
  if (pc::HostVectorLevel() >= pc::VectorLevel::Simd128) {
    BlockRowsSimd128<true>(samples, top, bottom);
    return;
  }
#endif
  AddPlain(samples, top, bottom);
}

}  // namespace zirv::graphics
