// What the virtual PC costs on its hot paths: single port accesses (the show writes the DAC
// and reads the retrace status all the time) and running virtual time with the timer at the
// show's rate and the VGA sampling frames.
#include <benchmark/benchmark.h>

#include "platform/devices/interval_timer.h"
#include "platform/devices/vga.h"
#include "platform/firmware/ems_driver.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace zirv::platform {
namespace {

void TimerEoi() { pc::Out8(0x20, 0x20); }

struct ShowMachine {
  ShowMachine() : machine(MachineConfig{}), timer(machine), vga(machine) {
    SetActiveMachine(&machine);
    machine.SetVector(0x08, machine.RegisterRoutine("timer", &TimerEoi));
    machine.Out8(0x43, 0x34);
    machine.Out8(0x40, 0x95);
    machine.Out8(0x40, 0x42);
    vga.SetMode(0x13);
  }
  ~ShowMachine() { SetActiveMachine(nullptr); }
  Machine machine;
  IntervalTimer timer;
  Vga vga;
};

void BM_DacWrite(benchmark::State& state) {
  ShowMachine pc;
  pc.machine.Out8(0x3C8, 0);
  for (auto _ : state) pc.machine.Out8(0x3C9, 0x2A);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DacWrite);

void BM_MaskRead(benchmark::State& state) {
  ShowMachine pc;
  for (auto _ : state) benchmark::DoNotOptimize(pc.machine.In8(0x21));
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MaskRead);

// A status read that is not a repeated poll (a DAC index write in between), so no time moves.
void BM_StatusReadAndIndexWrite(benchmark::State& state) {
  ShowMachine pc;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pc.machine.In8(0x3DA));
    pc.machine.Out8(0x3C8, 0);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_StatusReadAndIndexWrite);

// One virtual second of events: 70 timer interrupts, 70 retraces with their frames.
void BM_WaitForEventVirtualSecond(benchmark::State& state) {
  ShowMachine pc;
  uint64_t events = 0;
  for (auto _ : state) {
    Ticks end = pc.machine.now() + kPitHz;
    while (pc.machine.now() < end) {
      pc.machine.WaitForEvent();
      ++events;
    }
  }
  state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
  state.counters["frames"] =
      benchmark::Counter(double(pc.machine.framesSampled()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WaitForEventVirtualSecond);

// The same second spent in the program's retrace wait, polling 3DAh.
void BM_RetraceWaitsVirtualSecond(benchmark::State& state) {
  ShowMachine pc;
  uint64_t reads = 0;
  for (auto _ : state) {
    Ticks end = pc.machine.now() + kPitHz;
    while (pc.machine.now() < end) {
      while (pc::In8(0x3DA) & 0x08) ++reads;
      while (!(pc::In8(0x3DA) & 0x08)) ++reads;
      reads += 2;
    }
  }
  state.counters["reads"] = benchmark::Counter(double(reads), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RetraceWaitsVirtualSecond);

// One expanded-memory page switch as the mixer makes them: two pages of sample data taking
// turns in one physical page (one filled, one with 8,000 bytes and zeros after them), each
// written back unchanged and the other copied in. The argument is the vector level.
void BM_EmsPageSwitch(benchmark::State& state) {
  pc::LimitVectorLevel(pc::VectorLevel(state.range(0)));
  Machine machine{MachineConfig{}};
  SetActiveMachine(&machine);
  {
    EmsDriver ems(machine, 256);
    auto call = [&](uint8_t function, uint16_t dx, uint16_t bx, uint8_t al) {
      pc::Registers regs;
      regs.setAh(function);
      regs.setAl(al);
      regs.setDx(dx);
      regs.setBx(bx);
      ems.Call(regs);
      return regs;
    };
    const uint16_t handle = call(0x43, 0, 2, 0).dx();
    uint8_t* frame = machine.memory() + uint32_t(EmsDriver::kFrameSegment) * 16u;
    for (uint16_t page = 0; page < 2; ++page) {
      call(0x44, handle, page, 0);
      const uint32_t bytes = page == 0 ? EmsDriver::kPageBytes : 8000u;
      for (uint32_t i = 0; i < bytes; ++i) frame[i] = uint8_t(i * 7 + page);
    }
    uint16_t page = 0;
    for (auto _ : state) {
      call(0x44, handle, page, 0);
      page ^= 1u;
      benchmark::DoNotOptimize(frame[100]);
    }
  }
  SetActiveMachine(nullptr);
  pc::LimitVectorLevel(pc::VectorLevel::Avx512);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_EmsPageSwitch)
    ->Arg(int(pc::VectorLevel::Portable))
    ->Arg(int(pc::VectorLevel::Sse2))
    ->Arg(int(pc::VectorLevel::Avx2))
    ->Arg(int(pc::VectorLevel::Avx512));

}  // namespace
}  // namespace zirv::platform

BENCHMARK_MAIN();
