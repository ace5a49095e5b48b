#include "graphics/screen_buffer.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

void FillRect(BufferHandle buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
              uint8_t colour) {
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

void DrawSprite(BufferHandle buffer, int16_t x, int16_t y, uint16_t width, uint8_t height,
                const uint8_t* source) {
  uint8_t* base = BufferBase(buffer);
  uint16_t offset = PixelOffset(x, y);
  // Sprite bytes from outside the buffer can be blended sixteen at a time; from inside it,
  // every byte written may be one read later, so they go one by one.
#if defined(__SSE2__)
  const bool apart = source + uint32_t(width) * height <= base || source >= base + kBlockBytes;
#endif
  for (uint16_t row = 0; row < height; ++row) {
    uint16_t column = 0;
#if defined(__SSE2__)
    // Only while the row does not wrap past the end of the 64 KB block.
    if (apart) {
      const __m128i zero = _mm_setzero_si128();
      for (; column + 16u <= width && uint32_t(offset) + column + 16u <= kBlockBytes;
           column = uint16_t(column + 16)) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + column));
        __m128i* at = reinterpret_cast<__m128i*>(base + offset + column);
        __m128i transparent = _mm_cmpeq_epi8(v, zero);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(transparent, _mm_loadu_si128(at)), v));
      }
    }
#endif
    for (; column < width; ++column) {
      uint8_t v = source[column];
      if (v != 0) base[uint16_t(offset + column)] = v;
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
  for (; i < kImageBytes; ++i) d[i] = uint8_t(d[i] + s[i]);
}

}  // namespace zirv::graphics
