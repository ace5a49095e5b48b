#include "graphics/particle_cloud.h"

#include "graphics/effect_tables.h"
#include "graphics/projection.h"
#include "graphics/random.h"
#include "graphics/rotation_tables.h"
#include "graphics/text.h"

namespace zirv::graphics {

const std::array<std::string_view, 12> cloudNames = {
    "murvelot", "bistra", "quent",   "orv",   "tesk",  "lupane",
    "sevrang",  "kalbit", "remoluta", "hanterom", "gwibe", "fulsk",
};

ParticleClouds particleClouds;

namespace {

constexpr uint8_t kSolidBody = 15;
constexpr uint16_t kNameRows = 31;      // the rows sampled for a name
constexpr int16_t kGlyphPixelUnits = 64;
constexpr int16_t kNameCentreRow = 15;
constexpr uint16_t kNameJitter = 20;
constexpr uint16_t kRingJitter = 128;
constexpr int16_t kCloudViewDepth = 32512;

CloudPoint* Shape(uint8_t k) { return PointSet(particleClouds.cloudShapes[k]); }
CloudStep* Steps(uint8_t k) { return StepSet(particleClouds.cloudSteps[k]); }

int16_t Sub16(int16_t a, int16_t b) { return int16_t(uint16_t(uint16_t(a) - uint16_t(b))); }

// Five rings of jittered points, each ring smaller than the one before.
void BuildRings() {
  CloudPoint* ring = Shape(kRingShape);
  int16_t divisor = 48;
  for (uint16_t j = 1; j <= kCloudPoints; ++j) {
    int16_t x = Add16(RandomBelow(kRingJitter), sinTable[j % 256] / divisor);
    int16_t y = Add16(RandomBelow(kRingJitter), cosTable[j % 256] / divisor);
    ring[j - 1] = CloudPoint{x, y, kCloudDepth};
    if (j % 256 == 0) divisor = int16_t(divisor + 30);
  }
}

// A name drawn in the font, sampled at its solid pixels, one glyph pixel 64 units, centred
// on the name's width and on glyph row 15; the points left over copy earlier ones.
bool BuildName(uint8_t k, BufferHandle scratch, const GlyphFont& font) {
  CloudPoint* shape = Shape(k);
  FillRect(scratch, 0, 0, int16_t(kScreenWidth), 32, 0);
  DrawText(scratch, 0, 0, cloudNames[k], font);
  int16_t half = int16_t(uint16_t(TextWidth(cloudNames[k], font)) / 2);

  uint16_t n = 1;
  for (uint16_t m = 0; m < kNameRows; ++m) {
    for (uint16_t c = 0; c < kScreenWidth; ++c) {
      if (n > kCloudPoints) break;
      if (GetPixel(scratch, int16_t(c), int16_t(m)) != kSolidBody) continue;
      int16_t x = Add16(int32_t(Sub16(int16_t(c), half)) * kGlyphPixelUnits, RandomBelow(kNameJitter));
      int16_t y = Add16(int32_t(Sub16(int16_t(m), kNameCentreRow)) * kGlyphPixelUnits,
                        RandomBelow(kNameJitter));
      shape[n - 1] = CloudPoint{x, y, kCloudDepth};
      ++n;
    }
  }
  // Without a single point there is nothing to copy the rest from.
  if (n == 1) return false;

  for (; n <= kCloudPoints; ++n) {
    uint16_t r = uint16_t(RandomBelow(uint16_t(n - 1)) + 1);
    int16_t x = Add16(RandomBelow(kNameJitter), shape[r - 1].x);
    int16_t y = Add16(RandomBelow(kNameJitter), shape[r - 1].y);
    shape[n - 1] = CloudPoint{x, y, kCloudDepth};
  }
  return true;
}

CloudStep StepBetween(const CloudPoint& from, int16_t toX, int16_t toY) {
  return CloudStep{int16_t(Sub16(from.x, toX) / 32), int16_t(Sub16(from.y, toY) / 32)};
}

// Step set k leads from shape k - 1 to shape k, set 12 from the rings to the first name and
// set 0 from the last name to a plain ring of radius about 3277.
void BuildSteps() {
  for (uint16_t i = 1; i <= kCloudPoints; ++i) {
    uint16_t p = uint16_t(i - 1);
    for (uint8_t k = 1; k <= 11; ++k) {
      Steps(k)[p] = StepBetween(Shape(uint8_t(k - 1))[p], Shape(k)[p].x, Shape(k)[p].y);
    }
    Steps(kRingShape)[p] = StepBetween(Shape(kRingShape)[p], Shape(0)[p].x, Shape(0)[p].y);
    Steps(0)[p] = StepBetween(Shape(11)[p], int16_t(sinTable[i % 256] / 5),
                              int16_t(cosTable[i % 256] / 5));
  }
}

}  // namespace

CloudPoint* PointSet(pc::FarPtr set) { return reinterpret_cast<CloudPoint*>(pc::Memory(set)); }
CloudStep* StepSet(pc::FarPtr set) { return reinterpret_cast<CloudStep*>(pc::Memory(set)); }

void AllocParticleClouds() {
  particleClouds.projectedCloud = pc::GetMem(kPointSetBytes);
  for (uint8_t k = 0; k < kCloudShapes; ++k) {
    particleClouds.cloudSteps[k] = pc::GetMem(kStepSetBytes);
    particleClouds.cloudShapes[k] = pc::GetMem(kPointSetBytes);
  }
}

void FreeParticleClouds() {
  pc::FreeMem(particleClouds.projectedCloud, kPointSetBytes);
  for (uint8_t k = 0; k < kCloudShapes; ++k) {
    pc::FreeMem(particleClouds.cloudSteps[k], kStepSetBytes);
    pc::FreeMem(particleClouds.cloudShapes[k], kPointSetBytes);
  }
  particleClouds = ParticleClouds{};
}

CloudBuild BuildParticleClouds(BufferHandle scratch, const GlyphFont& font) {
  BuildRings();
  for (uint8_t k = 0; k < 12; ++k) {
    if (!BuildName(k, scratch, font)) {
      ClearBuffer(scratch, 0);
      return CloudBuild::NameWithoutPoints;
    }
  }
  BuildSteps();
  ClearBuffer(scratch, 0);
  return CloudBuild::Built;
}

void MorphStep(uint8_t k) {
  CloudPoint* cloud = PointSet(particleClouds.activeCloud);
  const CloudStep* steps = Steps(k);
  for (uint16_t i = 0; i < kCloudPoints; ++i) {
    cloud[i].x = Sub16(cloud[i].x, steps[i].dx);
    cloud[i].y = Sub16(cloud[i].y, steps[i].dy);
  }
}

void RotateCloud(uint8_t angle) {
  const int16_t s = sinTable[angle], c = cosTable[angle];
  const int16_t wave = waveTable[angle];
  const CloudPoint* cloud = PointSet(particleClouds.activeCloud);
  CloudPoint* projected = PointSet(particleClouds.projectedCloud);
  for (uint16_t i = 0; i < kCloudPoints; ++i) {
    const CloudPoint& p = cloud[i];
    projected[i] = CloudPoint{Sub16(mul(p.x, c), mul(p.y, s)), Add16(mul(p.y, c), mul(p.x, s)),
                              Add16(p.z, wave)};
  }
}

void DrawCloud(BufferHandle buffer) {
  uint8_t* base = BufferBase(buffer);
  const CloudPoint* projected = PointSet(particleClouds.projectedCloud);
  for (uint16_t i = 0; i < kCloudPoints; ++i) {
    const CloudPoint& p = projected[i];
    int16_t d = Sub16(kCloudViewDepth, p.z);
    int16_t qx, qy;
    if (!ProjectCoordinate(p.x, d, qx) || !ProjectCoordinate(p.y, d, qy)) continue;
    int16_t sx = Add16(qx, 160);
    int16_t sy = Add16(qy, 100);
    // A 4x4 dot that fits the image whole; column 319 and row 199 stay untouched.
    if (sx < 0 || sx >= 316 || sy < 0 || sy >= 196) continue;
    uint8_t* dot = base + rowOffset[uint16_t(sy)] + sx;
    for (int row = 0; row < 4; ++row, dot += kScreenWidth) {
      for (int column = 0; column < 4; ++column) dot[column] = uint8_t(dot[column] + 3);
    }
  }
}

}  // namespace zirv::graphics
