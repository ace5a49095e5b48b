// Cost of one replay tick with an effect running on every channel, for 8 and 32 channels.
#include <benchmark/benchmark.h>

#include "player/replay_engine.h"
#include "tests/player/host_model.h"
#include "tests/player/module_builder.h"

namespace {

using namespace zirv::player;
using zirv::player::test::ModuleBuilder;

// Effects that work on every tick (or most), with notes every fourth row so that the
// portamento and slides have something to move.
struct EffectCell {
  uint8_t effect, parameter;
};
constexpr EffectCell kEffects[] = {
    {0x0, 0x47}, {0x4, 0x8F}, {0x6, 0x02}, {0x5, 0x20}, {0x3, 0x08}, {0xA, 0x11},
    {0x1, 0x01}, {0x2, 0x01}, {0x7, 0x44}, {0xE, 0x93}, {0xE, 0xC4}, {0x4, 0x00},
};

ModuleBuilder BusyModule(uint16_t channels) {
  std::string tag = channels == 8 ? "8CHN" : "32CH";
  ModuleBuilder b(tag, channels);
  b.Orders({0, 1});
  for (uint16_t s = 1; s <= 4; ++s) b.Sample(s, {"s", uint16_t(2000 * s), uint8_t(s), 48, 0, 500});
  const uint16_t periods[] = {428, 339, 285, 214, 170, 856};
  for (uint16_t p = 0; p < 2; ++p) {
    for (uint16_t row = 0; row < 64; ++row) {
      for (uint16_t c = 0; c < channels; ++c) {
        const EffectCell& e = kEffects[(row + c + p) % (sizeof kEffects / sizeof kEffects[0])];
        const bool note = (row + c) % 4 == 0;
        b.Cell(p, row, c, note ? periods[(row / 4 + c) % 6] : 0,
               note ? uint8_t(1 + (c + row) % 4) : 0, e.effect, e.parameter);
      }
    }
  }
  return b;
}

void TickBusyModule(benchmark::State& state) {
  const uint16_t channels = uint16_t(state.range(0));
  zirv::player::test::ResetPlayer();
  if (!zirv::player::test::LoadIntoModel(BusyModule(channels).Build())) {
    state.SkipWithError("module refused");
    return;
  }
  StartPlayer();
  for (auto _ : state) {
    PlayerTick();
    // The driver's update clears the requests after each tick.
    for (uint16_t c = 0; c < channels; ++c) replay.channelState[c].flags = 0;
    benchmark::DoNotOptimize(replay.channelState.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["channels"] = channels;
  zirv::player::test::ResetPlayer();
}

BENCHMARK(TickBusyModule)->Arg(8)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
