// Speed of the full-screen graphics operations of one frame, with the machine's memcpy of an
// image's 64,000 bytes as the yardstick for the copies.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/dual_roto.h"
#include "graphics/effect_tables.h"
#include "graphics/glyph_font.h"
#include "graphics/graphics_state.h"
#include "graphics/internal/noise_steps.h"
#include "graphics/noise.h"
#include "graphics/particle_cloud.h"
#include "graphics/point_object.h"
#include "graphics/random.h"
#include "graphics/rotation_tables.h"
#include "graphics/screen_buffer.h"
#include "graphics/texture.h"
#include "graphics/zoom_feedback.h"
#include "tests/support/machine_fixture.h"

namespace zirv::graphics {
namespace {

// One full-screen image in bytes. Each benchmark that reports bytes counts one image per pass, so
// its rate can be set directly beside the memcpy figure.
constexpr int64_t kImage = 64000;

// A powered-on PC with the start-up tables and the show's three buffers.
struct Show {
  test_support::MachineFixture pc;
  ScreenBuffer frame, work, texture;
  GlyphFont font;
  PointObject points;

  Show() {
    // The steps run in dependency order: the reset comes first so that it cannot undo what
    // follows, FontInit needs the template that InitFontTemplate prepares, and the clouds need
    // both the font and an allocated work buffer.
    ResetGraphicsState();
    InitRowOffsets();
    InitRotationTables();
    InitFontTemplate();
    BuildTables();
    AllocScreenBuffer(frame);
    AllocScreenBuffer(work);
    AllocScreenBuffer(texture);
    ClearBuffer(frame.handle, 0);
    FontInit(fontTemplate, 1, font);
    PointObjectInit(points);
    points.glowLimit = 31;
    points.distance = 27136;
    // Thirty points scattered in a cube around the origin. A draw of 0 gives a coordinate of -15 *
    // 256 = -3840 and a draw of 29 gives 14 * 256 = 3584, so both ends fit in 16 bits.
    for (int i = 0; i < 30; ++i) {
      int16_t x = int16_t((RandomBelow(30) - 15) * 256);
      int16_t y = int16_t((RandomBelow(30) - 15) * 256);
      int16_t z = int16_t((RandomBelow(30) - 15) * 256);
      AddPoint({x, y, z}, points);
    }
    AllocParticleClouds();
    BuildParticleClouds(work.handle, font);
    // Selects a shape here because the cloud benchmark rotates and draws without choosing one
    // itself.
    particleClouds.activeCloud = particleClouds.cloudShapes[0];
    BuildCheckerTexture(texture.handle, 3);
  }
  ~Show() { ResetGraphicsState(); }
};

Show& TheShow() {
  // Built on the first call, which each benchmark makes before its loop, so the set-up is not
  // timed. The buffers are shared: a benchmark finds what earlier ones left in them unless it
  // refills them first.
  static Show* show = new Show;  // lives as long as the program, like the show's machine
  return *show;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> a(kImage, 1), b(kImage, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kImage);
    // Nothing reads the copy, so without these two calls the compiler could drop it and the loop
    // would time nothing.
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kImage);
}
BENCHMARK(BM_Memcpy);

void BM_ClearBuffer(benchmark::State& state) {
  Show& s = TheShow();
  uint8_t colour = 0;
  for (auto _ : state) {
    // The colour changes on each pass and wraps from 255 to 0.
    ClearBuffer(s.frame.handle, colour++);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kImage);
}
BENCHMARK(BM_ClearBuffer);

void BM_CopyBuffer(benchmark::State& state) {
  Show& s = TheShow();
  for (auto _ : state) {
    CopyBuffer(s.frame.handle, s.work.handle);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kImage);
}
BENCHMARK(BM_CopyBuffer);

void BM_CopyBufferToDisplay(benchmark::State& state) {
  Show& s = TheShow();
  for (auto _ : state) {
    // Same source and call as the buffer copy above, with display memory as the target, so the two
    // rates show what the destination costs.
    CopyBuffer(s.frame.handle, displayMemory);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kImage);
}
BENCHMARK(BM_CopyBufferToDisplay);

void BM_CopyFaded(benchmark::State& state) {
  Show& s = TheShow();
  // The noise is made once, outside the timed loop, so only the faded copy is measured.
  FillNoise(s.work.handle, 0xFFFF);
  for (auto _ : state) {
    CopyFaded(s.work.handle, s.frame.handle, 20);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kImage);
}
BENCHMARK(BM_CopyFaded);

void BM_AddBuffer(benchmark::State& state) {
  Show& s = TheShow();
  for (auto _ : state) {
    AddBuffer(s.work.handle, s.frame.handle);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kImage);
}
BENCHMARK(BM_AddBuffer);

// Argument 1: the narrower vector form of the generator, for comparing it with the widest.
void BM_FillNoise(benchmark::State& state) {
  Show& s = TheShow();
  UseNarrowNoise(state.range(0) != 0);
  for (auto _ : state) {
    FillNoise(s.frame.handle, 0x0303);
    benchmark::ClobberMemory();
  }
  // The choice of vector form outlasts this function, so it is put back here; otherwise later
  // noise fills would run in the narrow form too.
  UseNarrowNoise(false);
  state.SetBytesProcessed(state.iterations() * kImage);
}
BENCHMARK(BM_FillNoise)->Arg(0)->Arg(1);

void BM_AddNoise(benchmark::State& state) {
  Show& s = TheShow();
  // Cleared once only: the noise of each pass is added to what the earlier passes left.
  ClearBuffer(s.frame.handle, 0);
  UseNarrowNoise(state.range(0) != 0);
  for (auto _ : state) {
    AddNoise(s.frame.handle, 0x0303);
    benchmark::ClobberMemory();
  }
  UseNarrowNoise(false);
  state.SetBytesProcessed(state.iterations() * kImage);
}
BENCHMARK(BM_AddNoise)->Arg(0)->Arg(1);

void BM_DrawPointObject(benchmark::State& state) {
  Show& s = TheShow();
  uint8_t angle = 0;
  for (auto _ : state) {
    // A cleared frame each time, so the glows do not all sit at the limit.
    ClearBuffer(s.frame.handle, 0);
    // One angle serves all three axes and wraps after 256 passes, so the time averages over many
    // orientations. The clear above is part of the measured time.
    RotatePoints(angle, angle, angle, s.points);
    DrawPointObject(s.frame.handle, s.points);
    ++angle;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawPointObject);

void BM_RotateAndDrawCloud(benchmark::State& state) {
  Show& s = TheShow();
  ClearBuffer(s.frame.handle, 0);
  uint8_t angle = 0;
  for (auto _ : state) {
    RotateCloud(angle++);
    DrawCloud(s.frame.handle);
    benchmark::ClobberMemory();
  }
  // Work is counted in cloud points rather than bytes, since the cost lies in rotating and drawing
  // them.
  state.SetItemsProcessed(state.iterations() * kCloudPoints);
}
BENCHMARK(BM_RotateAndDrawCloud);

void BM_ZoomFeedback(benchmark::State& state) {
  Show& s = TheShow();
  FillNoise(s.work.handle, 0xFFFF);
  for (auto _ : state) {
    ZoomFeedback(s.frame.handle, s.work.handle, 20);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kImage);
}
BENCHMARK(BM_ZoomFeedback);

void BM_DualRotoTexture(benchmark::State& state) {
  Show& s = TheShow();
  uint8_t angle = 0;
  for (auto _ : state) {
    // One texture serves both layers, with the second angle kept 10 steps ahead. The cast wraps
    // it: 250 gives 4.
    DualRotoTexture(s.frame.handle, s.texture.handle, s.texture.handle, angle, uint8_t(angle + 10));
    ++angle;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kImage);
}
BENCHMARK(BM_DualRotoTexture);

}  // namespace
}  // namespace zirv::graphics

BENCHMARK_MAIN();
