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
#include "front/web/page_hooks.h"
#include "front/web/page_inspector.h"
#include "front/web/scene_run.h"
#include "platform/face.h"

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

  void Attach(platform::Machine& machine, const host::KeyScript& script) {
    machine_ = &machine;
    sound_ = host::SoundTimeline{};
    gathered_.clear();
    machine.AddFrameSink(this);
    if (!paced_) return;
    machine.SetHostClock(this);
    session_.Attach(machine);
    InspectorAttach(machine);
    answerDue_ = false;
    asked_ = false;
    platform::SetKeyWaitHook(machine, [this, &script] { KeyWait(script); });
  }
  void Detach() {
    PostSound();
    if (machine_) machine_->SetHostClock(nullptr);
    session_.Detach();
    if (paced_) InspectorDetach();
    machine_ = nullptr;
  }
  void StartAt(const host::StartPoint& start) {
    if (paced_) session_.StartAt(start);
  }
  bool seeking() const { return session_.seeking(); }

  void BeforeAdvance(Ticks target) override {
    GiveAnswer(target);
    if (session_.seeking()) {
      // Unpaced and unseen; the page gets its thread now and then to stay alive.
      double now = WallNow();
      if (now - lastYield_ >= kSeekYieldSeconds) {
        lastYield_ = now;
        SleepAfterSound(0);
        TakeKeys(target);
      }
      return;
    }
    TakeKeys(target);
    while (session_.paused() && !session_.seeking()) {
      SleepAfterSound(kLongestSleep * 1000.0);
      TakeKeys(target);
    }
    if (session_.seeking()) return;
    for (;;) {
      double now = WallNow();
      if (session_.Due(target, now, kEarlyEnough)) return;
      SleepAfterSound(std::min(session_.WallFor(target) - now, kLongestSleep) * 1000.0);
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

  // After the program ended the page still seeks: a seek back, Home or the end's button runs
  // the show again from power-on (the session throws ViewerRestart out of here).
  void AwaitAfterEnd() {
    if (!paced_) return;
    session_.Ended();
    for (;;) {
      SleepAfterSound(kLongestSleep * 1000.0);
      for (std::string key = TakeKey(); !key.empty(); key = TakeKey()) {
        // Nothing lies ahead of the end, and no program takes keys any more.
        if (key == "#home" || key == "#back" || key == "#previous" ||
            key.compare(0, 4, "#at:") == 0) {
          ViewerCommand(key.substr(1));
        }
      }
    }
  }

  // What the viewer session asks of the page.
  double WallNow() override { return web::WallNow(); }
  void BreakSound() override {
    PostSound();
    web::BreakSound();
  }
  platform::AudioSink* Speakers() override { return this; }
  void SeekBegun() override { lastYield_ = WallNow(); }
  void Landed(const platform::Picture& picture) override {
    if (session_.paused()) SayPaused(true, platform::TicksToSeconds(picture.time));
    Present(picture);
    SayLanded(platform::TicksToSeconds(picture.time));
  }
  void PauseChanged(bool paused, double) override {
    SayPaused(paused, platform::TicksToSeconds(machine_ ? machine_->now() : 0));
  }
  void Restarting(bool shownFromPowerOn) override { SayRestarting(shownFromPowerOn); }
  void KeyLogChanged(const std::string& presses) override { SayKeyLog(presses); }

 private:
  void PostSound() {
    if (gathered_.empty()) return;
    PlaySound(gathered_.data(), int(gathered_.size() / size_t(gatheredChannels_)),
              int(gatheredRate_), gatheredChannels_, gatheredWall_);
    gathered_.clear();
  }

  // Gives the browser its thread, after the sound gathered so far, so that none of it waits
  // out the sleep.
  void SleepAfterSound(double ms) {
    PostSound();
    Sleep(ms);
  }

  void Present(const platform::Picture& picture) {
    const bool graphics = platform::ShowsGraphics(*machine_);
    // The inspector's snapshot of the picture, before the page has it to show.
    if (paced_) InspectorTook(*machine_, picture);
    ShowPicture(picture.pixels, picture.dac, double(machine_->framesSampled() - 1),
                platform::TicksToSeconds(picture.time),
                paced_ ? session_.WallFor(picture.time) : 0.0, graphics,
                double(session_.rebases()));
  }

  // The program waits for a key and nothing is on the way (no key typed or scripted, none of
  // the session's own to come in a re-run): the card the person chose answers it, once; else
  // the page offers the choice again.
  void KeyWait(const host::KeyScript& script) {
    if (script.pending() || answerDue_ || !platform::KeyboardIdle(*machine_)) return;
    answerKey_ = TakeCardAnswer();
    if (platform::KeyNamed(answerKey_).known()) {
      answerDue_ = true;
      return;
    }
    if (session_.seeking() || asked_) return;
    asked_ = true;
    AskForKey();
  }

  // The answer goes in as a key typed then would: at the next moment time moves to.
  void GiveAnswer(Ticks target) {
    if (!answerDue_) return;
    answerDue_ = false;
    session_.PressProgramKey(target, answerKey_);
  }

  // Keys that came while the PC stood before `target` go in at `target`, the next moment
  // anything happens. The viewer's own (pause and the seeks) begin with '#'.
  void TakeKeys(Ticks target) {
    for (std::string key = TakeKey(); !key.empty(); key = TakeKey()) {
      if (key[0] == '#') {
        ViewerCommand(key.substr(1));
        continue;
      }
      if (session_.PressProgramKey(target, key)) asked_ = false;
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
  std::string answerKey_;
  bool answerDue_ = false;
  bool asked_ = false;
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
  SayEnded(code, message, false);
  return code;
}

std::optional<host::HostOptions> Options(const std::vector<std::string>& args, std::string& error) {
  std::optional<host::HostOptions> options = host::ParseCommandLine(args, error);
  if (!options || !host::SettleCards(*options, error)) return std::nullopt;
  options->machine.environment = host::RunEnvironment(options->machine.cards);
  return options;
}

int RunFromPowerOn(const host::HostOptions& options, void (*programEntry)(), PageHost& page,
                   bool rerun);

}  // namespace

int RunWeb(const std::vector<std::string>& args, void (*programEntry)()) {
  std::string error;
  std::optional<host::HostOptions> parsed = Options(args, error);
  if (!parsed) return Fail(error, 2);
  const host::HostOptions& options = *parsed;
  if (ScenesOnly()) {
    try {
      PostScenes(RunForScenes(options, programEntry));
    } catch (const std::exception& e) {
      return Fail(e.what(), 1);
    }
    return 0;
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
  page.Attach(*machine, script);
  if (!rerun) page.StartAt(options.start);
  // A re-run's console said its lines the first time round, up to its target.
  PageHost* shown = &page;
  platform::SetConsoleSink(*machine, [shown, rerun](std::string_view text) {
    if (rerun && shown->seeking()) return;
    SayConsole(text.data(), int(text.size()));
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
  SayEnded(status, outcome.stopReason, !options.headless);
  page.AwaitAfterEnd();
  page.Detach();
  return status;
}

}  // namespace

}  // namespace zirv::web
