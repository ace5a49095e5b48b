#include "front/native/sdl_host.h"

#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "front/core/start_point.h"
#include "front/core/stop_signals.h"
#include "front/native/frame_png.h"
#include "front/native/live_module.h"
#include "front/native/sdl_audio.h"
#include "front/native/sdl_keys.h"
#include "front/native/sdl_window.h"
#include "platform/face.h"

namespace zirv::host {

namespace {

// How often the window's events are looked at while the show runs.
constexpr double kPumpSeconds = 0.004;
// The longest single sleep, so that keys are never left waiting long.
constexpr double kLongestSleep = 0.010;
// How far the virtual PC may run ahead of the wall clock before the host sleeps; pictures
// keep their own moments all the same.
constexpr double kRunAhead = SdlAudio::kLeadSeconds;
// Behind the wall clock by more than this, the clock starts afresh rather than catching up.
constexpr double kStallSeconds = 0.75;
// Pictures waiting for their moment (the sound's delay is a handful of frames).
constexpr size_t kPendingFrames = 24;
// How far Left and Right seek, and how far into a scene Page Up goes to its start rather
// than to the scene before.
constexpr platform::Ticks kSeekStep = 5 * platform::kPitHz;
constexpr platform::Ticks kSceneRewind = 2 * platform::kPitHz;
// While seeking, how often the window's events are looked at, and how long the title shows
// where a seek landed.
constexpr double kSeekPumpSeconds = 0.030;
constexpr double kTitleSeconds = 2.0;

double WallNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void SleepUntil(double wall) {
  timespec ts{};
  double whole = std::floor(wall);
  ts.tv_sec = time_t(whole);
  ts.tv_nsec = long((wall - whole) * 1e9);
  if (ts.tv_nsec >= 1000000000L) ts.tv_nsec = 999999999L;
  // A signal cuts the sleep short; the caller looks at the clock again either way.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

struct PendingFrame {
  double at = 0;
  std::array<uint8_t, 320 * 200> pixels{};
  std::array<uint8_t, 768> dac{};
};

class SdlLiveHost : public LiveHost, public platform::HostClock, public platform::FrameSink {
 public:
  explicit SdlLiveHost(const HostOptions& options)
      : options_(options), window_(options), pending_(kPendingFrames) {}
  ~SdlLiveHost() override { Shut(); }

  bool Attach(platform::Machine& machine, std::string& error) override;
  void Detach() override { Shut(); }
  void StartAt(const StartPoint& start) override {
    if (!start.atPowerOn()) BeginSeek(start);
  }
  void ForbidSeekBack(const std::string& why) override { noSeekBack_ = why; }

  void BeforeAdvance(platform::Ticks target) override;
  void Frame(const platform::Picture& picture) override;

  // The wall moment (seconds) that virtual time `t` is paced to.
  double WallFor(platform::Ticks t) const {
    return wallBase_ + (double(t) - double(virtualBase_)) / double(platform::kPitHz);
  }

 private:
  void Rebase(platform::Ticks at, double wall) {
    virtualBase_ = at;
    wallBase_ = wall;
    ++rebases_;
  }
  bool OpenDevices(std::string& error);
  void FollowMode();
  void PresentDue(double now);
  void Pump(double now, platform::Ticks target);
  void HandleKey(const SDL_KeyboardEvent& key, platform::Ticks target);
  bool HostKey(SDL_Scancode sc);
  void Screenshot();
  void Shut();

  // Seeking and pausing: the program never sees them.
  void AttachAudio();
  void BeginSeek(const StartPoint& target);
  void Land(platform::Ticks time, const uint8_t* pixels, const uint8_t* dac);
  void SeekTo(const StartPoint& target, bool behind);
  void SeekBy(bool forward);
  void SeekScene(bool forward);
  void TogglePause();
  void ShowPosition(const char* what, double forSeconds);
  void UpdateTitle(double now);
  platform::Ticks TargetTicks(const StartPoint& target);

  HostOptions options_;
  platform::Machine* machine_ = nullptr;
  bool attached_ = false;
  bool audioOk_ = false;
  SdlWindow window_;
  SdlAudio audio_;

  double wallBase_ = 0;
  platform::Ticks virtualBase_ = 0;
  double lastPump_ = -1;
  double lastPresent_ = -1;

  std::vector<PendingFrame> pending_;
  size_t pendingHead_ = 0;
  size_t pendingCount_ = 0;

  bool swallowed_[SDL_NUM_SCANCODES] = {};

  bool devicesUp_ = false;  // SDL, the audio device: kept across the re-runs of a seek back
  bool audioAttached_ = false;
  ViewerKeys* keys_ = nullptr;
  struct LoggedKey {
    platform::Ticks at;
    std::string name;
    platform::Key key;
  };
  std::vector<LoggedKey> keyLog_;
  bool seeking_ = false;
  StartPoint target_;
  bool restartPending_ = false;
  StartPoint restartTarget_;
  bool keepWindow_ = false;  // across a re-run's text mode, until its pictures come
  bool paused_ = false;
  double pausedAt_ = 0;
  double titleUntil_ = 0;
  uint64_t seeks_ = 0;
  std::string noSeekBack_;

  // For ZIRV_LIVE_STATS: how the pacing went.
  uint64_t presented_ = 0;
  uint64_t dropped_ = 0;
  uint64_t rebases_ = 0;
};

double AudioWallFor(void* context, platform::Ticks t);
double AudioWallNow(void*) { return WallNow(); }

bool SdlLiveHost::Attach(platform::Machine& machine, std::string& error) {
  if (!devicesUp_ && !OpenDevices(error)) return false;
  devicesUp_ = true;
  machine_ = &machine;
  attached_ = true;
  // The viewer's keys go in again at their moments, so the re-run of a seek back reaches the
  // same picture the session had.
  keys_ = &machine.Attach(std::make_unique<ViewerKeys>(machine));
  for (const LoggedKey& k : keyLog_) keys_->Press(k.at, k.key);
  Rebase(machine.now(), WallNow());
  audio_.SetClock(AudioWallFor, AudioWallNow, this);
  machine.SetHostClock(this);
  machine.AddFrameSink(this);
  audioAttached_ = false;
  pendingCount_ = 0;
  seeking_ = false;
  if (restartPending_) {
    restartPending_ = false;
    keepWindow_ = true;
    if (!restartTarget_.atPowerOn()) BeginSeek(restartTarget_);
  }
  if (!seeking_) AttachAudio();
  InstallStopSignals();
  return true;
}

void SdlLiveHost::AttachAudio() {
  if (audioOk_ && !audioAttached_) machine_->AddAudioSink(&audio_);
  audioAttached_ = audioOk_;
}

bool SdlLiveHost::OpenDevices(std::string& error) {
  // The run has its own Ctrl+C handling (Escape); SDL must not take the signals over.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Left to itself SDL would fall back to drawing off screen, which nobody sees: only the
  // drivers of a real display are tried, unless the user named one.
  if (!std::getenv("SDL_VIDEODRIVER")) {
    std::string drivers;
    if (std::getenv("DISPLAY")) drivers = "x11";
    if (std::getenv("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty()) drivers = "KMSDRM";  // a Linux console without a desktop
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const char* display = std::getenv("DISPLAY");
    std::string why = display ? std::string("cannot reach DISPLAY ") + display
                      : std::getenv("WAYLAND_DISPLAY") ? std::string(SDL_GetError())
                                                       : std::string("DISPLAY is not set");
    error = "no display could be opened (" + why + ")";
    if (SDL_WasInit(0) == 0) SDL_Quit();
    return false;
  }
  if (SDL_GetNumVideoDisplays() <= 0) {
    error = std::string("no display could be opened (") + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(0) == 0) SDL_Quit();
    return false;
  }
  std::string audioError;
  QuietAudioLibraries();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    audioError = std::string("no audio device: ") + SDL_GetError();
  } else if (!audio_.Open(audioError)) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  } else {
    audioOk_ = true;
  }
  if (!audioOk_)
    std::fprintf(stderr, "zirv: %s; the show plays without sound\n", audioError.c_str());
  return true;
}

double AudioWallFor(void* context, platform::Ticks t) {
  return static_cast<const SdlLiveHost*>(context)->WallFor(t);
}

void SdlLiveHost::Shut() {
  if (!attached_) return;
  attached_ = false;
  if (seeks_ > 0 && !keyLog_.empty()) {
    // The session sought, so what it showed last is not a plain run: these replay it.
    std::string presses;
    for (const LoggedKey& k : keyLog_) presses += " " + PressText(k.name, k.at);
    std::fprintf(stderr, "zirv: the keys of this session:%s\n", presses.c_str());
  }
  if (std::getenv("ZIRV_LIVE_STATS")) {
    // One line for the live benchmark: pictures shown and dropped, sound gaps, clock restarts.
    std::fprintf(stderr,
                 "zirv live: %llu pictures shown, %llu dropped, %llu sound underruns, %llu late "
                 "sound blocks, sound delay %.0f ms, %llu clock restarts\n",
                 static_cast<unsigned long long>(presented_),
                 static_cast<unsigned long long>(dropped_),
                 static_cast<unsigned long long>(audio_.underruns()),
                 static_cast<unsigned long long>(audio_.lateBlocks()), audio_.delay() * 1000.0,
                 static_cast<unsigned long long>(rebases_ > 0 ? rebases_ - 1 : 0));
  }
  if (machine_) machine_->SetHostClock(nullptr);
  window_.Close();
  if (audioOk_) {
    audio_.Close(true);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioOk_ = false;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // Nothing else in the process uses SDL: let it release everything (its desktop-bus
  // connection included).
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

void SdlLiveHost::FollowMode() {
  bool graphics = platform::ShowsGraphics(*machine_);
  if (graphics && !window_.open()) {
    std::string error;
    if (!window_.Open(error)) throw platform::MachineStopped{1, "zirv: " + error};
    // Opening took host time, not the show's: do not race to make it up.
    double now = WallNow();
    if (now > WallFor(machine_->now())) Rebase(machine_->now(), now);
    lastPump_ = -1;
  } else if (!graphics && window_.open() && pendingCount_ == 0 && !keepWindow_) {
    window_.Close();
  }
  if (graphics) keepWindow_ = false;
}

void SdlLiveHost::PresentDue(double now) {
  if (pendingCount_ == 0) return;
  // The newest picture whose moment has come; older ones are dropped.
  size_t due = 0;
  bool any = false;
  for (size_t i = 0; i < pendingCount_; ++i) {
    const PendingFrame& f = pending_[(pendingHead_ + i) % pending_.size()];
    if (f.at > now) break;
    due = i;
    any = true;
  }
  if (!any) return;
  const PendingFrame& f = pending_[(pendingHead_ + due) % pending_.size()];
  if (window_.open()) window_.Present(f.pixels.data(), f.dac.data());
  lastPresent_ = now;
  ++presented_;
  dropped_ += due;
  pendingHead_ = (pendingHead_ + due + 1) % pending_.size();
  pendingCount_ -= due + 1;
}

void SdlLiveHost::Frame(const platform::Picture& picture) {
  const auto [index, time, pixels, dac] = picture;
  if (!attached_) return;
  if (seeking_) {
    if (StartReached(target_, *machine_, time)) Land(time, pixels, dac);
    return;
  }
  FollowMode();
  if (pendingCount_ == pending_.size()) {
    pendingHead_ = (pendingHead_ + 1) % pending_.size();  // the oldest gives way
    --pendingCount_;
    ++dropped_;
  }
  PendingFrame& f = pending_[(pendingHead_ + pendingCount_) % pending_.size()];
  f.at = WallFor(time) + (audioOk_ ? audio_.delay() : 0.0);
  std::memcpy(f.pixels.data(), pixels, f.pixels.size());
  std::memcpy(f.dac.data(), dac, f.dac.size());
  ++pendingCount_;
  PresentDue(WallNow());
}

void SdlLiveHost::BeforeAdvance(platform::Ticks target) {
  if (!attached_) return;
  if (TakeStopRequest()) QueueEscape(*machine_);
  if (seeking_) {
    // Unpaced, with no sound and no pictures, until the picture of the target.
    double now = WallNow();
    if (lastPump_ < 0 || now - lastPump_ >= kSeekPumpSeconds) Pump(now, target);
    return;
  }
  FollowMode();
  while (paused_ && !seeking_) {
    // Virtual time stands; the picture stays; the window still answers.
    double now = WallNow();
    Pump(now, target);
    UpdateTitle(now);
    if (TakeStopRequest()) {
      QueueEscape(*machine_);
      TogglePause();
      break;
    }
    if (paused_) SleepUntil(now + kLongestSleep);
  }
  if (seeking_) return;
  for (;;) {
    double now = WallNow();
    PresentDue(now);
    UpdateTitle(now);
    if (lastPump_ < 0 || now - lastPump_ >= kPumpSeconds) Pump(now, target);
    if (seeking_) return;
    double due = WallFor(target);
    if (now >= due) {
      if (now - due > kStallSeconds) Rebase(target, now);
      return;
    }
    if (due - now <= kRunAhead) return;
    // Asleep until the wall clock catches up, so that the lead is a whole one next time.
    double wake = std::min(due, now + kLongestSleep);
    if (pendingCount_ > 0) wake = std::min(wake, pending_[pendingHead_].at);
    SleepUntil(wake);
  }
}

void SdlLiveHost::Pump(double now, platform::Ticks target) {
  lastPump_ = now;
  bool closeAsked = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        closeAsked = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          closeAsked = true;
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                   event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          window_.Redraw();
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        HandleKey(event.key, target);
        break;
      default:
        break;
    }
  }
  // Closing the window is Escape, once, however many ways the close was said.
  if (closeAsked) QueueEscape(*machine_);
}

void SdlLiveHost::HandleKey(const SDL_KeyboardEvent& key, platform::Ticks target) {
  SDL_Scancode sc = key.keysym.scancode;
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
  bool down = key.type == SDL_KEYDOWN;
  // The window's own keys never reach the virtual PC.
  bool toggle =
      sc == SDL_SCANCODE_F11 || (sc == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT));
  if (down && toggle) {
    if (!key.repeat) window_.ToggleFullscreen();
    swallowed_[sc] = true;
    return;
  }
  if (sc == SDL_SCANCODE_F12) {
    if (down && !key.repeat) Screenshot();
    return;
  }
  if (!down && swallowed_[sc]) {
    swallowed_[sc] = false;
    return;
  }
  if (down && HostKey(sc)) {
    swallowed_[sc] = true;
    return;
  }
  // A key the key script knows is pressed and released at the next moment, as --press does,
  // and logged, so that the session replays; others go down and up as they do here.
  std::string name = sc == SDL_SCANCODE_ESCAPE   ? "esc"
                     : sc == SDL_SCANCODE_RETURN ? "enter"
                     : sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z
                         ? std::string(1, char('a' + (sc - SDL_SCANCODE_A)))
                         : std::string();
  if (!name.empty()) {
    if (down && !key.repeat) {
      keys_->Press(target, platform::KeyNamed(name));
      keyLog_.push_back({target, name, platform::KeyNamed(name)});
      // Escape while paused ends the show: it needs time to run.
      if (paused_ && name == "esc") TogglePause();
    }
    return;
  }
  platform::SendKey(*machine_, Set1ForScancode(sc),
                    down ? platform::KeyMove::Down : platform::KeyMove::Up);
}

// Space, the arrows, Page Up/Down and Home belong to the viewer, not to the program.
bool SdlLiveHost::HostKey(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_SPACE:
      TogglePause();
      return true;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
      SeekBy(sc == SDL_SCANCODE_RIGHT);
      return true;
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
      SeekScene(sc == SDL_SCANCODE_PAGEDOWN);
      return true;
    case SDL_SCANCODE_HOME:
      SeekTo(StartPoint{}, true);
      return true;
    default:
      return false;
  }
}

void SdlLiveHost::TogglePause() {
  double now = WallNow();
  paused_ = !paused_;
  if (paused_) {
    pausedAt_ = now;
    audio_.Interrupt();
    ShowPosition("paused", 1e9);
    return;
  }
  // Everything waiting for its moment moves on by the length of the pause.
  double pause = now - pausedAt_;
  for (size_t i = 0; i < pendingCount_; ++i)
    pending_[(pendingHead_ + i) % pending_.size()].at += pause;
  wallBase_ += pause;
  titleUntil_ = now;
}

platform::Ticks SdlLiveHost::TargetTicks(const StartPoint& target) {
  if (target.scene < 0) return target.at;
  for (const SceneMark& m : SceneMarks(*machine_)) {
    if (m.scene == target.scene) return m.at;
  }
  return machine_->now();
}

void SdlLiveHost::SeekTo(const StartPoint& target, bool behind) {
  if (behind && !noSeekBack_.empty()) {
    std::fprintf(stderr, "zirv: no seeking back: %s\n", noSeekBack_.c_str());
    return;
  }
  ++seeks_;
  if (!behind) {
    BeginSeek(target);
    return;
  }
  // Back: from power-on again. Keys from the target on were never pressed in the show to come.
  platform::Ticks at = TargetTicks(target);
  std::erase_if(keyLog_, [at](const LoggedKey& k) { return k.at >= at; });
  audio_.Interrupt();
  restartTarget_ = target;
  restartPending_ = true;
  attached_ = false;
  machine_->SetHostClock(nullptr);
  throw LiveRestart{};
}

void SdlLiveHost::SeekBy(bool forward) {
  platform::Ticks now = machine_->now();
  if (forward) {
    SeekTo(StartPoint{now + kSeekStep, -1}, false);
  } else {
    SeekTo(StartPoint{now > kSeekStep ? now - kSeekStep : 0, -1}, true);
  }
}

void SdlLiveHost::SeekScene(bool forward) {
  std::vector<SceneMark> marks = SceneMarks(*machine_);
  platform::Ticks now = machine_->now();
  // The scene now showing: the last one begun.
  int current = -1;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].at <= now) current = int(i);
  }
  if (forward) {
    int scene = current >= 0 ? marks[size_t(current)].scene + 1 : 1;
    SeekTo(StartPoint{0, scene}, false);
    return;
  }
  // Back: to the start of this scene, or, right after it began, of the one before.
  if (current >= 0 && now - marks[size_t(current)].at < kSceneRewind) --current;
  SeekTo(current >= 0 ? StartPoint{0, marks[size_t(current)].scene} : StartPoint{}, true);
}

void SdlLiveHost::BeginSeek(const StartPoint& target) {
  seeking_ = true;
  target_ = target;
  if (audioAttached_) machine_->RemoveAudioSink(&audio_);
  audioAttached_ = false;
  audio_.Interrupt();
  pendingCount_ = 0;
  window_.SetTitle("zirv - seeking");
}

void SdlLiveHost::Land(platform::Ticks time, const uint8_t* pixels, const uint8_t* dac) {
  seeking_ = false;
  keepWindow_ = false;
  FollowMode();
  AttachAudio();
  double now = WallNow();
  Rebase(time, now);
  pendingCount_ = 0;
  // The picture of the target shows at once, paused or not.
  if (window_.open()) window_.Present(pixels, dac);
  lastPresent_ = now;
  ++presented_;
  if (paused_) pausedAt_ = now;
  ShowPosition(paused_ ? "paused" : nullptr, paused_ ? 1e9 : kTitleSeconds);
}

void SdlLiveHost::ShowPosition(const char* what, double forSeconds) {
  platform::Ticks now = machine_->now();
  int scene = 0;
  for (const SceneMark& m : SceneMarks(*machine_)) {
    if (m.at <= now) scene = m.scene;
  }
  double seconds = platform::TicksToSeconds(now);
  char title[96];
  std::snprintf(title, sizeof title, "zirv - %s%sscene %d - %d:%04.1f", what ? what : "",
                what ? " - " : "", scene, int(seconds / 60), std::fmod(seconds, 60.0));
  window_.SetTitle(title);
  titleUntil_ = WallNow() + forSeconds;
}

void SdlLiveHost::UpdateTitle(double now) {
  if (titleUntil_ > 0 && now >= titleUntil_) {
    window_.SetTitle("zirv");
    titleUntil_ = 0;
  }
}

void SdlLiveHost::Screenshot() {
  if (!window_.hasPicture()) return;
  char folder[PATH_MAX];
  if (!getcwd(folder, sizeof folder)) std::snprintf(folder, sizeof folder, ".");
  std::string saved, error;
  if (SaveScreenshot(folder, window_.pixels(), window_.dac(), saved, error)) {
    std::fprintf(stderr, "zirv: screenshot saved as %s\n", saved.c_str());
  } else {
    std::fprintf(stderr, "zirv: no screenshot: %s\n", error.c_str());
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The leak checker reads its suppressions from the executable: this one is for programs that
// link the window in; those that load it as a module have theirs from the loader.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return zirv::host::kLiveLibraryLeaks;
}
#endif

std::unique_ptr<LiveHost> MakeSdlLiveHost(const HostOptions& options) {
  return std::make_unique<SdlLiveHost>(options);
}

}  // namespace zirv::host
