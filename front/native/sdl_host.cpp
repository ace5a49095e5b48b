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
#include "front/core/viewer_session.h"
#include "front/native/frame_png.h"
#include "front/native/live_module.h"
#include "front/native/sdl_audio.h"
#include "front/native/sdl_inspector.h"
#include "front/native/sdl_keys.h"
#include "front/native/sdl_window.h"
#include "front/native/text_picture.h"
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
// Pictures waiting for their moment (the sound's delay is a handful of frames).
constexpr size_t kPendingFrames = 24;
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
  platform::Ticks time = 0;  // the picture's moment
  std::array<uint8_t, 320 * 200> pixels{};
  std::array<uint8_t, 768> dac{};
};

class SdlLiveHost : public LiveHost,
                    public platform::HostClock,
                    public platform::FrameSink,
                    public ViewerPresenter {
 public:
  explicit SdlLiveHost(const HostOptions& options)
      : options_(options), window_(options), inspector_(options.inspect), pending_(kPendingFrames) {
    window_.SetPanel(&inspector_);
  }
  ~SdlLiveHost() override { Shut(); }

  bool Attach(platform::Machine& machine, std::string& error) override;
  void Detach() override { Shut(); }
  void StartAt(const StartPoint& start) override { session_.StartAt(start); }
  void ForbidSeekBack(const std::string& why) override { session_.ForbidSeekBack(why); }
  void Say(const std::string& line) override {
    window_.SetTitle("zirv - " + line);
    titleUntil_ = 0;
  }
  void Inspect(const InspectorSource& source) override { inspector_.SetSource(source); }
  void AwaitKey() override {
    if (session_.keysPending()) return;  // the key log answers it (a re-run of a seek back)
    awaiting_ = true;
    textWanted_ = true;
  }
  void TypedKey(const std::string& name) override { typed_.push_back(name); }

  void BeforeAdvance(platform::Ticks target) override;
  void Frame(const platform::Picture& picture) override;

  // The wall moment (seconds) that virtual time `t` is paced to.
  double WallFor(platform::Ticks t) const { return session_.WallFor(t); }

  // What the viewer session asks of the window.
  double WallNow() override { return host::WallNow(); }
  void BreakSound() override { audio_.Interrupt(); }
  platform::AudioSink* Speakers() override { return audioOk_ ? &audio_ : nullptr; }
  void SeekBegun() override;
  void Landed(const platform::Picture& picture) override;
  void PauseChanged(bool paused, double pause) override;
  void Restarting(bool) override;
  void KeyLogChanged(const std::string&) override {}

 private:
  bool OpenDevices(std::string& error);
  void FollowMode();
  void PresentDue(double now);
  void ShowTextScreen(double now);
  void PressTypedKeys(platform::Ticks target);
  void Pump(double now, platform::Ticks target);
  void HandleKey(const SDL_KeyboardEvent& key, platform::Ticks target);
  bool HostKey(SDL_Scancode sc);
  void Screenshot();
  void Shut();
  void ShowPosition(const char* what, double forSeconds);
  void UpdateTitle(double now);

  HostOptions options_;
  platform::Machine* machine_ = nullptr;
  bool attached_ = false;
  bool audioOk_ = false;
  SdlWindow window_;
  SdlInspector inspector_;
  SdlAudio audio_;
  ViewerSession session_{*this};

  double lastPump_ = -1;
  double lastPresent_ = -1;

  std::vector<PendingFrame> pending_;
  size_t pendingHead_ = 0;
  size_t pendingCount_ = 0;

  bool swallowed_[SDL_NUM_SCANCODES] = {};

  // The program's key waits: it waits now (set at each look it takes, for the next advance),
  // its text screen is wanted in the window until the graphics mode comes, a person answered
  // it, and the keys typed on the terminal for the next moment.
  bool awaiting_ = false;
  bool atKeyWait_ = false;
  bool textWanted_ = false;
  bool answered_ = false;
  std::vector<std::string> typed_;
  TextPicture text_;
  double lastText_ = -1;

  bool devicesUp_ = false;   // SDL, the audio device: kept across the re-runs of a seek back
  bool keepWindow_ = false;  // across a re-run's text mode, until its pictures come
  double titleUntil_ = 0;

  // For ZIRV_LIVE_STATS: how the pacing went.
  uint64_t presented_ = 0;
  uint64_t dropped_ = 0;
};

double AudioWallFor(void* context, platform::Ticks t);
double AudioWallNow(void*) { return host::WallNow(); }

bool SdlLiveHost::Attach(platform::Machine& machine, std::string& error) {
  if (!devicesUp_ && !OpenDevices(error)) return false;
  devicesUp_ = true;
  machine_ = &machine;
  attached_ = true;
  audio_.SetClock(AudioWallFor, AudioWallNow, this);
  machine.SetHostClock(this);
  machine.AddFrameSink(this);
  inspector_.Attach(machine);
  pendingCount_ = 0;
  // The viewer's keys go in again at their moments, so the re-run of a seek back reaches the
  // same picture the session had.
  session_.Attach(machine);
  InstallStopSignals();
  return true;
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
  const std::string presses = session_.Presses();
  if ((session_.seeks() > 0 || answered_) && !presses.empty()) {
    // The session sought, or a person answered the program's question, so what it showed last
    // is not a plain run of the command line: these replay it.
    std::fprintf(stderr, "zirv: the keys of this session: %s\n", presses.c_str());
  }
  if (std::getenv("ZIRV_LIVE_STATS")) {
    // One line for the live benchmark: pictures shown and dropped, sound gaps, clock restarts.
    std::fprintf(
        stderr,
        "zirv live: %llu pictures shown, %llu dropped, %llu sound underruns, %llu late "
        "sound blocks, sound delay %.0f ms, %llu clock restarts\n",
        static_cast<unsigned long long>(presented_), static_cast<unsigned long long>(dropped_),
        static_cast<unsigned long long>(audio_.underruns()),
        static_cast<unsigned long long>(audio_.lateBlocks()), audio_.delay() * 1000.0,
        static_cast<unsigned long long>(session_.rebases() > 0 ? session_.rebases() - 1 : 0));
  }
  if (machine_) machine_->SetHostClock(nullptr);
  session_.Detach();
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
  if (graphics) textWanted_ = false;
  if ((graphics || textWanted_) && !window_.open()) {
    std::string error;
    if (!window_.Open(error)) throw platform::MachineStopped{1, "zirv: " + error};
    // Opening took host time, not the show's: do not race to make it up.
    double now = WallNow();
    if (now > WallFor(machine_->now())) session_.Rebase(machine_->now(), now);
    lastPump_ = -1;
    text_.Invalidate();
  } else if (!graphics && !textWanted_ && window_.open() && pendingCount_ == 0 && !keepWindow_) {
    window_.Close();
  }
  if (graphics) keepWindow_ = false;
}

// In a text mode the open window shows the text screen as it changes (looked at every few
// milliseconds of the wall clock).
void SdlLiveHost::ShowTextScreen(double now) {
  constexpr double kTextSeconds = 0.015;
  if (!window_.open() || (lastText_ >= 0 && now - lastText_ < kTextSeconds)) return;
  lastText_ = now;
  if (text_.Update(*machine_)) window_.PresentText(text_.pixels());
}

void SdlLiveHost::PressTypedKeys(platform::Ticks target) {
  for (const std::string& name : typed_) {
    if (session_.PressProgramKey(target, name) && atKeyWait_) answered_ = true;
  }
  typed_.clear();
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
  inspector_.Presenting(f.time);
  if (window_.open()) window_.Present(f.pixels.data(), f.dac.data());
  lastPresent_ = now;
  ++presented_;
  dropped_ += due;
  pendingHead_ = (pendingHead_ + due + 1) % pending_.size();
  pendingCount_ -= due + 1;
}

void SdlLiveHost::Frame(const platform::Picture& picture) {
  if (!attached_ || !session_.TakePicture(picture)) return;
  FollowMode();
  if (pendingCount_ == pending_.size()) {
    pendingHead_ = (pendingHead_ + 1) % pending_.size();  // the oldest gives way
    --pendingCount_;
    ++dropped_;
  }
  PendingFrame& f = pending_[(pendingHead_ + pendingCount_) % pending_.size()];
  inspector_.Took(*machine_, picture);
  f.time = picture.time;
  f.at = WallFor(picture.time) + (audioOk_ ? audio_.delay() : 0.0);
  std::memcpy(f.pixels.data(), picture.pixels, f.pixels.size());
  std::memcpy(f.dac.data(), picture.dac, f.dac.size());
  ++pendingCount_;
  PresentDue(WallNow());
}

void SdlLiveHost::BeforeAdvance(platform::Ticks target) {
  if (!attached_) return;
  // At a key wait of the program (its card question, which takes no Escape) a stop signal
  // ends the run there; elsewhere it is Escape.
  atKeyWait_ = awaiting_;
  awaiting_ = false;
  if (TakeStopRequest()) {
    if (atKeyWait_) throw StoppedAtKeyWait();
    QueueEscape(*machine_);
  }
  PressTypedKeys(target);
  if (session_.seeking()) {
    // Unpaced, with no sound and no pictures, until the picture of the target; a question on
    // the way is shown and waited for all the same.
    double now = WallNow();
    if (lastPump_ < 0 || now - lastPump_ >= kSeekPumpSeconds) Pump(now, target);
    if (atKeyWait_) {
      FollowMode();
      ShowTextScreen(now);
      SleepUntil(now + kLongestSleep);
    }
    return;
  }
  FollowMode();
  while (session_.paused() && !session_.seeking()) {
    // Virtual time stands; the picture stays; the window still answers.
    double now = WallNow();
    Pump(now, target);
    UpdateTitle(now);
    if (TakeStopRequest()) {
      if (atKeyWait_) throw StoppedAtKeyWait();
      QueueEscape(*machine_);
      session_.TogglePause();
      break;
    }
    if (session_.paused()) SleepUntil(now + kLongestSleep);
  }
  if (session_.seeking()) return;
  for (;;) {
    double now = WallNow();
    if (atKeyWait_ && TakeStopRequest()) throw StoppedAtKeyWait();
    PresentDue(now);
    ShowTextScreen(now);
    UpdateTitle(now);
    if (lastPump_ < 0 || now - lastPump_ >= kPumpSeconds) Pump(now, target);
    if (session_.seeking()) return;
    if (session_.Due(target, now, kRunAhead)) return;
    const double due = WallFor(target);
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
  // Closing the window is Escape, once, however many ways the close was said; at a key wait,
  // which takes no Escape, it ends the run there.
  if (closeAsked && atKeyWait_) {
    throw platform::MachineStopped{0, "zirv: the window was closed at the program's question"};
  }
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
  if (sc == SDL_SCANCODE_TAB) {
    if (down && !key.repeat) {
      inspector_.Toggle();
      window_.Redraw();
    }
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
    if (down && !key.repeat && session_.PressProgramKey(target, name) && atKeyWait_) {
      answered_ = true;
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
      session_.TogglePause();
      return true;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
      session_.Step(sc == SDL_SCANCODE_RIGHT);
      return true;
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
      session_.SeekScene(sc == SDL_SCANCODE_PAGEDOWN);
      return true;
    case SDL_SCANCODE_HOME:
      session_.Home();
      return true;
    default:
      return false;
  }
}

void SdlLiveHost::PauseChanged(bool paused, double pause) {
  if (paused) {
    ShowPosition("paused", 1e9);
    return;
  }
  // The pictures waiting for their moment move on by the length of the pause.
  for (size_t i = 0; i < pendingCount_; ++i)
    pending_[(pendingHead_ + i) % pending_.size()].at += pause;
  titleUntil_ = WallNow();
}

void SdlLiveHost::SeekBegun() {
  pendingCount_ = 0;
  window_.SetTitle("zirv - seeking");
}

void SdlLiveHost::Restarting(bool) {
  // The new machine's text mode does not close the window: the target's pictures come soon.
  attached_ = false;
  keepWindow_ = true;
}

void SdlLiveHost::Landed(const platform::Picture& picture) {
  keepWindow_ = false;
  FollowMode();
  const double now = WallNow();
  pendingCount_ = 0;
  // The picture of the target shows at once, paused or not, and its snapshot with it.
  inspector_.Took(*machine_, picture);
  inspector_.Presenting(picture.time);
  if (window_.open()) window_.Present(picture.pixels, picture.dac);
  lastPresent_ = now;
  ++presented_;
  const bool paused = session_.paused();
  ShowPosition(paused ? "paused" : nullptr, paused ? 1e9 : kTitleSeconds);
}

void SdlLiveHost::ShowPosition(const char* what, double forSeconds) {
  window_.SetTitle("zirv - " + session_.Position(what));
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
