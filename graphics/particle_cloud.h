// The greetings cloud: 1,200 dots that spin about the view axis, pulse in depth and flow from
// one shape to the next in 32 equal steps. The shapes (the opening rings and the twelve names
// spelled in the glyph font) and the step sets between them are computed once at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "graphics/glyph_font.h"
#include "graphics/screen_buffer.h"
#include "platform/pc.h"

namespace zirv::graphics {

constexpr uint16_t kCloudPoints = 1200;
constexpr uint8_t kCloudShapes = 13;  // the twelve names, then the rings
constexpr uint8_t kRingShape = 12;
constexpr int16_t kCloudDepth = 28672;

// The names as the shapes are built from them.
extern const std::array<std::string_view, 12> cloudNames;

// The point and step sets live on the heap; activeCloud designates one of cloudShapes.
struct ParticleClouds {
  pc::FarPtr projectedCloud{};
  std::array<pc::FarPtr, kCloudShapes> cloudShapes{};
  std::array<pc::FarPtr, kCloudShapes> cloudSteps{};
  pc::FarPtr activeCloud{};
};
extern ParticleClouds particleClouds;

// The projected set first, then for every k step set k and point set k.
void AllocParticleClouds();
// In the same order as the allocation.
void FreeParticleClouds();

enum class CloudBuild : uint8_t {
  Built,
  // A name gave no pixel of the strokes' solid body, so its shape would have no points.
  NameWithoutPoints,
};

// Fills every point set and step set, drawing the names into `scratch` with `font`; leaves
// `scratch` cleared to 0. Stops at the first name that gives no points.
CloudBuild BuildParticleClouds(BufferHandle scratch, const GlyphFont& font);

void MorphStep(uint8_t k);
void RotateCloud(uint8_t angle);
void DrawCloud(BufferHandle buffer);

}  // namespace zirv::graphics
