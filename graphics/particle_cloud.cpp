#include "graphics/particle_cloud.h"

#include <cstring>

#include "graphics/internal/buffer_steps.h"
#include "graphics/internal/cloud_steps.h"
#include "platform/pc.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(ZIRV_X86_VECTORS)
#include <immintrin.h>
#define ZIRV_WIDE_CLOUD 1
#endif

#include "graphics/effect_tables.h"
#include "graphics/internal/projection.h"
#include "graphics/internal/rotation_steps.h"
#include "graphics/internal/text_steps.h"
#include "graphics/random.h"
#include "graphics/text.h"

namespace zirv::graphics {

const std::array<std::string_view, 12> cloudNames = {
    "murvelot", "bistra", "quent",    "orv",      "tesk",  "lupane",
    "sevrang",  "kalbit", "remoluta", "hanterom", "gwibe", "fulsk",
};

ParticleClouds particleClouds;

namespace {

constexpr uint8_t kSolidBody = 15;
constexpr uint16_t kNameRows = 31;  // the rows sampled for a name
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
      int16_t x =
          Add16(int32_t(Sub16(int16_t(c), half)) * kGlyphPixelUnits, RandomBelow(kNameJitter));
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
    Steps(0)[p] =
        StepBetween(Shape(11)[p], int16_t(sinTable[i % 256] / 5), int16_t(cosTable[i % 256] / 5));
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

namespace {

// Adds 3 to each of the 16 pixels of a dot, every pixel on its own (four at a time, without a
// carry from one into the next).
void AddDot(uint8_t* dot) {
  for (int row = 0; row < 4; ++row, dot += kScreenWidth) {
    uint32_t word;
    std::memcpy(&word, dot, 4);
#if defined(__SSE2__)
    // Each row on its own through a vector register: a byte add that carries nowhere.
    word =
        uint32_t(_mm_cvtsi128_si32(_mm_add_epi8(_mm_cvtsi32_si128(int(word)), _mm_set1_epi8(3))));
#else
    const uint32_t low7 = (word & 0x7F7F7F7Fu) + 0x03030303u;
    word = low7 ^ (word & 0x80808080u);
#endif
    std::memcpy(dot, &word, 4);
  }
}

void DrawProjectedDot(uint8_t* base, const CloudPoint& p) {
  int16_t d = Sub16(kCloudViewDepth, p.z);
  int16_t qx, qy;
  if (!ProjectCoordinate(p.x, d, qx) || !ProjectCoordinate(p.y, d, qy)) return;
  int16_t sx = Add16(qx, 160);
  int16_t sy = Add16(qy, 100);
  // A 4x4 dot that fits the image whole; column 319 and row 199 stay untouched.
  if (sx < 0 || sx >= 316 || sy < 0 || sy >= 196) return;
  AddDot(base + rowOffset[uint16_t(sy)] + sx);
}

#if defined(ZIRV_WIDE_CLOUD)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Eight points at a time. The quotient of a dividend below 2^24 in size by a 16-bit divisor
// is exact in double precision up to far less than the distance 1/|d| of a true fraction from
// the next whole number, so truncating the rounded quotient truncates the true one. A dot is
// drawn when sx = q + 160 lies in 0..315, that is when q lies in -160..155 (a q that wraps
// the 16-bit sum is far outside), and the same for sy with 100 and 195.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq"))) uint16_t ProjectEight(
    const CloudPoint* points, int16_t* sx, int16_t* sy) {
  const __m512i words = _mm512_maskz_loadu_epi16(__mmask32(0xFFFFFF), points);
  // The x, y and z words of the eight points, each set in a 128-bit quarter of its own.
  alignas(64) static constexpr uint16_t kPick[32] = {0,  3,  6,  9,  12, 15, 18, 21, 1,  4,  7,
                                                     10, 13, 16, 19, 22, 2,  5,  8,  11, 14, 17,
                                                     20, 23, 0,  0,  0,  0,  0,  0,  0,  0};
  const __m512i pick = _mm512_load_si512(kPick);
  const __m512i lanes = _mm512_permutexvar_epi16(pick, words);
  const __m128i x = _mm512_castsi512_si128(lanes);
  const __m128i y = _mm512_extracti32x4_epi32(lanes, 1);
  const __m128i z = _mm512_extracti32x4_epi32(lanes, 2);
  const __m128i d = _mm_sub_epi16(_mm_set1_epi16(kCloudViewDepth), z);
  const __m512d divisor = _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(d));
  const __m512d scale = _mm512_set1_pd(256.0);
  const __m256i qx = _mm512_cvttpd_epi32(
      _mm512_div_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(x)), scale), divisor));
  const __m256i qy = _mm512_cvttpd_epi32(
      _mm512_div_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(y)), scale), divisor));
  const __m256i px = _mm256_add_epi32(qx, _mm256_set1_epi32(160));
  const __m256i py = _mm256_add_epi32(qy, _mm256_set1_epi32(100));
  __mmask8 inside = _mm256_cmpneq_epi32_mask(_mm256_cvtepi16_epi32(d), _mm256_setzero_si256());
  inside &= _mm256_cmplt_epu32_mask(px, _mm256_set1_epi32(316));
  inside &= _mm256_cmplt_epu32_mask(py, _mm256_set1_epi32(196));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sx), _mm256_cvtepi32_epi16(px));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sy), _mm256_cvtepi32_epi16(py));
  return inside;
}
#pragma GCC diagnostic pop

void DrawCloudWide(uint8_t* base, const CloudPoint* projected) {
  static_assert(kCloudPoints % 8 == 0);
  alignas(16) int16_t sx[8], sy[8];
  for (uint16_t i = 0; i < kCloudPoints; i = uint16_t(i + 8)) {
    uint16_t inside = ProjectEight(projected + i, sx, sy);
    for (; inside != 0; inside = uint16_t(inside & (inside - 1))) {
      const int lane = __builtin_ctz(inside);
      AddDot(base + rowOffset[uint16_t(sy[lane])] + sx[lane]);
    }
  }
}
#endif

}  // namespace

void DrawCloud(BufferHandle buffer) {
  uint8_t* base = BufferBase(buffer);
  const CloudPoint* projected = PointSet(particleClouds.projectedCloud);
#if defined(ZIRV_WIDE_CLOUD)
  if (pc::HostVectorLevel() >= pc::VectorLevel::Avx512) {
    DrawCloudWide(base, projected);
    return;
  }
#endif
  for (uint16_t i = 0; i < kCloudPoints; ++i) DrawProjectedDot(base, projected[i]);
}

}  // namespace zirv::graphics
