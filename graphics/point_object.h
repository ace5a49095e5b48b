// The tumbling cloud of soft glowing blobs: a few 3D points rotated about three axes,
// projected with a perspective division and drawn as additive glow sprites that saturate.
#pragma once

#include <cstdint>

#include "graphics/screen_buffer.h"
#include "platform/pc.h"

namespace zirv::graphics {

struct Point3 {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
};

// Both lists run from the most recently added point back to the first; the k-th rotated node
// is the rotation of the k-th source node.
struct PointObject {
  pc::FarPtr sourceList{};
  pc::FarPtr rotatedList{};
  int16_t distance = 0;  // added to the projection divisor
  uint16_t count = 0;
  uint8_t glowLimit = 0;  // the colour at which the glow saturates
};

void PointObjectInit(PointObject& object);
void AddPoint(const Point3& point, PointObject& object);
void RotatePoints(uint8_t angleX, uint8_t angleY, uint8_t angleZ, PointObject& object);
void DrawPointObject(BufferHandle buffer, const PointObject& object);
void PointObjectDone(PointObject& object);

}  // namespace zirv::graphics
