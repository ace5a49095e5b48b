#include "web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/firmware/dos.h"
#include "platform/host/capture.h"
#include "platform/host/key_script.h"
#include "platform/host/options.h"
#include "platform/host/report.h"
#include "platform/host/wav_writer.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/machine/power_on.h"
#include "platform/devices/vga.h"

// The page's side. Every hook is optional on the module object, so the same build runs in
// node (no canvas, no speakers) and in the page.
EM_JS(void, zirv_js_console, (const char* text, int size), {
  if (Module.onConsole) Module.onConsole(HEAPU8.slice(text, text + size));
});
EM_JS(void, zirv_js_frame,
      (const uint8_t* pixels, const uint8_t* dac, double index, double seconds, double wallAt,
       int graphics, double restarts), {
  if (Module.onFrame) {
    Module.onFrame(HEAPU8.subarray(pixels, pixels + 64000), HEAPU8.subarray(dac, dac + 768),
                   index, seconds, wallAt, graphics != 0, restarts);
  }
});
EM_JS(void, zirv_js_audio, (const int16_t* samples, int frames, int rate, int channels, double wallAt), {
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
EM_JS(void, zirv_js_ended, (int code, const char* reason), {
  if (Module.onEnded) Module.onEnded(code, UTF8ToString(reason));
});
// The one place the program gives the browser its thread back: the wasm stack is saved
// (Asyncify) and taken up again when the timer fires.
EM_JS(void, zirv_js_sleep, (double ms), {
  return Asyncify.handleSleep(function(wakeUp) {
    (Module.schedule || setTimeout)(wakeUp, ms);
  });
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

// Keys from the page, each pressed and released at the moment the virtual PC had reached
// when it arrived: exactly what a --press of the same key at that moment does, so the key log
// replays natively.
class PageKeys : public platform::Component, public platform::ClockedDevice {
 public:
  explicit PageKeys(platform::Machine& machine) : machine_(machine) { machine_.AddClock(this); }

  void Press(Ticks at, uint8_t code) { pending_.push_back({at, code}); }
  Ticks NextEvent() const override { return next_ < pending_.size() ? pending_[next_].at : platform::kNever; }
  void RunEvent(Ticks now) override {
    while (next_ < pending_.size() && pending_[next_].at <= now) {
      if (auto* keyboard = machine_.services().keyboard) {
        keyboard->QueueScanCode(pending_[next_].code);
        keyboard->QueueScanCode(uint8_t(pending_[next_].code | 0x80));
      }
      ++next_;
    }
  }

 private:
  struct Key {
    Ticks at;
    uint8_t code;
  };
  platform::Machine& machine_;
  std::vector<Key> pending_;
  size_t next_ = 0;
};

// The --press text for a key at a tick, with the fewest digits that give the same tick back.
std::string PressText(const std::string& key, Ticks at) {
  char text[64];
  for (int digits = 3; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*f", digits, platform::TicksToSeconds(at));
    if (Ticks(std::llround(std::strtod(text, nullptr) * double(platform::kPitHz))) == at) break;
  }
  return "--press " + key + "@" + text;
}

// Clock, frame sink and audio sink of the page. Unpaced (headless) it only hands the frames
// over, for the node check's digests.
class PageHost : public platform::HostClock, public platform::FrameSink, public platform::AudioSink {
 public:
  PageHost(platform::Machine& machine, bool paced) : machine_(machine), paced_(paced) {
    Rebase(machine.now(), WallNow());
    rebases_ = 0;
    machine.AddFrameSink(this);
    if (!paced_) return;
    keys_ = &machine.Attach(std::make_unique<PageKeys>(machine));
    machine.SetHostClock(this);
    machine.AddAudioSink(this);
  }
  ~PageHost() override { machine_.SetHostClock(nullptr); }

  void BeforeAdvance(Ticks target) override {
    TakeKeys(target);
    for (;;) {
      double now = WallNow();
      double due = WallFor(target);
      if (now >= due - kEarlyEnough) {
        if (now - due > kStallSeconds) Rebase(target, now);
        return;
      }
      zirv_js_sleep(std::min(due - now, kLongestSleep) * 1000.0);
      TakeKeys(target);
    }
  }

  void Frame(Ticks time, const uint8_t* pixels, const uint8_t* dac) override {
    platform::Vga* vga = machine_.services().vga;
    bool graphics = vga && vga->mode() == 0x13;
    zirv_js_frame(pixels, dac, double(frames_++), platform::TicksToSeconds(time),
                  paced_ ? WallFor(time) : 0.0, graphics ? 1 : 0, double(rebases_));
  }

  void Audio(Ticks time, uint32_t rate, int channels, const int16_t* samples, size_t frames) override {
    if (!samples || frames == 0) return;
    zirv_js_audio(samples, int(frames), int(rate), channels, WallFor(time));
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
  // anything happens.
  void TakeKeys(Ticks target) {
    char name[16];
    while (zirv_js_take_key(name, int(sizeof name))) {
      uint8_t code = host::ScanCodeForKey(name);
      if (code == 0) continue;
      keys_->Press(target, code);
      zirv_js_key_logged(PressText(name, target).c_str());
    }
  }

  platform::Machine& machine_;
  bool paced_;
  PageKeys* keys_ = nullptr;
  double wallBase_ = 0;
  Ticks virtualBase_ = 0;
  uint64_t frames_ = 0;
  uint64_t rebases_ = 0;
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

}  // namespace

int RunWeb(const std::vector<std::string>& args, void (*programEntry)()) {
  std::string error;
  std::optional<host::HostOptions> parsed = Options(args, error);
  if (!parsed) return Fail(error, 2);
  const host::HostOptions& options = *parsed;

  std::unique_ptr<platform::Machine> machine;
  try {
    machine = platform::PowerOn(options.machine);
  } catch (const std::exception& e) {
    return Fail(e.what(), 1);
  }
  host::FrameClock frameClock;
  machine->AddFrameSink(&frameClock);
  auto& script = machine->Attach(std::make_unique<host::KeyScript>(*machine, options.presses));
  PageHost page(*machine, !options.headless);
  if (auto* dos = machine->services().dos) {
    dos->SetConsoleSink([](std::string_view text) { zirv_js_console(text.data(), int(text.size())); });
    if (options.headless) {
      // Nobody can type into a headless run: a key wait that the script does not answer
      // ends it, as the native build's does when its console input has ended.
      platform::Machine* m = machine.get();
      dos->SetKeyWaitHook([m, &script] {
        if (script.pending() || !m->services().keyboard || !m->services().keyboard->idle()) return;
        throw platform::MachineStopped{2, "zirv: console input ended while the program was waiting for a key"};
      });
    }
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
  if (!captures.Open(*machine, error)) return Fail(error, 1);

  bool runFailed = host::RunToTheEnd(*machine, programEntry, outcome);
  int status = outcome.exitCode;
  if (!captures.Finish(machine->now(), runFailed) && status == 0) status = 1;
  zirv_js_ended(status, outcome.stopReason.c_str());
  return status;
}

}  // namespace zirv::web
