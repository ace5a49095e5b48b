#include "graphics/screen_buffer.h"

#include <algorithm>
#include <cstring>

#include "graphics/internal/buffer_steps.h"
#include "platform/pc.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(ZIRV_X86_VECTORS)
#include <immintrin.h>
#define ZIRV_AVX512_SPRITE 1
#endif
#if defined(ZIRV_WASM_VECTORS)
#include <wasm_simd128.h>
#endif

namespace zirv::graphics {

std::array<uint16_t, kScreenHeight> rowOffset{};

namespace {

constexpr uint32_t kBlockBytes = 65536;

// Splits a run at a 16-bit offset into the part up to the end of the block and the part that
// wrapped to offset 0; a run is never longer than the block.
struct Split {
  uint32_t first;
  uint32_t second;
};
Split SplitRun(uint16_t offset, uint32_t length) {
  if (length > kBlockBytes) length = kBlockBytes;
  uint32_t room = kBlockBytes - offset;
  return length <= room ? Split{length, 0} : Split{room, length - room};
}

void AddBytes(uint8_t* destination, uint32_t length, uint8_t amount) {
  for (uint32_t i = 0; i < length; ++i) destination[i] = uint8_t(destination[i] + amount);
}

}  // namespace

void FillSpan(uint8_t* base, uint16_t offset, uint32_t length, uint8_t colour) {
  Split s = SplitRun(offset, length);
  std::memset(base + offset, colour, s.first);
  if (s.second != 0) std::memset(base, colour, s.second);
}

void AddSpan(uint8_t* base, uint16_t offset, uint32_t length, uint8_t amount) {
  Split s = SplitRun(offset, length);
  AddBytes(base + offset, s.first, amount);
  if (s.second != 0) AddBytes(base, s.second, amount);
}

void CopyToSpan(uint8_t* base, uint16_t offset, const uint8_t* source, uint32_t length) {
  Split s = SplitRun(offset, length);
  std::memmove(base + offset, source, s.first);
  if (s.second != 0) std::memmove(base, source + s.first, s.second);
}

void CopyFromSpan(const uint8_t* base, uint16_t offset, uint8_t* destination, uint32_t length) {
  Split s = SplitRun(offset, length);
  std::memmove(destination, base + offset, s.first);
  if (s.second != 0) std::memmove(destination + s.first, base, s.second);
}

void InitRowOffsets() {
  for (uint16_t y = 0; y < kScreenHeight; ++y) rowOffset[y] = uint16_t(y * kScreenWidth);
}

void AllocScreenBuffer(ScreenBuffer& buffer) {
  // The heap hands out blocks at offset 0 of their own segment, so the segment alone names
  // the buffer and offsets 0..65,535 reach exactly its 64 KB.
  buffer.block = pc::GetMem(kScreenBufferRequest);
  buffer.handle = buffer.block.segment;
}

void FreeScreenBuffer(ScreenBuffer& buffer) {
  // Drawing through a released record must not scribble over freed memory: it goes to the
  // screen instead. A record already released is left alone.
  if (buffer.block != pc::FarPtr{}) {
    pc::FreeMem(buffer.block, kScreenBufferRequest);
    buffer.block = pc::FarPtr{};
  }
  buffer.handle = displayMemory;
}

void ClearBuffer(BufferHandle buffer, uint8_t colour) {
  std::memset(BufferBase(buffer), colour, kImageBytes);
}

void PutPixel(BufferHandle buffer, int16_t x, int16_t y, uint8_t colour) {
  BufferBase(buffer)[PixelOffset(x, y)] = colour;
}

uint8_t GetPixel(BufferHandle buffer, int16_t x, int16_t y) {
  return BufferBase(buffer)[PixelOffset(x, y)];
}

void AddPixel(BufferHandle buffer, int16_t x, int16_t y, uint8_t amount) {
  uint8_t& pixel = BufferBase(buffer)[PixelOffset(x, y)];
  pixel = uint8_t(pixel + amount);
}

void FillRect(BufferHandle buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
  int32_t width = int32_t(x2) - int32_t(x1);
  int32_t height = int32_t(y2) - int32_t(y1);
  if (width <= 0 || height <= 0) return;
  uint8_t* base = BufferBase(buffer);
  uint16_t offset = PixelOffset(x1, y1);
  for (int32_t row = 0; row < height; ++row) {
    FillSpan(base, offset, uint32_t(width), colour);
    offset = uint16_t(offset + kScreenWidth);
  }
}

namespace {

// A sprite row as defined: bytes 0 are transparent; the offset wraps within the block.
void SpriteRowPlain(uint8_t* base, uint16_t offset, const uint8_t* source, uint16_t width) {
  for (uint16_t column = 0; column < width; ++column) {
    uint8_t v = source[column];
    if (v != 0) base[uint16_t(offset + column)] = v;
  }
}

#if defined(__SSE2__)
// Sixteen bytes at a time; a row of 16 or more ends with a vector that ends at the row's end,
// blended from the bytes as they were before the row was written, so the bytes it shares
// with the vector before it get the same value twice.
void SpriteRowSse2(uint8_t* at, const uint8_t* source, uint16_t width) {
  const __m128i zero = _mm_setzero_si128();
  auto blend = [&](uint32_t column) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + column));
    __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + column));
    return _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(v, zero), old), v);
  };
  const uint32_t last = uint32_t(width) - 16u;
  const __m128i tail = blend(last);
  for (uint32_t column = 0; column < last; column += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + column), blend(column));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at + last), tail);
}
#endif

#if defined(ZIRV_WASM_VECTORS)
// The same as the SSE2 form.
void SpriteRowSimd128(uint8_t* at, const uint8_t* source, uint16_t width) {
  const v128_t zero = wasm_i8x16_splat(0);
  auto blend = [&](uint32_t column) {
    const v128_t v = wasm_v128_load(source + column);
    const v128_t old = wasm_v128_load(at + column);
    return wasm_v128_bitselect(old, v, wasm_i8x16_eq(v, zero));
  };
  const uint32_t last = uint32_t(width) - 16u;
  const v128_t tail = blend(last);
  for (uint32_t column = 0; column < last; column += 16) {
    wasm_v128_store(at + column, blend(column));
  }
  wasm_v128_store(at + last, tail);
}
#endif

#if defined(ZIRV_AVX512_SPRITE)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Up to 64 bytes in one masked store of the bytes that are not 0.
__attribute__((target("avx512f,avx512bw"))) void SpriteRowAvx512(uint8_t* at, const uint8_t* source,
                                                                 uint16_t width) {
  for (uint32_t column = 0; column < width; column += 64) {
    const uint32_t n = std::min<uint32_t>(uint32_t(width) - column, 64u);
    const __mmask64 inside = n == 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
    const __m512i v = _mm512_maskz_loadu_epi8(inside, source + column);
    _mm512_mask_storeu_epi8(at + column, _mm512_test_epi8_mask(v, v), v);
  }
}
#pragma GCC diagnostic pop
#endif

}  // namespace

void DrawSprite(BufferHandle buffer, int16_t x, int16_t y, uint16_t width, uint8_t height,
                const uint8_t* source) {
  uint8_t* base = BufferBase(buffer);
  uint16_t offset = PixelOffset(x, y);
  // Sprite bytes from outside the buffer can be blended many at a time; from inside it,
  // every byte written may be one read later, so they go one by one.
  const bool apart = source + uint32_t(width) * height <= base || source >= base + kBlockBytes;
  // A build with no vector forms at all leaves the level unread.
  [[maybe_unused]] const pc::VectorLevel level =
      apart ? pc::HostVectorLevel() : pc::VectorLevel::Portable;
  for (uint16_t row = 0; row < height; ++row) {
    // Whole rows only while the row does not wrap past the end of the 64 KB block.
    [[maybe_unused]] const bool whole = uint32_t(offset) + width <= kBlockBytes;
#if defined(ZIRV_AVX512_SPRITE)
    if (whole && level >= pc::VectorLevel::Avx512) {
      SpriteRowAvx512(base + offset, source, width);
    } else
#endif
#if defined(__SSE2__)
        if (whole && width >= 16 && level >= pc::VectorLevel::Sse2) {
      SpriteRowSse2(base + offset, source, width);
    } else
#endif
#if defined(ZIRV_WASM_VECTORS)
        if (whole && width >= 16 && level >= pc::VectorLevel::Simd128) {
      SpriteRowSimd128(base + offset, source, width);
    } else
#endif
    {
      SpriteRowPlain(base, offset, source, width);
    }
    source += width;
    offset = uint16_t(offset + kScreenWidth);
  }
}

void CopyBuffer(BufferHandle source, BufferHandle destination) {
  if (source == destination) return;
  // The image only: the bytes past 64,000 are neither read nor written.
  std::memmove(BufferBase(destination), BufferBase(source), kImageBytes);
}

void CopyFaded(BufferHandle source, BufferHandle destination, uint8_t amount) {
  const uint8_t* s = BufferBase(source);
  uint8_t* d = BufferBase(destination);
  uint32_t i = 0;
#if defined(__SSE2__)
  // Each pixel is lowered on its own and stops at 0: an unsigned saturating subtraction.
  const __m128i a = _mm_set1_epi8(char(amount));
  for (; i + 16 <= kImageBytes; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_subs_epu8(v, a));
  }
#endif
#if defined(ZIRV_WASM_VECTORS)
  if (pc::HostVectorLevel() >= pc::VectorLevel::Simd128) {
    const v128_t a = wasm_u8x16_splat(amount);
    for (; i + 16 <= kImageBytes; i += 16) {
      wasm_v128_store(d + i, wasm_u8x16_sub_sat(wasm_v128_load(s + i), a));
    }
  }
#endif
  for (; i < kImageBytes; ++i) d[i] = s[i] >= amount ? uint8_t(s[i] - amount) : uint8_t(0);
}

void AddBuffer(BufferHandle source, BufferHandle destination) {
  const uint8_t* s = BufferBase(source);
  uint8_t* d = BufferBase(destination);
  uint32_t i = 0;
#if defined(__SSE2__)
  // Every pixel wraps on its own: no carry runs from one pixel into its neighbour.
  for (; i + 16 <= kImageBytes; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_add_epi8(w, v));
  }
#endif
#if defined(ZIRV_WASM_VECTORS)
  if (pc::HostVectorLevel() >= pc::VectorLevel::Simd128) {
    for (; i + 16 <= kImageBytes; i += 16) {
      wasm_v128_store(d + i, wasm_i8x16_add(wasm_v128_load(d + i), wasm_v128_load(s + i)));
    }
  }
#endif
  for (; i < kImageBytes; ++i) d[i] = uint8_t(d[i] + s[i]);
}

}  // namespace zirv::graphics
