#include "front/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "front/core/capture.h"
#include "front/core/key_script.h"
#include "front/core/options.h"
#include "front/core/report.h"
#include "front/core/sound_timeline.h"
#include "front/core/start_point.h"
#include "front/core/wav_writer.h"
#include "platform/face.h"

// The page's side. Every hook is optional on the module object, so the same build runs in
// node (no canvas, no speakers) and in the page.
EM_JS(void, zirv_js_console, (const char* text, int size), {
  if (Module.onConsole) Module.onConsole(HEAPU8.slice(text, text + size));
});
EM_JS(void, zirv_js_frame,
      (const uint8_t* pixels, const uint8_t* dac, double index, double seconds, double wallAt,
       int graphics, double restarts),
      {
        if (Module.onFrame) {
          Module.onFrame(HEAPU8.subarray(pixels, pixels + 64000), HEAPU8.subarray(dac, dac + 768),
                         index, seconds, wallAt, graphics != 0, restarts);
        }
      });
EM_JS(void, zirv_js_audio,
      (const int16_t* samples, int frames, int rate, int channels, double wallAt), {
        if (Module.onAudio) {
          var first = samples >> 1;
          Module.onAudio(HEAP16.subarray(first, first + frames * channels), rate, channels, wallAt);
        }
      });
EM_JS(int, zirv_js_take_key, (char* name, int size), {
  var key = Module.takeKey ? Module.takeKey() : null;
  if (!key) return 0;
  stringToUTF8(key, name, size);
  return 1;
});
EM_JS(void, zirv_js_key_logged, (const char* press), {
  if (Module.onKeyLogged) Module.onKeyLogged(UTF8ToString(press));
});
// Where the show's scenes begin, from a first fast run, and its end: the seek bar's marks.
EM_JS(void, zirv_js_scenes, (const double* seconds, const int* scenes, int count, double end), {
  if (Module.onScenes) {
    var list = [];
    for (var i = 0; i < count; ++i)
      list.push({scene : HEAP32[(scenes >> 2) + i], seconds : HEAPF64[(seconds >> 3) + i]});
    Module.onScenes(list, end);
  }
});
// The sound stops here (a pause or a seek): the page fades what it holds out.
EM_JS(void, zirv_js_sound_break, (), {
  if (Module.onSoundBreak) Module.onSoundBreak();
});
EM_JS(void, zirv_js_paused, (int paused, double seconds), {
  if (Module.onPaused) Module.onPaused(paused != 0, seconds);
});
EM_JS(void, zirv_js_ended, (int code, const char* reason), {
  if (Module.onEnded) Module.onEnded(code, UTF8ToString(reason));
});
// The one place the program gives the browser its thread back: the wasm stack is saved
// (Asyncify) and taken up again when the timer fires.
EM_JS(void, zirv_js_sleep, (double ms), {
  return Asyncify.handleSleep(function(wakeUp) { (Module.schedule || setTimeout)(wakeUp, ms); });
});

namespace zirv::web {

namespace {

using platform::Ticks;

// Waits shorter than this are not worth giving the thread away for: being this early on a
// moment is far below anything seen or heard.
constexpr double kEarlyEnough = 0.001;
// The longest single wait, so that keys are never left waiting long.
constexpr double kLongestSleep = 0.010;
// Behind the wall clock by more than this (a tab in the background, a stalled machine), the
// clock starts afresh rather than racing to catch up.
constexpr double kStallSeconds = 0.75;

double WallNow() { return emscripten_get_now() / 1000.0; }

// Thrown to see an earlier moment: the show runs again from power-on.
struct PageRestart {};

// What lasts across the re-runs of a visit that seeks back.
struct Visit {
  struct Key {
    Ticks at;
    std::string name;
    platform::Key key;
  };
  std::vector<Key> keys;
  bool restartPending = false;
  host::StartPoint restartTarget;
  bool paused = false;
};

// Clock, frame sink and audio sink of the page. Unpaced (headless) it only hands the frames
// over, for the node check's digests.
class PageHost : public platform::HostClock,
                 public platform::FrameSink,
                 public platform::AudioSink {
 public:
  PageHost(platform::Machine& machine, bool paced, Visit& visit)
      : machine_(machine), paced_(paced), visit_(visit) {
    Rebase(machine.now(), WallNow());
    rebases_ = 0;
    machine.AddFrameSink(this);
    if (!paced_) return;
    // The visitor's keys go in again at their moments: a re-run reaches the same picture.
    keys_ = &machine.Attach(std::make_unique<host::ViewerKeys>(machine));
    for (const Visit::Key& k : visit_.keys) keys_->Press(k.at, k.key);
    machine.SetHostClock(this);
    if (visit_.restartPending) {
      visit_.restartPending = false;
      if (!visit_.restartTarget.atPowerOn()) BeginSeek(visit_.restartTarget);
    }
    if (!seeking_) machine.AddAudioSink(this);
  }
  void StartAt(const host::StartPoint& start) {
    if (paced_ && !start.atPowerOn()) BeginSeek(start);
  }
  bool seeking() const { return seeking_; }
  ~PageHost() override { machine_.SetHostClock(nullptr); }
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  void BeforeAdvance(Ticks target) override {
    if (seeking_) {
      // Unpaced and unseen; the page gets its thread now and then to stay alive.
      double now = WallNow();
      if (now - lastYield_ >= kSeekYieldSeconds) {
        lastYield_ = now;
        zirv_js_sleep(0);
        TakeKeys(target);
      }
      return;
    }
    TakeKeys(target);
    while (visit_.paused && !seeking_) {
      zirv_js_sleep(kLongestSleep * 1000.0);
      TakeKeys(target);
    }
    if (seeking_) return;
    for (;;) {
      double now = WallNow();
      double due = WallFor(target);
      if (now >= due - kEarlyEnough) {
        if (now - due > kStallSeconds) Rebase(target, now);
        return;
      }
      zirv_js_sleep(std::min(due - now, kLongestSleep) * 1000.0);
      TakeKeys(target);
      if (seeking_ || visit_.paused) return;
    }
  }

  void Frame(const platform::Picture& picture) override {
    const auto [index, time, pixels, dac] = picture;
    if (seeking_) {
      if (!host::StartReached(target_, machine_, time)) return;
      // Landed: this picture shows at once, and the clock goes on from it.
      seeking_ = false;
      machine_.AddAudioSink(this);
      Rebase(time, WallNow());
      if (visit_.paused) zirv_js_paused(1, platform::TicksToSeconds(time));
    }
    bool graphics = platform::ShowsGraphics(machine_);
    zirv_js_frame(pixels, dac, double(machine_.framesSampled() - 1), platform::TicksToSeconds(time),
                  paced_ ? WallFor(time) : 0.0, graphics ? 1 : 0, double(rebases_));
  }

  void Audio(const platform::Sound& sound) override {
    // The page plays what the sound's time line takes: the first card's sound, in one format.
    if (!sound_.Takes(sound)) return;
    zirv_js_audio(sound.samples, int(sound.frames), int(sound.rate), sound.channels,
                  WallFor(sound.time));
  }

 private:
  double WallFor(Ticks t) const {
    return wallBase_ + (double(t) - double(virtualBase_)) / double(platform::kPitHz);
  }
  void Rebase(Ticks at, double wall) {
    virtualBase_ = at;
    wallBase_ = wall;
    ++rebases_;
  }
  // Keys that came while the PC stood before `target` go in at `target`, the next moment
  // anything happens. The viewer's own (pause and the seeks) begin with '#'.
  void TakeKeys(Ticks target) {
    char name[32];
    while (zirv_js_take_key(name, int(sizeof name))) {
      if (name[0] == '#') {
        ViewerCommand(name + 1);
        continue;
      }
      platform::Key key = platform::KeyNamed(name);
      if (!key.known()) continue;
      keys_->Press(target, key);
      visit_.keys.push_back({target, name, key});
      zirv_js_key_logged(host::PressText(name, target).c_str());
      if (visit_.paused && std::string(name) == "esc") TogglePause();  // it needs time to end
    }
  }

  void ViewerCommand(const std::string& command) {
    const Ticks now = machine_.now();
    const Ticks step = 5 * platform::kPitHz;
    if (command == "pause") {
      TogglePause();
    } else if (command == "on") {
      SeekTo({now + step, -1}, false);
    } else if (command == "back") {
      SeekTo({now > step ? now - step : 0, -1}, true);
    } else if (command == "home") {
      SeekTo({}, true);
    } else if (command == "next" || command == "previous") {
      std::vector<host::SceneMark> marks = host::SceneMarks(machine_);
      int current = -1;
      for (size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].at <= now) current = int(i);
      }
      if (command == "next") {
        SeekTo({0, current >= 0 ? marks[size_t(current)].scene + 1 : 1}, false);
        return;
      }
      if (current >= 0 && now - marks[size_t(current)].at < 2 * platform::kPitHz) --current;
      SeekTo(current >= 0 ? host::StartPoint{0, marks[size_t(current)].scene} : host::StartPoint{},
             true);
    } else if (command.compare(0, 3, "at:") == 0) {
      // The seek bar: a moment in seconds, on or back.
      const auto at = Ticks(
          std::llround(std::max(0.0, std::atof(command.c_str() + 3)) * double(platform::kPitHz)));
      SeekTo({at, -1}, at < now);
    }
  }

  void TogglePause() {
    visit_.paused = !visit_.paused;
    const double now = WallNow();
    if (visit_.paused) {
      pausedAt_ = now;
      zirv_js_sound_break();
    } else {
      wallBase_ += now - pausedAt_;
    }
    zirv_js_paused(visit_.paused ? 1 : 0, platform::TicksToSeconds(machine_.now()));
  }

  void BeginSeek(const host::StartPoint& target) {
    if (!seeking_) machine_.RemoveAudioSink(this);
    seeking_ = true;
    target_ = target;
    lastYield_ = WallNow();
    zirv_js_sound_break();
  }

  void SeekTo(const host::StartPoint& target, bool behind) {
    if (!behind) {
      BeginSeek(target);
      return;
    }
    Ticks at = target.at;
    if (target.scene >= 0) {
      for (const host::SceneMark& m : host::SceneMarks(machine_)) {
        if (m.scene == target.scene) at = m.at;
      }
    }
    // Keys from the target on were never pressed in the show to come.
    std::erase_if(visit_.keys, [at](const Visit::Key& k) { return k.at >= at; });
    visit_.restartTarget = target;
    visit_.restartPending = true;
    zirv_js_sound_break();
    machine_.SetHostClock(nullptr);
    throw PageRestart{};
  }

  // While seeking, how often the page gets its thread.
  static constexpr double kSeekYieldSeconds = 0.050;

  platform::Machine& machine_;
  bool paced_;
  Visit& visit_;
  host::ViewerKeys* keys_ = nullptr;
  bool seeking_ = false;
  host::StartPoint target_;
  double lastYield_ = 0;
  double pausedAt_ = 0;
  double wallBase_ = 0;
  Ticks virtualBase_ = 0;
  uint64_t rebases_ = 0;
  host::SoundTimeline sound_;
};

int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "zirv: %s\n", message.c_str());
  zirv_js_ended(code, message.c_str());
  return code;
}

std::optional<host::HostOptions> Options(const std::vector<std::string>& args, std::string& error) {
  std::optional<host::HostOptions> options = host::ParseCommandLine(args, error);
  if (!options || !host::SettleCards(*options, error)) return std::nullopt;
  options->machine.environment = host::RunEnvironment(options->machine.cards);
  return options;
}

// A first fast run with nothing attached, for the seek bar: where the scenes begin and where
// the show ends. A run that waits for a key (the card prompt) gives only what came before.
void PostScenes(const host::HostOptions& options, void (*programEntry)()) {
  std::unique_ptr<platform::Machine> machine = platform::PowerOn(options.machine);
  machine->Attach(std::make_unique<host::KeyScript>(*machine, options.presses));
  platform::SetConsoleSink(*machine, [](std::string_view) {});
  platform::Machine* m = machine.get();
  platform::SetKeyWaitHook(*machine, [m] {
    if (!platform::KeyboardIdle(*m)) return;
    throw platform::MachineStopped{2, ""};
  });
  if (options.seconds > 0) {
    machine->SetTimeLimit(Ticks(std::llround(options.seconds * double(platform::kPitHz))));
  }
  try {
    platform::RunProgram(*machine, programEntry);
  } catch (const platform::MachineStopped&) {
  }
  std::vector<double> seconds;
  std::vector<int> scenes;
  for (const host::SceneMark& m : host::SceneMarks(*machine)) {
    seconds.push_back(platform::TicksToSeconds(m.at));
    scenes.push_back(m.scene);
  }
  zirv_js_scenes(seconds.data(), scenes.data(), int(seconds.size()),
                 platform::TicksToSeconds(machine->now()));
}

int RunFromPowerOn(const host::HostOptions& options, void (*programEntry)(), Visit& visit,
                   bool rerun);

}  // namespace

int RunWeb(const std::vector<std::string>& args, void (*programEntry)()) {
  std::string error;
  std::optional<host::HostOptions> parsed = Options(args, error);
  if (!parsed) return Fail(error, 2);
  const host::HostOptions& options = *parsed;
  if (!options.headless) {
    try {
      PostScenes(options, programEntry);
    } catch (const std::exception& e) {
      return Fail(e.what(), 1);
    }
  }
  Visit visit;
  bool rerun = false;
  for (;;) {
    try {
      return RunFromPowerOn(options, programEntry, visit, rerun);
    } catch (const PageRestart&) {
      rerun = true;
    }
  }
}

namespace {

int RunFromPowerOn(const host::HostOptions& options, void (*programEntry)(), Visit& visit,
                   bool rerun) {
  std::string error;
  std::unique_ptr<platform::Machine> machine;
  try {
    machine = platform::PowerOn(options.machine);
  } catch (const std::exception& e) {
    return Fail(e.what(), 1);
  }
  host::FrameClock frameClock;
  machine->AddFrameSink(&frameClock);
  auto& script = machine->Attach(std::make_unique<host::KeyScript>(*machine, options.presses));
  PageHost page(*machine, !options.headless, visit);
  if (!rerun) page.StartAt(options.start);
  // A re-run's console said its lines the first time round, up to its target.
  PageHost* shown = &page;
  platform::SetConsoleSink(*machine, [shown, rerun](std::string_view text) {
    if (rerun && shown->seeking()) return;
    zirv_js_console(text.data(), int(text.size()));
  });
  if (options.headless) {
    // Nobody can type into a headless run: a key wait that the script does not answer
    // ends it, as the native build's does when its console input has ended.
    platform::Machine* m = machine.get();
    platform::SetKeyWaitHook(*machine, [m, &script] {
      if (script.pending() || !platform::KeyboardIdle(*m)) return;
      throw platform::MachineStopped{
          2, "zirv: console input ended while the program was waiting for a key"};
    });
  }
  if (options.seconds > 0) {
    machine->SetTimeLimit(Ticks(std::llround(options.seconds * double(platform::kPitHz))));
  }
  host::RunOutcome outcome;
  host::Captures captures;
  if (!options.wavFile.empty()) captures.Add(std::make_unique<host::WavWriter>(options.wavFile));
  if (!options.reportFile.empty()) {
    captures.Add(std::make_unique<host::ReportCapture>(options.reportFile, outcome, frameClock));
  }
  captures.StartAt(options.start);
  if (!captures.Open(*machine, error)) return Fail(error, 1);

  bool runFailed = host::RunToTheEnd(*machine, programEntry, outcome);
  int status = outcome.exitCode;
  if (!captures.Finish(machine->now(), runFailed) && status == 0) status = 1;
  zirv_js_ended(status, outcome.stopReason.c_str());
  return status;
}

}  // namespace

}  // namespace zirv::web
