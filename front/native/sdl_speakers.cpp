#include "front/native/sdl_speakers.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "front/native/sdl_audio.h"

namespace zirv::host {

namespace {

constexpr double kPauseStepSeconds = 0.02;

double WallNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void Sleep(double seconds) {
  timespec ts{time_t(seconds), long((seconds - std::floor(seconds)) * 1e9)};
  nanosleep(&ts, nullptr);
}

// The pacing clock of the machine and the sink of its sound, in front of the audio device.
class SdlSpeakers final : public Speakers, public platform::HostClock, public platform::AudioSink {
 public:
  explicit SdlSpeakers(const std::string& program) : audio_(program) {}
  ~SdlSpeakers() override { Close(); }

  bool Open(platform::Machine& machine, std::string& error) override {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QuietAudioLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = std::string("no audio device: ") + SDL_GetError();
      return false;
    }
    if (!audio_.Open(error)) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    open_ = true;
    machine_ = &machine;
    Rebase(machine.now(), WallNow());
    audio_.SetClock(WallForTicks, WallNowFor, this);
    machine.SetHostClock(this);
    return true;
  }

  platform::AudioSink* sink() override { return this; }

  void Close() override {
    if (!open_) return;
    open_ = false;
    if (machine_) machine_->SetHostClock(nullptr);
    audio_.Close(true);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void BeforeAdvance(platform::Ticks target) override {
    if (paused_) HoldWhilePaused();
    const double due = WallFor(target);
    const double now = WallNow();
    if (due - now > SdlAudio::kLeadSeconds) {
      // Asleep until the wall clock catches up, so that the lead is a whole one next time.
      Sleep(std::min(due - now, 0.5));
    } else if (now - due > 1.0) {
      // The host was stopped for a while: carry on from the present instead of racing.
      Rebase(target, now);
    }
  }

  void Audio(const platform::Sound& sound) override {
    if (volume_ == kFullVolume) {
      audio_.Audio(sound);
      return;
    }
    scaled_.resize(sound.frames * size_t(sound.channels));
    for (size_t i = 0; i < scaled_.size(); ++i) {
      scaled_[i] = int16_t(int32_t(sound.samples[i]) * volume_ / kFullVolume);
    }
    platform::Sound scaled = sound;
    scaled.samples = scaled_.data();
    audio_.Audio(scaled);
  }

  void SetPaused(bool paused) override { paused_ = paused; }
  bool paused() const override { return paused_; }
  void SetWhilePaused(std::function<void()> whilePaused) override {
    whilePaused_ = std::move(whilePaused);
  }
  void SetVolume(int percent) override { volume_ = std::clamp(percent, 0, kFullVolume); }
  int volume() const override { return volume_; }

 private:
  // Virtual time stands still until the pause ends; afterwards it carries on from the
  // present, as after any stall of the host.
  void HoldWhilePaused() {
    while (paused_) {
      Sleep(kPauseStepSeconds);
      if (whilePaused_) whilePaused_();
    }
    if (machine_) Rebase(machine_->now(), WallNow());
  }
  void Rebase(platform::Ticks virtualTime, double wall) {
    baseTicks_ = virtualTime;
    baseWall_ = wall;
  }
  double WallFor(platform::Ticks t) const {
    return baseWall_ + (double(t) - double(baseTicks_)) / double(platform::kPitHz);
  }
  static double WallForTicks(void* self, platform::Ticks t) {
    return static_cast<SdlSpeakers*>(self)->WallFor(t);
  }
  static double WallNowFor(void*) { return WallNow(); }

  SdlAudio audio_;
  platform::Machine* machine_ = nullptr;
  platform::Ticks baseTicks_ = 0;
  double baseWall_ = 0;
  bool open_ = false;
  bool paused_ = false;
  int volume_ = kFullVolume;
  std::function<void()> whilePaused_;
  std::vector<int16_t> scaled_;
};

}  // namespace

std::unique_ptr<Speakers> MakeSdlSpeakers(const std::string& program) {
  return std::make_unique<SdlSpeakers>(program);
}

}  // namespace zirv::host
