// What the GF1 model costs to render: voice-frames per second with 14 and with 32 active
// voices, every voice playing a looped sample (8-bit or 16-bit) while its volume ramps up
// and down, and the same with the voices parked (stopped on silent bytes, as a driver leaves
// voices it does not use).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/devices/gf1.h"
#include "platform/machine/machine.h"

namespace zirv::platform {
namespace {

constexpr uint16_t kBase = 0x240;

struct NullSink : AudioSink {
  uint64_t frames = 0;
  void Audio(const Sound& sound) override { frames += sound.frames; }
};

struct Card {
  explicit Card(int voices, bool playing, bool sixteenBit)
      : machine(MachineConfig{}), gus(machine, kBase) {
    machine.AddAudioSink(&sink);
    Reg8(0x4C, 0x00);
    Reg8(0x4C, 0x03);
    Reg8(0x0E, uint8_t(0xC0 | (voices - 1)));
    machine.Out8(kBase, 0x09);
    // A noisy 64 KB sample at 64 KB.
    uint32_t x = 12345;
    for (uint32_t a = 0x10000; a < 0x20000; ++a) {
      x = x * 1103515245u + 12345u;
      Poke(a, uint8_t(x >> 24));
    }
    for (uint8_t v = 0; v < 32; ++v) {
      machine.Out8(kBase + 0x102, v);
      Reg8(0x00, 0x03);
      Reg8(0x0D, 0x03);
      Reg16(0x09, 0);
      Address(0x0A, 0);
      if (!playing) continue;
      const uint32_t start = sixteenBit ? 0x8000 : 0x10000;
      Reg16(0x01, uint16_t(150 + 37 * v));  // all at different speeds
      Address(0x0A, start + 100u * v);
      Address(0x02, start + 100u);
      Address(0x04, start + 0x7F00);
      Reg16(0x09, 0x8000);
      Reg8(0x0C, uint8_t(v & 15));
      Reg8(0x06, 0x01);
      Reg8(0x07, 0x80);
      Reg8(0x08, 0xF0);
      Reg8(0x0D, 0x18);  // ramp up and down for ever
      Reg8(0x00, sixteenBit ? 0x0C : 0x08);
    }
  }
  void Reg8(uint8_t reg, uint8_t value) {
    machine.Out8(kBase + 0x103, reg);
    machine.Out8(kBase + 0x105, value);
  }
  void Reg16(uint8_t reg, uint16_t value) {
    machine.Out8(kBase + 0x103, reg);
    machine.Out16(kBase + 0x104, value);
  }
  void Address(uint8_t reg, uint32_t address) {
    Reg16(reg, uint16_t((address >> 7) & 0x1FFF));
    Reg16(uint8_t(reg + 1), uint16_t((address & 0x7F) << 9));
  }
  void Poke(uint32_t address, uint8_t value) {
    Reg16(0x43, uint16_t(address));
    Reg8(0x44, uint8_t(address >> 16));
    machine.Out8(kBase + 0x107, value);
  }

  Machine machine;
  Gf1 gus;
  NullSink sink;
};

void BM_Gf1Render(benchmark::State& state) {
  const int voices = int(state.range(0));
  const bool playing = state.range(1) != 0;
  const bool sixteenBit = state.range(2) != 0;
  Card card(voices, playing, sixteenBit);
  // One catch-up per 1.6 ms, the pace of the player's timer.
  const Ticks step = 1909;
  const uint64_t before = card.gus.framesRendered();
  for (auto _ : state) card.machine.RunUntil(card.machine.now() + step);
  const uint64_t frames = card.gus.framesRendered() - before;
  state.counters["voice_frames_per_s"] =
      benchmark::Counter(double(frames) * voices, benchmark::Counter::kIsRate);
  state.counters["realtime_x"] =
      benchmark::Counter(double(frames) / (617400.0 / voices), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Gf1Render)
    ->ArgNames({"voices", "playing", "16bit"})
    ->Args({14, 1, 0})
    ->Args({32, 1, 0})
    ->Args({14, 1, 1})
    ->Args({32, 1, 1})
    ->Args({14, 0, 0})
    ->Args({32, 0, 0});

}  // namespace
}  // namespace zirv::platform

BENCHMARK_MAIN();
