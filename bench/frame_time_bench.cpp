// The whole show run once per card, headless, inside this process, timing each picture: from
// the moment the monitor takes a picture at the start of a retrace to the moment the program
// next waits (when virtual time moves on again), which is the time the program takes to put
// the shown picture on the display and compose the next one. Reported as counters: the
// median, 99th percentile and largest composition time, the pictures, and the show's speed
// (virtual over wall time). The sound card's mixing, which runs when time moves, is not in it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/show_machine.h"
#include "intro/program_entry.h"
#include "platform/machine/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes the time of every sampled picture and of the first wait after it.
class CompositionTimer : public zirv::platform::FrameSink, public zirv::platform::HostClock {
 public:
  void Frame(const zirv::platform::Picture&) override {
    shownAt_ = Clock::now();
    armed_ = true;
  }
  void BeforeAdvance(zirv::platform::Ticks) override {
    if (!armed_) return;
    armed_ = false;
    times_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - shownAt_).count());
  }
  std::vector<double>& times() { return times_; }

 private:
  Clock::time_point shownAt_;
  bool armed_ = false;
  std::vector<double> times_;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t at = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[at];
}

void Show(benchmark::State& state, const char* card, const char* dosSwitch) {
  namespace platform = zirv::platform;
  const zirv::bench::DriveCFolder folder("frame");
  if (!folder.made()) {
    state.SkipWithError("cannot make a folder for drive C");
    return;
  }

  std::vector<double> all;
  double virtualSeconds = 0, wallSeconds = 0;
  for (auto _ : state) {
    auto machine = zirv::bench::PowerOnTheShow(folder.path(), card, dosSwitch);
    CompositionTimer timer;
    machine->AddFrameSink(&timer);
    machine->SetHostClock(&timer);
    const auto start = Clock::now();
    const uint16_t exitCode = platform::RunProgram(*machine, zirv::intro::ProgramEntry);
    wallSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    virtualSeconds += platform::TicksToSeconds(machine->now());
    machine->SetHostClock(nullptr);
    if (exitCode != 0) {
      state.SkipWithError("the show did not end with exit code 0");
      break;
    }
    all.insert(all.end(), timer.times().begin(), timer.times().end());
  }
  state.counters["pictures"] = double(all.size());
  state.counters["p50_ms"] = Percentile(all, 0.50);
  state.counters["p99_ms"] = Percentile(all, 0.99);
  state.counters["max_ms"] = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
  state.counters["speed_x"] = wallSeconds > 0 ? virtualSeconds / wallSeconds : 0;
}

void ShowOnSb16(benchmark::State& state) { Show(state, "sb16", "-sb"); }
void ShowOnGus(benchmark::State& state) { Show(state, "gus", "-gus"); }

BENCHMARK(ShowOnSb16)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ShowOnGus)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
