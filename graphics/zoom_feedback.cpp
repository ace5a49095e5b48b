#include "graphics/zoom_feedback.h"

#include <algorithm>
#include <array>

#include "graphics/internal/block_rows.h"
#include "graphics/internal/buffer_steps.h"
#include "graphics/internal/rotation_steps.h"
#include "platform/pc.h"

#if defined(ZIRV_X86_VECTORS)
#include <immintrin.h>
#define ZIRV_PERMUTE_ZOOM 1
#endif
#if defined(ZIRV_WASM_VECTORS)
#include <wasm_simd128.h>
#endif

namespace zirv::graphics {

namespace {

using ColumnTable = std::array<uint16_t, kBlocksPerRow>;

#if defined(ZIRV_PERMUTE_ZOOM)

// The column table is the same for every row, so each 64 destination bytes of a row (32
// blocks) are one byte permute of 128 source bytes from where their columns begin, when their
// columns lie within 128 bytes of each other (always, unless the table wraps from column 319
// to 0 inside them).
constexpr uint16_t kPieces = kScreenWidth / 64;

struct PermutePlan {
  std::array<uint16_t, kPieces> first{};
  std::array<std::array<uint8_t, 64>, kPieces> index{};
};

bool PlanPermutes(const ColumnTable& column, PermutePlan& plan) {
  for (uint16_t piece = 0; piece < kPieces; ++piece) {
    const uint16_t* columns = column.data() + 32 * piece;
    const uint16_t low = *std::min_element(columns, columns + 32);
    const uint16_t high = *std::max_element(columns, columns + 32);
    if (high - low >= 128) return false;
    plan.first[piece] = low;
    for (uint16_t b = 0; b < 64; ++b) plan.index[piece][b] = uint8_t(columns[b / 2] - low);
  }
  return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The 128 bytes read from a row's first column on stay inside the 64 KB block: a row starts
// at most at 63,680 and a column is at most 319.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ZoomRowsPermuted(
    const PermutePlan& plan, const uint8_t* s, uint8_t* d, int16_t c) {
  __m512i index[kPieces];
  for (uint16_t piece = 0; piece < kPieces; ++piece) {
    index[piece] = _mm512_loadu_si512(plan.index[piece].data());
  }
  for (uint16_t i = 0; i < kScreenHeight; i = uint16_t(i + 2)) {
    const uint16_t sy = uint16_t((300 - mul(int16_t(100 - int16_t(i)), c)) % 200);
    const uint8_t* from = s + rowOffset[sy];
    uint8_t* top = d + rowOffset[i];
    for (uint16_t piece = 0; piece < kPieces; ++piece) {
      const uint8_t* at = from + plan.first[piece];
      const __m512i bytes = _mm512_permutex2var_epi8(_mm512_loadu_si512(at), index[piece],
                                                     _mm512_loadu_si512(at + 64));
      _mm512_storeu_si512(top + 64 * piece, bytes);
      _mm512_storeu_si512(top + kScreenWidth + 64 * piece, bytes);
    }
  }
}
#pragma GCC diagnostic pop

#endif

#if defined(ZIRV_WASM_VECTORS)

// The permuted form with 128-bit vectors: each 16 destination bytes of a row (8 blocks) are
// one byte swizzle of the 16 source bytes from where their columns begin, when their columns
// lie within 16 bytes of each other (always while the zoom does not shrink the picture,
// unless the table wraps from column 319 to 0 inside them).
constexpr uint16_t kSwizzles = kScreenWidth / 16;

struct SwizzlePlan {
  std::array<uint16_t, kSwizzles> first{};
  std::array<v128_t, kSwizzles> index{};
};

bool PlanSwizzles(const ColumnTable& column, SwizzlePlan& plan) {
  for (uint16_t piece = 0; piece < kSwizzles; ++piece) {
    const uint16_t* columns = column.data() + 8 * piece;
    const uint16_t low = *std::min_element(columns, columns + 8);
    const uint16_t high = *std::max_element(columns, columns + 8);
    if (high - low >= 16) return false;
    plan.first[piece] = low;
    alignas(16) uint8_t index[16];
    for (uint16_t b = 0; b < 16; ++b) index[b] = uint8_t(columns[b / 2] - low);
    plan.index[piece] = wasm_v128_load(index);
  }
  return true;
}

// The 16 bytes read from a row's first column on stay inside the 64 KB block.
void ZoomRowsSwizzled(const SwizzlePlan& plan, const uint8_t* s, uint8_t* d, int16_t c) {
  for (uint16_t i = 0; i < kScreenHeight; i = uint16_t(i + 2)) {
    const uint16_t sy = uint16_t((300 - mul(int16_t(100 - int16_t(i)), c)) % 200);
    const uint8_t* from = s + rowOffset[sy];
    uint8_t* top = d + rowOffset[i];
    for (uint16_t piece = 0; piece < kSwizzles; ++piece) {
      const v128_t bytes =
          wasm_i8x16_swizzle(wasm_v128_load(from + plan.first[piece]), plan.index[piece]);
      wasm_v128_store(top + 16 * piece, bytes);
      wasm_v128_store(top + kScreenWidth + 16 * piece, bytes);
    }
  }
}

#endif

}  // namespace

void ZoomFeedback(BufferHandle destination, BufferHandle source, uint8_t k) {
  const int16_t c = cosTable[uint8_t(256 - k)];
  // The source column of every block is the same on every row; the dividends stay positive
  // (mul of at most 160 by at most 1.0), so the remainders are the ordinary ones.
  ColumnTable column{};
  for (uint16_t q = 0; q < kBlocksPerRow; ++q) {
    int16_t j = int16_t(2 * q);
    column[q] = uint16_t((480 - mul(int16_t(160 - j), c)) % 320);
  }
  const uint8_t* s = BufferBase(source);
  uint8_t* d = BufferBase(destination);
#if defined(ZIRV_PERMUTE_ZOOM)
  if (destination != source && pc::HostVectorLevel() >= pc::VectorLevel::Avx512) {
    PermutePlan plan;
    if (PlanPermutes(column, plan)) {
      ZoomRowsPermuted(plan, s, d, c);
      return;
    }
  }
#endif
#if defined(ZIRV_WASM_VECTORS)
  if (destination != source && pc::HostVectorLevel() >= pc::VectorLevel::Simd128) {
    SwizzlePlan plan;
    if (PlanSwizzles(column, plan)) {
      ZoomRowsSwizzled(plan, s, d, c);
      return;
    }
  }
#endif
  std::array<uint8_t, kBlocksPerRow> samples{};
  for (uint16_t i = 0; i < kScreenHeight; i = uint16_t(i + 2)) {
    uint16_t sy = uint16_t((300 - mul(int16_t(100 - int16_t(i)), c)) % 200);
    const uint8_t* from = s + rowOffset[sy];
    uint8_t* top = d + rowOffset[i];
    if (destination == source) {
      // Feeding a buffer into itself: each block reads its pixel and is written before the
      // next block reads, so later blocks may see earlier ones.
      for (uint16_t q = 0; q < kBlocksPerRow; ++q) {
        uint8_t v = from[column[q]];
        top[2 * q] = top[2 * q + 1] = top[kScreenWidth + 2 * q] = top[kScreenWidth + 2 * q + 1] = v;
      }
      continue;
    }
    for (uint16_t q = 0; q < kBlocksPerRow; ++q) samples[q] = from[column[q]];
    StoreBlockRows(samples.data(), top, top + kScreenWidth);
  }
}

}  // namespace zirv::graphics
