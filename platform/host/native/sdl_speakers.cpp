/*
 * Paces a virtual machine to the wall clock and passes its sound to the audio device, scaled by
 * the volume. Open pairs a virtual time with a wall time, and WallFor maps other times from that
 * pair, both for the sleep in BeforeAdvance and for the audio's clock callbacks. A pause or a long
 * stall sets a new pair. The machine must outlive the open state, because Close still calls it.
 */
#include "platform/host/native/sdl_speakers.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/host/native/sdl_audio.h"

namespace zirv::host {

namespace {

constexpr double kPauseStepSeconds = 0.02;

double WallNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void Sleep(double seconds) {
  // nanosleep wants the nanoseconds below one second, hence the split: 0.5 becomes 0 s and
  // 500,000,000 ns. A signal can end the sleep early, and the rest is not slept.
  timespec ts{time_t(seconds), long((seconds - std::floor(seconds)) * 1e9)};
  nanosleep(&ts, nullptr);
}

}  // namespace

// The pacing clock of the machine and the sink of its sound, in front of the audio device.
class Speakers::Impl : public platform::HostClock, public platform::AudioSink {
 public:
  ~Impl() override { Close(); }

  bool Open(platform::Machine& machine, std::string& error) {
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
    // The pair must be set before the clock is handed out, or times would be mapped from a base of
    // zero.
    Rebase(machine.now(), WallNow());
    audio_.SetClock(WallForTicks, WallNowFor, this);
    machine.SetHostClock(this);
    return true;
  }

  void Close() {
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
    if (due > now) {
      // One call sleeps half a second at most, so a target 2 s ahead returns early.
      Sleep(std::min(due - now, 0.5));
    } else if (now - due > 1.0) {
      // The host was stopped for a while: carry on from the present instead of racing.
      Rebase(target, now);
    }
  }

  void Audio(platform::Ticks time, uint32_t rate, int channels, const int16_t* samples,
             size_t frames) override {
    if (volume_ == kFullVolume) {
      audio_.Audio(time, rate, channels, samples, frames);
      return;
    }
    scaled_.resize(frames * size_t(channels));
    for (size_t i = 0; i < scaled_.size(); ++i) {
      // The product needs 32 bits: -32768 * 50 is -1,638,400, which divides back to -16384. A
      // volume of at most 100 keeps the result in range.
      scaled_[i] = int16_t(int32_t(samples[i]) * volume_ / kFullVolume);
    }
    audio_.Audio(time, rate, channels, scaled_.data(), frames);
  }

  bool paused_ = false;
  int volume_ = kFullVolume;
  std::function<void()> whilePaused_;

 private:
  // Virtual time stands still until the pause ends; afterwards it carries on from the
  // present, as after any stall of the host.
  void HoldWhilePaused() {
    while (paused_) {
      Sleep(kPauseStepSeconds);
      if (whilePaused_) whilePaused_();
    }
    // Uses the machine's present time, not the target, so BeforeAdvance still waits out the
    // remaining distance.
    if (machine_) Rebase(machine_->now(), WallNow());
  }
  void Rebase(platform::Ticks virtualTime, double wall) {
    baseTicks_ = virtualTime;
    baseWall_ = wall;
  }
  double WallFor(platform::Ticks t) const {
    // kPitHz ticks past the base fall due one second after baseWall_.
    return baseWall_ + (double(t) - double(baseTicks_)) / double(platform::kPitHz);
  }
  static double WallForTicks(void* self, platform::Ticks t) {
    return static_cast<Impl*>(self)->WallFor(t);
  }
  static double WallNowFor(void*) { return WallNow(); }

  SdlAudio audio_;
  platform::Machine* machine_ = nullptr;
  platform::Ticks baseTicks_ = 0;
  double baseWall_ = 0;
  bool open_ = false;
  std::vector<int16_t> scaled_;
};

Speakers::Speakers() : impl_(std::make_unique<Impl>()) {}
Speakers::~Speakers() = default;

bool Speakers::Open(platform::Machine& machine, std::string& error) {
  return impl_->Open(machine, error);
}
void Speakers::Close() { impl_->Close(); }
platform::AudioSink* Speakers::sink() { return impl_.get(); }
void Speakers::SetPaused(bool paused) { impl_->paused_ = paused; }
bool Speakers::paused() const { return impl_->paused_; }
void Speakers::SetWhilePaused(std::function<void()> whilePaused) {
  impl_->whilePaused_ = std::move(whilePaused);
}
void Speakers::SetVolume(int percent) { impl_->volume_ = std::clamp(percent, 0, kFullVolume); }
int Speakers::volume() const { return impl_->volume_; }

}  // namespace zirv::host
