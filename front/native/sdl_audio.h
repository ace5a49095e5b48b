// The speakers: the card's output at its own rate and channels, converted by an SDL audio
// stream to what the audio device plays, queued with a short, steady latency.
//
// What is played is what the sound's time line takes (sound_timeline.h): the first card's
// sound, in the format of its first block; a second card's is left out, and Close says so.
//
// The first block starts the device after a short cushion of silence; afterwards the queue
// is kept near its target: when it runs dry (the host stalled) the cushion is laid again,
// and when it grows beyond its bound (virtual time caught up after a stall) late audio is
// dropped rather than played late.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "front/core/sound_timeline.h"
#include "platform/face.h"

namespace zirv::host {

// Keeps the sound library's own error lines off the terminal; called before SDL's audio is
// started, so that only the program's line says when there is no device.
void QuietAudioLibraries();

class SdlAudio : public platform::AudioSink {
 public:
  // Seconds of queued sound the device is kept at, and the most it may hold.
  static constexpr double kTargetSeconds = 0.05;
  static constexpr double kMostSeconds = 0.15;
  // How far a paced host lets the virtual PC run ahead of the wall clock before it sleeps.
  // Without a lead the host would sleep before every timer event (near a thousand times a
  // second with the GF1's timer), and waking costs more than the emulation itself; the
  // queue above holds far more sound than this.
  static constexpr double kLeadSeconds = 0.010;

  // `program` begins the line that says what was left out.
  explicit SdlAudio(std::string program = "zirv") : program_(std::move(program)) {}
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the default device, paused. `wallClock` gives the host's time in seconds and
  // `wallFor` the wall moment a virtual time is paced to, so that the delay from a sample's
  // virtual moment to its being heard can be measured.
  bool Open(std::string& error);
  // Says in one line on standard error what the time line left out, if anything.
  void Close(bool drain);
  bool open() const { return device_ != 0; }

  void Audio(const platform::Sound& sound) override;

  // The sound stops here (a pause or a seek): what is queued plays out and ends in a short
  // fade to silence, and the next sound begins with a fade in, so neither end clicks.
  void Interrupt();

  // The pacing's view: the wall moment (seconds) of a virtual time, and the wall clock.
  void SetClock(double (*wallFor)(void*, platform::Ticks), double (*wallNow)(void*), void* context);

  // How long after its virtual moment a sample is heard (seconds, smoothed); the live window
  // shows each picture as late, so that sound and picture stay together.
  double delay() const { return delay_; }
  bool playing() const { return started_; }
  // Seconds of sound waiting in the queue.
  double queuedSeconds() const;
  // Times the queue ran dry, and blocks left out because they came too late.
  uint64_t underruns() const { return underruns_; }
  uint64_t lateBlocks() const { return lateBlocks_; }

 private:
  bool MakeStream();
  void QueueSilence(double seconds);
  void FadeIn(uint8_t* bytes, size_t size);

  std::string program_;
  SoundTimeline timeline_;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};
  SDL_AudioStream* stream_ = nullptr;
  bool started_ = false;
  double delay_ = 0;
  bool delayKnown_ = false;
  std::vector<uint8_t> converted_;
  std::vector<int16_t> lastFrame_;  // the last frame queued, where a fade out begins
  size_t fadeInDone_ = 0;           // frames of the fade in played so far
  bool fadingIn_ = false;
  uint64_t underruns_ = 0;
  uint64_t lateBlocks_ = 0;

  double (*wallFor_)(void*, platform::Ticks) = nullptr;
  double (*wallNow_)(void*) = nullptr;
  void* clockContext_ = nullptr;
};

}  // namespace zirv::host
