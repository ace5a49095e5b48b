#include "front/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "front/core/capture.h"
#include "front/core/key_script.h"
#include "front/core/options.h"
#include "front/core/report.h"
#include "front/core/sound_timeline.h"
#include "front/core/start_point.h"
#include "front/core/viewer_session.h"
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
// The viewer's key log, whole: the --press options that replay what the page showed last.
EM_JS(void, zirv_js_key_log, (const char* presses), {
  if (Module.onKeyLog) Module.onKeyLog(UTF8ToString(presses));
});
// The program starts again from power-on for a seek back; shown from its start (Home) or run
// unseen to a later moment.
EM_JS(void, zirv_js_restarting, (int shownFromPowerOn), {
  if (Module.onRestarting) Module.onRestarting(shownFromPowerOn != 0);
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
// moment is far below anything seen or heard (pictures and sound go out by their own moments),
// and every wait costs the page a timer and the program a trip out of its stack and back.
constexpr double kEarlyEnough = 0.008;
// The longest single wait, so that keys are never left waiting long.
constexpr double kLongestSleep = 0.010;

double WallNow() { return emscripten_get_now() / 1000.0; }

// Clock, frame sink and audio sink of the page, for the whole visit: each run from power-on
// (the first, and the re-runs of seeks back) attaches to it. Unpaced (headless) it only hands
// the frames over, for the node check's digests.
class PageHost : public platform::HostClock,
                 public platform::FrameSink,
                 public platform::AudioSink,
                 public host::ViewerPresenter {
 public:
  explicit PageHost(bool paced) : paced_(paced) {}
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  void Attach(platform::Machine& machine) {
    machine_ = &machine;
    sound_ = host::SoundTimeline{};
    gathered_.clear();
    machine.AddFrameSink(this);
    if (!paced_) return;
    machine.SetHostClock(this);
    session_.Attach(machine);
  }
  void Detach() {
    PostSound();
    if (machine_) machine_->SetHostClock(nullptr);
    session_.Detach();
    machine_ = nullptr;
  }
  void StartAt(const host::StartPoint& start) {
    if (paced_) session_.StartAt(start);
  }
  bool seeking() const { return session_.seeking(); }

  void BeforeAdvance(Ticks target) override {
    if (session_.seeking()) {
      // Unpaced and unseen; the page gets its thread now and then to stay alive.
      double now = WallNow();
      if (now - lastYield_ >= kSeekYieldSeconds) {
        lastYield_ = now;
        Sleep(0);
        TakeKeys(target);
      }
      return;
    }
    TakeKeys(target);
    while (session_.paused() && !session_.seeking()) {
      Sleep(kLongestSleep * 1000.0);
      TakeKeys(target);
    }
    if (session_.seeking()) return;
    for (;;) {
      double now = WallNow();
      if (session_.Due(target, now, kEarlyEnough)) return;
      Sleep(std::min(session_.WallFor(target) - now, kLongestSleep) * 1000.0);
      TakeKeys(target);
      if (session_.seeking() || session_.paused()) return;
    }
  }

  void Frame(const platform::Picture& picture) override {
    if (paced_ && !session_.TakePicture(picture)) return;
    Present(picture);
  }

  // The page plays what the sound's time line takes: the first card's sound, in one format.
  // A card hands over the few samples due at every step of time; each block the page gets
  // costs it a message to its audio thread, so they go in blocks of a 50th of a second, and
  // whatever is gathered goes before every wait.
  void Audio(const platform::Sound& sound) override {
    if (!sound_.Takes(sound)) return;
    if (gathered_.empty()) {
      gatheredRate_ = sound.rate;
      gatheredChannels_ = sound.channels;
      gatheredWall_ = session_.WallFor(sound.time);
    }
    gathered_.insert(gathered_.end(), sound.samples,
                     sound.samples + sound.frames * size_t(sound.channels));
    if (gathered_.size() >=
        size_t(gatheredRate_ / kSoundBlocksPerSecond) * size_t(gatheredChannels_)) {
      PostSound();
    }
  }

  // What the viewer session asks of the page.
  double WallNow() override { return web::WallNow(); }
  void BreakSound() override {
    PostSound();
    zirv_js_sound_break();
  }
  platform::AudioSink* Speakers() override { return this; }
  void SeekBegun() override { lastYield_ = WallNow(); }
  void Landed(const platform::Picture& picture) override {
    if (session_.paused()) zirv_js_paused(1, platform::TicksToSeconds(picture.time));
    Present(picture);
  }
  void PauseChanged(bool paused, double) override {
    zirv_js_paused(paused ? 1 : 0, platform::TicksToSeconds(machine_ ? machine_->now() : 0));
  }
  void Restarting(bool shownFromPowerOn) override { zirv_js_restarting(shownFromPowerOn ? 1 : 0); }
  void KeyLogChanged(const std::string& presses) override { zirv_js_key_log(presses.c_str()); }

 private:
  void PostSound() {
    if (gathered_.empty()) return;
    zirv_js_audio(gathered_.data(), int(gathered_.size() / size_t(gatheredChannels_)),
                  int(gatheredRate_), gatheredChannels_, gatheredWall_);
    gathered_.clear();
  }

  // Gives the browser its thread, after the sound gathered so far, so that none of it waits
  // out the sleep.
  void Sleep(double ms) {
    PostSound();
    zirv_js_sleep(ms);
  }

  void Present(const platform::Picture& picture) {
    const bool graphics = platform::ShowsGraphics(*machine_);
    zirv_js_frame(picture.pixels, picture.dac, double(machine_->framesSampled() - 1),
                  platform::TicksToSeconds(picture.time),
                  paced_ ? session_.WallFor(picture.time) : 0.0, graphics ? 1 : 0,
                  double(session_.rebases()));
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
      session_.PressProgramKey(target, name);
    }
  }

  void ViewerCommand(const std::string& command) {
    if (command == "pause") {
      session_.TogglePause();
    } else if (command == "on" || command == "back") {
      session_.Step(command == "on");
    } else if (command == "home") {
      session_.Home();
    } else if (command == "next" || command == "previous") {
      session_.SeekScene(command == "next");
    } else if (command.compare(0, 3, "at:") == 0) {
      // The seek bar: a moment in seconds, on or back.
      session_.SeekToSeconds(std::atof(command.c_str() + 3));
    }
  }

  // While seeking, how often the page gets its thread.
  static constexpr double kSeekYieldSeconds = 0.050;

  bool paced_;
  platform::Machine* machine_ = nullptr;
  host::ViewerSession session_{*this};
  double lastYield_ = 0;
  // The run's sound as the speakers take it: one card's, by the rule every output keeps.
  host::SoundTimeline sound_;
  static constexpr uint32_t kSoundBlocksPerSecond = 50;
  std::vector<int16_t> gathered_;  // samples of the block on its way, from the moment below
  uint32_t gatheredRate_ = 0;
  int gatheredChannels_ = 1;
  double gatheredWall_ = 0;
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

int RunFromPowerOn(const host::HostOptions& options, void (*programEntry)(), PageHost& page,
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
  PageHost page(!options.headless);
  // A seek back on the page runs the show again from power-on, unseen up to its target.
  return host::RunWithRestarts(
      [&](bool rerun) { return RunFromPowerOn(options, programEntry, page, rerun); });
}

namespace {

int RunFromPowerOn(const host::HostOptions& options, void (*programEntry)(), PageHost& page,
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
  page.Attach(*machine);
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
  page.Detach();
  int status = outcome.exitCode;
  if (!captures.Finish(machine->now(), runFailed) && status == 0) status = 1;
  zirv_js_ended(status, outcome.stopReason.c_str());
  return status;
}

}  // namespace

}  // namespace zirv::web
