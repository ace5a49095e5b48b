// The cloud's point and step sets as the building, morphing and drawing steps see them.
#pragma once

#include <cstdint>

#include "graphics/internal/cloud_steps.h"
#include "graphics/particle_cloud.h"
#include "platform/pc.h"

namespace zirv::graphics {

struct CloudPoint {
  int16_t x;
  int16_t y;
  int16_t z;
};

struct CloudStep {
  int16_t dx;
  int16_t dy;
};

constexpr uint32_t kPointSetBytes = kCloudPoints * sizeof(CloudPoint);  // 7,200
constexpr uint32_t kStepSetBytes = kCloudPoints * sizeof(CloudStep);    // 4,800

// Host views of the sets (point i of the program's 1..1,200 is entry i - 1).
CloudPoint* PointSet(pc::FarPtr set);
CloudStep* StepSet(pc::FarPtr set);

}  // namespace zirv::graphics
