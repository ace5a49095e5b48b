#include "graphics/dual_roto.h"

#include <array>
#include <initializer_list>

#include "graphics/internal/block_rows.h"
#include "graphics/internal/buffer_steps.h"
#include "graphics/internal/rotation_steps.h"
#include "platform/pc.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(ZIRV_WASM_VECTORS)
#include <wasm_simd128.h>
#endif

namespace zirv::graphics {

namespace {

constexpr uint16_t kBlockRows = kScreenHeight / 2;  // 100

// The texel offsets of one row of blocks: row (rowTerm + rowBase) and column
// (columnTerm - columnBase), each cut to its low byte, as row * 256 + column.
void TexelIndices(const uint16_t* columnTerm, const uint16_t* rowTerm, uint16_t columnBase,
                  uint16_t rowBase, uint16_t* index) {
  uint16_t q = 0;
#if defined(__SSE2__)
  const __m128i cb = _mm_set1_epi16(short(columnBase));
  const __m128i rb = _mm_set1_epi16(short(rowBase));
  const __m128i lowByte = _mm_set1_epi16(0x00FF);
  for (; q + 8 <= kBlocksPerRow; q = uint16_t(q + 8)) {
    __m128i column =
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columnTerm + q)), cb);
    __m128i row = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rowTerm + q)), rb);
    // Shifting a 16-bit lane left by 8 keeps exactly the row's low byte.
    __m128i offset = _mm_or_si128(_mm_slli_epi16(row, 8), _mm_and_si128(column, lowByte));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(index + q), offset);
  }
#endif
  for (; q < kBlocksPerRow; ++q) {
    index[q] = uint16_t(uint8_t(rowTerm[q] + rowBase) << 8 | uint8_t(columnTerm[q] - columnBase));
  }
}

// One layer: block (q, r) shows texel (row, column) with, for u = 2q - 160 and t = 2r - 100,
//   column = mul(u, c) - mul(t, s) + mul(u, s),  row = mul(t, s) + mul(t, c) + mul(u, s),
// both wrapped to their low byte: a rotation by the angle with a zoom that changes with it.
struct LayerView {
  int16_t s, c;
  // The per-column terms are the same on every row.
  std::array<uint16_t, kBlocksPerRow> columnTerm;
  std::array<uint16_t, kBlocksPerRow> rowTerm;
};

LayerView ViewAt(uint8_t angle) {
  LayerView view{};
  const uint8_t a = uint8_t(255 - angle);
  view.s = sinTable[a];
  view.c = cosTable[a];
  for (uint16_t q = 0; q < kBlocksPerRow; ++q) {
    int16_t u = int16_t(2 * q - 160);
    int16_t us = mul(u, view.s);
    view.columnTerm[q] = uint16_t(mul(u, view.c) + us);
    view.rowTerm[q] = uint16_t(us);
  }
  return view;
}

// The texel offsets of block row r of a view.
void RowIndices(const LayerView& view, uint16_t r, uint16_t* index) {
  int16_t t = int16_t(2 * r - 100);
  uint16_t P = uint16_t(mul(t, view.c));
  uint16_t Q = uint16_t(mul(t, view.s));
  TexelIndices(view.columnTerm.data(), view.rowTerm.data(), Q, uint16_t(Q + P), index);
}

template <bool kAdd>
void Layer(BufferHandle destination, BufferHandle texture, uint8_t angle) {
  const LayerView view = ViewAt(angle);
  const uint8_t* tex = BufferBase(texture);
  uint8_t* d = BufferBase(destination);
  std::array<uint16_t, kBlocksPerRow> index{};
  std::array<uint8_t, kBlocksPerRow> samples{};
  for (uint16_t r = 0; r < kBlockRows; ++r) {
    uint8_t* top = d + rowOffset[2 * r];
    uint8_t* bottom = top + kScreenWidth;
    RowIndices(view, r, index.data());
    if (destination == texture) {
      // A texture drawn into itself is read block by block as it is being overwritten.
      for (uint16_t q = 0; q < kBlocksPerRow; ++q) {
        uint8_t texel = tex[index[q]];
        for (uint8_t* p : {top + 2 * q, top + 2 * q + 1, bottom + 2 * q, bottom + 2 * q + 1}) {
          *p = kAdd ? uint8_t(*p + texel) : texel;
        }
      }
      continue;
    }
    for (uint16_t q = 0; q < kBlocksPerRow; ++q) samples[q] = tex[index[q]];
    if constexpr (kAdd) {
      AddBlockRows(samples.data(), top, bottom);
    } else {
      StoreBlockRows(samples.data(), top, bottom);
    }
  }
}

#if defined(__SSE2__) || defined(ZIRV_WASM_VECTORS)
// The texel offsets of a row, eight at a time in one register: the low bytes of a view's row
// and column terms stand as the high and low byte of each 16-bit lane, so that one byte-wise
// add of the row's bases gives the offsets, each byte wrapping by itself. The texel loads then
// take their offsets straight from the register, with no array of offsets in memory between.
struct PackedView {
  alignas(16) std::array<uint16_t, kBlocksPerRow> terms;
};

PackedView PackView(const LayerView& view) {
  PackedView packed{};
  for (uint16_t q = 0; q < kBlocksPerRow; ++q) {
    packed.terms[q] = uint16_t(uint8_t(view.rowTerm[q]) << 8 | uint8_t(view.columnTerm[q]));
  }
  return packed;
}

// What block row r adds to the low byte (- columnBase) and the high byte (+ rowBase) of
// every lane.
uint16_t RowBaseBytes(const LayerView& view, uint16_t r) {
  const int16_t t = int16_t(2 * r - 100);
  const uint8_t columnBase = uint8_t(mul(t, view.s));
  const uint8_t rowBase = uint8_t(columnBase + uint8_t(mul(t, view.c)));
  return uint16_t(rowBase << 8 | uint8_t(-columnBase));
}
#endif

#if defined(__SSE2__)
// What block row r adds to every lane: + (rowBase) in the high byte, - (columnBase) in the low.
__m128i RowBases(const LayerView& view, uint16_t r) {
  return _mm_set1_epi16(short(RowBaseBytes(view, r)));
}

// samples[k] := texA[a lane k] + texB[b lane k] for the eight lanes of a and b.
inline void SampleEight(const uint8_t* texA, const uint8_t* texB, __m128i a, __m128i b,
                        uint8_t* samples) {
  uint64_t a0 = uint64_t(_mm_cvtsi128_si64(a)),
           a1 = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a)));
  uint64_t b0 = uint64_t(_mm_cvtsi128_si64(b)),
           b1 = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(b, b)));
  for (uint8_t k = 0; k < 4; ++k) {
    samples[k] = uint8_t(texA[uint16_t(a0)] + texB[uint16_t(b0)]);
    samples[k + 4] = uint8_t(texA[uint16_t(a1)] + texB[uint16_t(b1)]);
    a0 >>= 16;
    a1 >>= 16;
    b0 >>= 16;
    b1 >>= 16;
  }
}

void BothLayersPacked(const LayerView& viewA, const LayerView& viewB, const uint8_t* texA,
                      const uint8_t* texB, uint8_t* d) {
  const PackedView packedA = PackView(viewA);
  const PackedView packedB = PackView(viewB);
  alignas(16) std::array<uint8_t, kBlocksPerRow> samples{};
  for (uint16_t r = 0; r < kBlockRows; ++r) {
    const __m128i baseA = RowBases(viewA, r);
    const __m128i baseB = RowBases(viewB, r);
    for (uint16_t q = 0; q < kBlocksPerRow; q = uint16_t(q + 8)) {
      const __m128i a =
          _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(&packedA.terms[q])), baseA);
      const __m128i b =
          _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(&packedB.terms[q])), baseB);
      SampleEight(texA, texB, a, b, &samples[q]);
    }
    uint8_t* top = d + rowOffset[2 * r];
    StoreBlockRows(samples.data(), top, top + kScreenWidth);
  }
}
#endif

#if defined(ZIRV_WASM_VECTORS)
// The SSE2 form's packed offsets, with the eight lanes read out of the register one by one.
inline void SampleEightSimd128(const uint8_t* texA, const uint8_t* texB, v128_t a, v128_t b,
                               uint8_t* samples) {
  samples[0] = uint8_t(texA[wasm_u16x8_extract_lane(a, 0)] + texB[wasm_u16x8_extract_lane(b, 0)]);
  samples[1] = uint8_t(texA[wasm_u16x8_extract_lane(a, 1)] + texB[wasm_u16x8_extract_lane(b, 1)]);
  samples[2] = uint8_t(texA[wasm_u16x8_extract_lane(a, 2)] + texB[wasm_u16x8_extract_lane(b, 2)]);
  samples[3] = uint8_t(texA[wasm_u16x8_extract_lane(a, 3)] + texB[wasm_u16x8_extract_lane(b, 3)]);
  samples[4] = uint8_t(texA[wasm_u16x8_extract_lane(a, 4)] + texB[wasm_u16x8_extract_lane(b, 4)]);
  samples[5] = uint8_t(texA[wasm_u16x8_extract_lane(a, 5)] + texB[wasm_u16x8_extract_lane(b, 5)]);
  samples[6] = uint8_t(texA[wasm_u16x8_extract_lane(a, 6)] + texB[wasm_u16x8_extract_lane(b, 6)]);
  samples[7] = uint8_t(texA[wasm_u16x8_extract_lane(a, 7)] + texB[wasm_u16x8_extract_lane(b, 7)]);
}

void BothLayersSimd128(const LayerView& viewA, const LayerView& viewB, const uint8_t* texA,
                       const uint8_t* texB, uint8_t* d) {
  const PackedView packedA = PackView(viewA);
  const PackedView packedB = PackView(viewB);
  alignas(16) std::array<uint8_t, kBlocksPerRow> samples{};
  for (uint16_t r = 0; r < kBlockRows; ++r) {
    const v128_t baseA = wasm_u16x8_splat(RowBaseBytes(viewA, r));
    const v128_t baseB = wasm_u16x8_splat(RowBaseBytes(viewB, r));
    for (uint16_t q = 0; q < kBlocksPerRow; q = uint16_t(q + 8)) {
      const v128_t a = wasm_i8x16_add(wasm_v128_load(&packedA.terms[q]), baseA);
      const v128_t b = wasm_i8x16_add(wasm_v128_load(&packedB.terms[q]), baseB);
      SampleEightSimd128(texA, texB, a, b, &samples[q]);
    }
    uint8_t* top = d + rowOffset[2 * r];
    StoreBlockRows(samples.data(), top, top + kScreenWidth);
  }
}
#endif

// Both layers in one pass, for a destination that is neither texture: each block is the sum
// of its two texels, written once.
void BothLayers(BufferHandle destination, BufferHandle textureA, BufferHandle textureB,
                uint8_t angleA, uint8_t angleB) {
  const LayerView viewA = ViewAt(angleA);
  const LayerView viewB = ViewAt(angleB);
  const uint8_t* texA = BufferBase(textureA);
  const uint8_t* texB = BufferBase(textureB);
  uint8_t* d = BufferBase(destination);
#if defined(__SSE2__)
  if (pc::HostVectorLevel() >= pc::VectorLevel::Sse2) {
    BothLayersPacked(viewA, viewB, texA, texB, d);
    return;
  }
#endif
#if defined(ZIRV_WASM_VECTORS)
  if (pc::HostVectorLevel() >= pc::VectorLevel::Simd128) {
    BothLayersSimd128(viewA, viewB, texA, texB, d);
    return;
  }
#endif
  std::array<uint16_t, kBlocksPerRow> indexA{};
  std::array<uint16_t, kBlocksPerRow> indexB{};
  std::array<uint8_t, kBlocksPerRow> samples{};
  for (uint16_t r = 0; r < kBlockRows; ++r) {
    uint8_t* top = d + rowOffset[2 * r];
    RowIndices(viewA, r, indexA.data());
    RowIndices(viewB, r, indexB.data());
    for (uint16_t q = 0; q < kBlocksPerRow; ++q) {
      samples[q] = uint8_t(texA[indexA[q]] + texB[indexB[q]]);
    }
    StoreBlockRows(samples.data(), top, top + kScreenWidth);
  }
}

}  // namespace

void DualRotoTexture(BufferHandle destination, BufferHandle textureA, BufferHandle textureB,
                     uint8_t angleA, uint8_t angleB) {
  if (destination != textureA && destination != textureB) {
    BothLayers(destination, textureA, textureB, angleA, angleB);
    return;
  }
  Layer<false>(destination, textureA, angleA);
  Layer<true>(destination, textureB, angleB);
}

}  // namespace zirv::graphics
