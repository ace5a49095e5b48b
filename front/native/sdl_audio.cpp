#include "front/native/sdl_audio.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

namespace zirv::host {

namespace {

// The sound library's own error lines ("ALSA lib conf.c: ...") would go to the terminal
// before the one line that says there is no device; its handler is replaced by one that
// says nothing. SDL loads the library at run time, so it is looked up the same way.
extern "C" void QuietSoundLibraryError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAudioLibraries() {
  static bool done = false;
  if (done) return;
  done = true;
  void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
  if (!library) return;  // no such library: nothing to quieten
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
  if (set) set(&QuietSoundLibraryError);
  // The library stays loaded: SDL's later dlopen finds this same copy, handler and all.
}

SdlAudio::~SdlAudio() { Close(false); }

bool SdlAudio::Open(std::string& error) {
  QuietAudioLibraries();
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;  // about 11 ms a period: small, so the cushion can be small too
  want.callback = nullptr;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &spec_,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) {
    error = std::string("no audio device: ") + SDL_GetError();
    return false;
  }
  return true;
}

void SdlAudio::Close(bool drain) {
  if (device_ != 0) {
    if (drain && started_) {
      // Let the last moment of sound play out, but never wait long.
      Uint32 until = SDL_GetTicks() + 400;
      while (SDL_GetQueuedAudioSize(device_) > 0 && SDL_GetTicks() < until) SDL_Delay(5);
    }
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    const std::string note = timeline_.LeftOutNote("the speakers");
    if (!note.empty()) std::fprintf(stderr, "%s: %s\n", program_.c_str(), note.c_str());
  }
  if (stream_) SDL_FreeAudioStream(stream_);
  stream_ = nullptr;
  started_ = false;
}

void SdlAudio::SetClock(double (*wallFor)(void*, platform::Ticks), double (*wallNow)(void*),
                        void* context) {
  wallFor_ = wallFor;
  wallNow_ = wallNow;
  clockContext_ = context;
}

double SdlAudio::queuedSeconds() const {
  if (device_ == 0) return 0;
  double bytesPerSecond = double(spec_.freq) * spec_.channels * 2.0;
  return double(SDL_GetQueuedAudioSize(device_)) / bytesPerSecond;
}

bool SdlAudio::MakeStream() {
  // The time line holds one format for the whole run: one stream converts it.
  if (stream_) return true;
  stream_ = SDL_NewAudioStream(AUDIO_S16SYS, Uint8(timeline_.channels()), int(timeline_.rate()),
                               spec_.format, spec_.channels, spec_.freq);
  return stream_ != nullptr;
}

void SdlAudio::QueueSilence(double seconds) {
  auto frames = size_t(seconds * spec_.freq);
  size_t bytesPerFrame = size_t(spec_.channels) * (SDL_AUDIO_BITSIZE(spec_.format) / 8);
  std::vector<uint8_t> silence(frames * bytesPerFrame, spec_.silence);
  if (!silence.empty()) SDL_QueueAudio(device_, silence.data(), Uint32(silence.size()));
}

namespace {
// A few milliseconds: short enough to pass unheard, long enough that the step is no click.
constexpr double kFadeSeconds = 0.006;
}  // namespace

void SdlAudio::Interrupt() {
  if (device_ == 0) return;
  if (stream_) SDL_AudioStreamClear(stream_);
  fadingIn_ = true;
  fadeInDone_ = 0;
  if (!started_ || lastFrame_.empty()) return;
  const auto frames = size_t(kFadeSeconds * spec_.freq);
  std::vector<int16_t> ramp(frames * lastFrame_.size());
  for (size_t f = 0; f < frames; ++f) {
    const double gain = 1.0 - double(f + 1) / double(frames);
    for (size_t c = 0; c < lastFrame_.size(); ++c) {
      ramp[f * lastFrame_.size() + c] = int16_t(double(lastFrame_[c]) * gain);
    }
  }
  SDL_QueueAudio(device_, ramp.data(), Uint32(ramp.size() * sizeof(int16_t)));
  std::fill(lastFrame_.begin(), lastFrame_.end(), int16_t(0));
}

void SdlAudio::FadeIn(uint8_t* bytes, size_t size) {
  const size_t channels = size_t(spec_.channels);
  const auto frames = size_t(kFadeSeconds * spec_.freq);
  auto* samples = reinterpret_cast<int16_t*>(bytes);
  const size_t count = size / sizeof(int16_t) / channels;
  for (size_t f = 0; f < count && fadeInDone_ < frames; ++f, ++fadeInDone_) {
    const double gain = double(fadeInDone_) / double(frames);
    for (size_t c = 0; c < channels; ++c) {
      samples[f * channels + c] = int16_t(double(samples[f * channels + c]) * gain);
    }
  }
  if (fadeInDone_ >= frames) fadingIn_ = false;
}

void SdlAudio::Audio(const platform::Sound& sound) {
  if (device_ == 0 || !timeline_.Takes(sound)) return;
  if (!MakeStream()) return;
  const int bytes = int(sound.frames * size_t(sound.channels) * sizeof(int16_t));
  if (SDL_AudioStreamPut(stream_, sound.samples, bytes) != 0) return;
  int available = SDL_AudioStreamAvailable(stream_);
  if (available <= 0) return;
  converted_.resize(size_t(available));
  int got = SDL_AudioStreamGet(stream_, converted_.data(), available);
  if (got <= 0) return;

  double queued = queuedSeconds();
  if (!started_ || queued <= 0) {
    // First sound, or the queue ran dry: lay the cushion, then play.
    if (started_) ++underruns_;
    QueueSilence(kTargetSeconds - queued);
    queued = queuedSeconds();
  } else if (queued > kMostSeconds) {
    ++lateBlocks_;
    return;  // late: dropped so the latency stays short
  }
  if (fadingIn_) FadeIn(converted_.data(), size_t(got));
  SDL_QueueAudio(device_, converted_.data(), Uint32(got));
  const auto deviceChannels = size_t(spec_.channels);
  if (size_t(got) >= deviceChannels * sizeof(int16_t)) {
    const auto* last = reinterpret_cast<const int16_t*>(converted_.data() + got) - deviceChannels;
    lastFrame_.assign(last, last + deviceChannels);
  }
  if (!started_) {
    SDL_PauseAudioDevice(device_, 0);
    started_ = true;
  }
  if (wallFor_ && wallNow_) {
    // This block's first sample is heard once the queue before it and the device's period
    // have played; against its paced wall moment that is the delay.
    double period = double(spec_.samples) / double(spec_.freq);
    double heard = wallNow_(clockContext_) + queued + period;
    double delay = std::clamp(heard - wallFor_(clockContext_, sound.time), 0.0, 0.25);
    delay_ = delayKnown_ ? delay_ + (delay - delay_) * 0.05 : delay;
    delayKnown_ = true;
  }
}

}  // namespace zirv::host
