// What the live window's inspector costs, per picture and as a share of one core at the VGA's
// 70 pictures a second: the show run headless in this process on each card, with and without
// the inspector's work at every picture (the snapshot, the panel laid out anew and its changed
// cells drawn into a frame buffer of the window's size, with the wavetable card measuring its
// voices). Reported as counters: the wall time of each run, and the difference as
// microseconds a picture and percent of a core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/show_machine.h"
#include "front/core/inspector_panel.h"
#include "front/core/inspector_snapshot.h"
#include "intro/program_entry.h"
#include "intro/scene_words.h"
#include "platform/face.h"
#include "player/player_snapshot.h"
#include "sound/sound_view.h"

namespace {

namespace platform = zirv::platform;
namespace host = zirv::host;
using Clock = std::chrono::steady_clock;

constexpr double kShowSeconds = 30;
constexpr double kPicturesPerSecond = 70.086;

uint32_t Opaque(uint32_t rgb, void*) { return 0xFF000000u | rgb; }

// Does at every picture what the window does with its panel shown.
class Inspecting : public platform::FrameSink, public platform::AudioSink {
 public:
  Inspecting(platform::Machine& machine, bool on) : machine_(machine), on_(on) {
    pixels_.resize(size_t(host::InspectorPanel::kWidth) * host::InspectorPanel::kHeight);
  }
  void Frame(const platform::Picture& picture) override {
    if (!on_) return;
    host::TakeInspectorSnapshot(machine_, source_, picture, history_.Next(), &scope_);
    history_.Keep();
    panel_.Compose(history_.At(picture.time));
    const host::InspectorPanel::Changed changed = panel_.Draw(
        reinterpret_cast<uint8_t*>(pixels_.data()), host::InspectorPanel::kWidth * 4,
        host::InspectorPanel::kWidth, host::InspectorPanel::kHeight, 1, Opaque, nullptr, false);
    for (int i = 0; i < changed.count; ++i) {
      const zirv::host::PictureRect& r = changed.rects[size_t(i)];
      changedPixels += uint64_t(r.w) * uint64_t(r.h);
    }
    ++pictures;
  }
  // The window's speakers take the sound, so the card mixes it; the oscilloscope listens
  // while the panel is shown.
  void Audio(const platform::Sound& sound) override {
    if (on_) scope_.Audio(sound);
  }
  uint64_t pictures = 0;
  uint64_t changedPixels = 0;  // the panel's pixels that go to the display again

 private:
  platform::Machine& machine_;
  bool on_;
  const host::InspectorSource source_{&zirv::player::ReadPlayerSnapshot,
                                      &zirv::sound::ReadSoundView, &zirv::intro::SceneWords};
  host::SoundScope scope_;
  host::InspectorHistory history_;
  host::InspectorPanel panel_;
  std::vector<uint32_t> pixels_;
};

double RunShow(const std::string& driveC, const char* card, const char* dosSwitch, bool on,
               uint64_t& pictures, uint64_t& changedPixels) {
  auto machine = zirv::bench::PowerOnTheShow(driveC, card, dosSwitch);
  Inspecting inspecting(*machine, on);
  machine->AddFrameSink(&inspecting);
  machine->AddAudioSink(&inspecting);
  platform::MeterWavetableVoices(*machine, on);
  machine->SetTimeLimit(platform::Ticks(kShowSeconds * double(platform::kPitHz)));
  const auto start = Clock::now();
  try {
    platform::RunProgram(*machine, zirv::intro::ProgramEntryAfterReset);
  } catch (const platform::MachineStopped&) {
  }
  pictures = inspecting.pictures;
  changedPixels = inspecting.changedPixels;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Inspector(benchmark::State& state, const char* card, const char* dosSwitch) {
  const zirv::bench::DriveCFolder folder("inspector");
  if (!folder.made()) {
    state.SkipWithError("cannot make a folder for drive C");
    return;
  }
  double plain = 0, inspected = 0;
  uint64_t pictures = 0, runs = 0, changedPixels = 0;
  for (auto _ : state) {
    uint64_t none = 0, nothing = 0;
    plain += RunShow(folder.path(), card, dosSwitch, false, none, nothing);
    inspected += RunShow(folder.path(), card, dosSwitch, true, pictures, changedPixels);
    ++runs;
  }
  const double extra = (inspected - plain) / double(runs);
  state.counters["plain_s"] = plain / double(runs);
  state.counters["inspected_s"] = inspected / double(runs);
  state.counters["pictures"] = double(pictures);
  state.counters["changed_px_per_picture"] =
      pictures ? double(changedPixels) / double(pictures) : 0;
  state.counters["us_per_picture"] = pictures ? extra / double(pictures) * 1e6 : 0;
  state.counters["core_percent"] =
      pictures ? extra / double(pictures) * kPicturesPerSecond * 100 : 0;
}

BENCHMARK_CAPTURE(Inspector, Gus, "gus", "-gus")->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK_CAPTURE(Inspector, Sb16, "sb16", "-sb")->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
