#include "graphics/point_object.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/data/glow_sprite.h"
#include "graphics/projection.h"
#include "graphics/rotation_tables.h"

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

  uint8_t* base = BufferBase(buffer);
  const uint8_t* source = sprite + skipRows * int32_t(width) + skipLeft;
  uint8_t* row = base + RowStart(int16_t(screenY)) + screenX;
#if defined(__SSE2__)
  // A sum past 255 ends at the limit either way, so a saturating add gives the same minimum.
  const __m128i limits = _mm_set1_epi8(char(limit));
#endif
  for (int32_t r = 0; r < rows; ++r) {
    int32_t c = 0;
#if defined(__SSE2__)
    for (; c + 16 <= columns; c += 16) {
      __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + c));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + c), _mm_min_epu8(_mm_adds_epu8(p, v), limits));
    }
#endif
    for (; c < columns; ++c) {
      // The sum is not cut to 8 bits, so a pixel above the limit drops to it even under a 0.
      row[c] = uint8_t(std::min<uint16_t>(uint16_t(row[c] + source[c]), limit));
    }
    source += width;
    row += kScreenWidth;
  }
}

void PointObjectDone(PointObject& object) {
  FreeList(object.sourceList);
  FreeList(object.rotatedList);
  object.sourceList = pc::FarPtr{};
  object.rotatedList = pc::FarPtr{};
  object.count = 0;
}

}  // namespace zirv::graphics
