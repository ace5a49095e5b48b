#include "graphics/point_object.h"

#include <algorithm>

#include "graphics/internal/buffer_steps.h"
#include "graphics/internal/point_steps.h"
#include "platform/pc.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(ZIRV_X86_VECTORS)
#include <immintrin.h>
#define ZIRV_AVX512_GLOW 1
#endif
#if defined(ZIRV_WASM_VECTORS)
#include <wasm_simd128.h>
#endif

#include "graphics/data/glow_sprite.h"
#include "graphics/internal/projection.h"
#include "graphics/internal/rotation_steps.h"

namespace zirv::graphics {

namespace {

constexpr uint32_t kNodeBytes = sizeof(PointNode);
constexpr int16_t kViewDepth = 32512;
constexpr int16_t kCentreX = 132;  // top-left of the sprite for a point on the axis
constexpr int16_t kCentreY = 72;

PointNode& Node(pc::FarPtr at) { return *reinterpret_cast<PointNode*>(pc::Memory(at)); }
bool IsEnd(pc::FarPtr at) { return at == pc::FarPtr{}; }

pc::FarPtr NewNode(pc::FarPtr next) {
  pc::FarPtr at = pc::GetMem(kNodeBytes);
  PointNode& node = Node(at);
  node = PointNode{0, 0, 0, next};
  return at;
}

void FreeList(pc::FarPtr at) {
  while (!IsEnd(at)) {
    pc::FarPtr next = Node(at).next;
    pc::FreeMem(at, kNodeBytes);
    at = next;
  }
}

}  // namespace

void PointObjectInit(PointObject& object) {
  object.sourceList = pc::FarPtr{};
  object.rotatedList = pc::FarPtr{};
  object.distance = 0;
  object.count = 0;
}

void AddPoint(const Point3& point, PointObject& object) {
  object.sourceList = NewNode(object.sourceList);
  PointNode& source = Node(object.sourceList);
  source.x = point.x;
  source.y = point.y;
  source.z = point.z;
  // Its partner in the rotated list is filled by the next rotation.
  object.rotatedList = NewNode(object.rotatedList);
  object.count = uint16_t(object.count + 1);
}

void RotatePoints(uint8_t angleX, uint8_t angleY, uint8_t angleZ, PointObject& object) {
  const int16_t cX = cosTable[angleX], sX = sinTable[angleX];
  const int16_t cY = cosTable[angleY], sY = sinTable[angleY];
  const int16_t cZ = cosTable[angleZ], sZ = sinTable[angleZ];
  pc::FarPtr from = object.sourceList;
  pc::FarPtr to = object.rotatedList;
  for (uint16_t n = 0; n < object.count && !IsEnd(from) && !IsEnd(to); ++n) {
    const PointNode& s = Node(from);
    // About x first; at angle 0 this step trades y and z.
    int16_t y1 = Add16(mul(s.z, cX), -mul(s.y, sX));
    int16_t z1 = Add16(mul(s.y, cX), mul(s.z, sX));
    int16_t x2 = Add16(mul(s.x, cY), -mul(z1, sY));
    int16_t z2 = Add16(mul(z1, cY), mul(s.x, sY));
    int16_t x3 = Add16(mul(x2, cZ), -mul(y1, sZ));
    int16_t y3 = Add16(mul(y1, cZ), mul(x2, sZ));
    PointNode& r = Node(to);
    r.x = x3;
    r.y = y3;
    r.z = z2;
    from = s.next;
    to = r.next;
  }
}

void DrawPointObject(BufferHandle buffer, const PointObject& object) {
  pc::FarPtr at = object.rotatedList;
  for (uint16_t n = 0; n < object.count && !IsEnd(at); ++n) {
    const PointNode& p = Node(at);
    at = p.next;
    // The divisor wraps to 16 bits: with the show's distance it turns negative for nearly
    // every point, which mirrors the cloud through the centre and shrinks it.
    int16_t d = Add16(Add16(kViewDepth, -int32_t(p.z)), object.distance);
    int16_t qx, qy;
    if (!ProjectCoordinate(p.x, d, qx) || !ProjectCoordinate(p.y, d, qy)) continue;
    int16_t sx = Add16(qx, kCentreX);
    int16_t sy = Add16(qy, kCentreY);
    if (sx > -int16_t(kGlowSize) && sx < 319 && sy > -int16_t(kGlowSize) && sy <= 199) {
      BlitGlow(buffer, sx, sy, kGlowSize, kGlowSize, object.glowLimit, glowSprite);
    }
  }
}

namespace {

// A glow row as defined: the sum is not cut to 8 bits, so a pixel above the limit drops to it
// even under a 0.
void GlowRowPlain(uint8_t* row, const uint8_t* source, int32_t columns, uint8_t limit) {
  for (int32_t c = 0; c < columns; ++c) {
    row[c] = uint8_t(std::min<uint16_t>(uint16_t(row[c] + source[c]), limit));
  }
}

#if defined(__SSE2__)
// A sum past 255 ends at the limit either way, so a saturating add gives the same minimum.
// A row of 16 or more columns is covered by whole vectors, the last one ending at the row's
// end; it is worked out before any other is stored, so the columns it shares with the one
// before it get the same bytes twice.
void GlowRowsSse2(uint8_t* row, const uint8_t* source, uint16_t width, int32_t rows,
                  int32_t columns, uint8_t limit) {
  const __m128i limits = _mm_set1_epi8(char(limit));
  auto glow = [&](const uint8_t* p, const uint8_t* v) {
    return _mm_min_epu8(_mm_adds_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(v))),
                        limits);
  };
  for (int32_t r = 0; r < rows; ++r, source += width, row += kScreenWidth) {
    if (columns < 16) {
      GlowRowPlain(row, source, columns, limit);
      continue;
    }
    const int32_t last = columns - 16;
    const __m128i tail = glow(row + last, source + last);
    for (int32_t c = 0; c < last; c += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + c), glow(row + c, source + c));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + last), tail);
  }
}
#endif

#if defined(ZIRV_WASM_VECTORS)
// The same as the SSE2 form.
void GlowRowsSimd128(uint8_t* row, const uint8_t* source, uint16_t width, int32_t rows,
                     int32_t columns, uint8_t limit) {
  const v128_t limits = wasm_u8x16_splat(limit);
  auto glow = [&](const uint8_t* p, const uint8_t* v) {
    return wasm_u8x16_min(wasm_u8x16_add_sat(wasm_v128_load(p), wasm_v128_load(v)), limits);
  };
  for (int32_t r = 0; r < rows; ++r, source += width, row += kScreenWidth) {
    if (columns < 16) {
      GlowRowPlain(row, source, columns, limit);
      continue;
    }
    const int32_t last = columns - 16;
    const v128_t tail = glow(row + last, source + last);
    for (int32_t c = 0; c < last; c += 16) wasm_v128_store(row + c, glow(row + c, source + c));
    wasm_v128_store(row + last, tail);
  }
}
#endif

#if defined(ZIRV_AVX512_GLOW)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Up to 64 columns of a row in one masked load and store: the bytes past the row's end are
// neither read nor written.
__attribute__((target("avx512f,avx512bw"))) void GlowRowsAvx512(uint8_t* row, const uint8_t* source,
                                                                uint16_t width, int32_t rows,
                                                                int32_t columns, uint8_t limit) {
  const __m512i limits = _mm512_set1_epi8(char(limit));
  for (int32_t r = 0; r < rows; ++r, source += width, row += kScreenWidth) {
    for (int32_t c = 0; c < columns; c += 64) {
      const int32_t n = std::min<int32_t>(columns - c, 64);
      const __mmask64 mask = n == 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
      const __m512i p = _mm512_maskz_loadu_epi8(mask, row + c);
      const __m512i v = _mm512_maskz_loadu_epi8(mask, source + c);
      _mm512_mask_storeu_epi8(row + c, mask, _mm512_min_epu8(_mm512_adds_epu8(p, v), limits));
    }
  }
}
#pragma GCC diagnostic pop
#endif

void GlowRows(uint8_t* row, const uint8_t* source, uint16_t width, int32_t rows, int32_t columns,
              uint8_t limit) {
  [[maybe_unused]] const pc::VectorLevel level = pc::HostVectorLevel();
#if defined(ZIRV_AVX512_GLOW)
  if (level >= pc::VectorLevel::Avx512) {
    GlowRowsAvx512(row, source, width, rows, columns, limit);
    return;
  }
#endif
#if defined(__SSE2__)
  if (level >= pc::VectorLevel::Sse2) {
    GlowRowsSse2(row, source, width, rows, columns, limit);
    return;
  }
#endif
#if defined(ZIRV_WASM_VECTORS)
  if (level >= pc::VectorLevel::Simd128) {
    GlowRowsSimd128(row, source, width, rows, columns, limit);
    return;
  }
#endif
  for (int32_t r = 0; r < rows; ++r, source += width, row += kScreenWidth) {
    GlowRowPlain(row, source, columns, limit);
  }
}

}  // namespace

void BlitGlow(BufferHandle buffer, int16_t x, int16_t y, uint16_t width, uint16_t height,
              uint8_t limit, const uint8_t* sprite) {
  int32_t rows = height, columns = width;
  int32_t skipRows = 0, skipLeft = 0, screenX = x, screenY = y;
  if (y < 0) {
    skipRows = -int32_t(y);
    rows = int32_t(height) + y;
    screenY = 0;
  } else if (int32_t(y) + height > kScreenHeight) {
    rows = kScreenHeight - int32_t(y);
  }
  if (x < 0) {
    skipLeft = -int32_t(x);
    columns = int32_t(width) + x;
    screenX = 0;
  } else if (int32_t(x) + width > kScreenWidth) {
    columns = kScreenWidth - int32_t(x);
  }
  // Nothing of the sprite is left on the image.
  if (rows <= 0 || columns <= 0) return;

  uint8_t* row = BufferBase(buffer) + RowStart(int16_t(screenY)) + screenX;
  GlowRows(row, sprite + skipRows * int32_t(width) + skipLeft, width, rows, columns, limit);
}

void PointObjectDone(PointObject& object) {
  FreeList(object.sourceList);
  FreeList(object.rotatedList);
  object.sourceList = pc::FarPtr{};
  object.rotatedList = pc::FarPtr{};
  object.count = 0;
}

}  // namespace zirv::graphics
