#include "playback.h"

#include <time.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>

#include "platform/host/native/live_module.h"
#include "platform/host/output_file.h"
#include "platform/host/native/progress_bar.h"
#include "platform/host/wav_writer.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "player/card_driver.h"
#include "player/module_model.h"
#include "player/player_control.h"
#include "player/replay_state.h"

namespace zirv::play {

namespace {

constexpr uint16_t kVgaStatus = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;
constexpr uint16_t kKeyboardData = 0x60;
constexpr uint8_t kEscapeMake = 0x01;
// The mixer works up to two DMA blocks (92 ms) ahead of what is heard: once the song is back
// at a position it has played, seven more frames (100 ms) let its end be heard in full.
constexpr int kTailFrames = 7;
// BIOS ticks (18.2 a second) without any tick of the player: the card never interrupts.
constexpr uint32_t kNoTickLimit = 37;
// BIOS ticks without a new row: the song stands still (speed 0), and would never come back.
constexpr uint32_t kStandStillLimit = 1092;
constexpr double kStatusSeconds = 0.2;

volatile std::sig_atomic_t stopRequested = 0;  // the number of the signal, 0 for none
void OnStopSignal(int number) {
  if (stopRequested == 0) stopRequested = number;
}

double WallNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The one-line status of live playback, on stderr when that is a terminal.
class LiveStatus {
 public:
  explicit LiveStatus(platform::Machine& machine)
      : machine_(machine), enabled_(isatty(2) == 1) {}
  bool enabled() const { return enabled_; }
  void Update() {
    if (!enabled_) return;
    const double now = WallNow();
    if (last_ >= 0 && now - last_ < kStatusSeconds) return;
    last_ = now;
    const std::string line =
        StatusLine(player::replay.orderPos, player::model.moduleHeader.songLength,
                   player::replay.patternRow, platform::TicksToSeconds(machine_.now()));
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }
  // The last state of the line, with what ended the song.
  void Say(const std::string& why) {
    if (!enabled_) return;
    const std::string line =
        StatusLine(player::replay.orderPos, player::model.moduleHeader.songLength,
                   player::replay.patternRow, platform::TicksToSeconds(machine_.now()));
    std::fprintf(stderr, "\r%s  %s\033[K", line.c_str(), why.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }
  void Finish() {
    if (!drawn_) return;
    std::fputs("\n", stderr);
    drawn_ = false;
  }

 private:
  platform::Machine& machine_;
  bool enabled_;
  bool drawn_ = false;
  double last_ = -1;
};

// The speakers, with virtual time paced to the wall clock.
class Speakers : public platform::HostClock {
 public:
  ~Speakers() override { Close(); }

  bool Open(platform::Machine& machine, std::string& error) {
    // The speakers come from the live module, loaded only now that they are asked for.
    audio_ = host::MakeLoadedLiveAudio(error);
    if (!audio_ || !audio_->Open(error)) {
      audio_.reset();
      error += " (--wav FILE writes the sound)";
      return false;
    }
    machine_ = &machine;
    Rebase(machine.now(), WallNow());
    audio_->SetClock(WallForTicks, WallNowFor, this);
    machine.SetHostClock(this);
    machine.AddAudioSink(audio_.get());
    return true;
  }

  void Close() {
    if (!audio_) return;
    if (machine_) machine_->SetHostClock(nullptr);
    machine_ = nullptr;
    audio_->Close();
  }

  void BeforeAdvance(platform::Ticks target) override {
    const double due = WallFor(target);
    const double now = WallNow();
    if (due > now) {
      const double wait = std::min(due - now, 0.5);
      timespec ts{time_t(wait), long((wait - std::floor(wait)) * 1e9)};
      nanosleep(&ts, nullptr);
    } else if (now - due > 1.0) {
      // The host was stopped for a while: carry on from the present instead of racing.
      Rebase(target, now);
    }
  }

 private:
  void Rebase(platform::Ticks virtualTime, double wall) {
    baseTicks_ = virtualTime;
    baseWall_ = wall;
  }
  double WallFor(platform::Ticks t) const {
    return baseWall_ + (double(t) - double(baseTicks_)) / double(platform::kPitHz);
  }
  static double WallForTicks(void* self, platform::Ticks t) {
    return static_cast<Speakers*>(self)->WallFor(t);
  }
  static double WallNowFor(void*) { return WallNow(); }

  platform::Machine* machine_ = nullptr;
  platform::Ticks baseTicks_ = 0;
  double baseWall_ = 0;
  std::unique_ptr<host::LiveAudio> audio_;
};

// What the program's playing loop shares with the host side of the run.
struct PlayRun {
  bool live = false;
  bool stopAtLoop = true;  // no time limit: the song's return ends it
  host::ProgressBar* progress = nullptr;
  LiveStatus* status = nullptr;
  std::string problem;  // a failure
  std::string note;     // an early end that is no failure
  bool noteShown = false;  // the status line says it already
};
PlayRun playRun;

void WaitForRetrace() {
  while (pc::In8(kVgaStatus) & kRetraceBit) {}
  while (!(pc::In8(kVgaStatus) & kRetraceBit)) {}
}

void Report() {
  if (playRun.progress) playRun.progress->Frame(0, nullptr, nullptr);
  if (playRun.status) playRun.status->Update();
}

bool StopAsked() { return stopRequested || (playRun.live && pc::In8(kKeyboardData) == kEscapeMake); }

// Runs in the program once the module is loaded: starts it and lets the card play it until
// the song comes back to a position it has played, or, with a time limit, until that stops
// the machine.
void PlayWhileLoaded() {
  using player::replay;
  if (player::soundCard.deviceKind == player::DeviceNone) {
    playRun.problem = "the player found no card in the BLASTER setting";
    return;
  }
  player::StartPlayer();
  std::array<bool, 256> played{};
  uint8_t position = replay.orderPos;
  uint8_t row = replay.patternRow;
  played[position] = true;
  uint32_t rowSince = pc::BiosTickCount();
  const uint32_t started = rowSince;
  bool back = false;
  while (!back) {
    WaitForRetrace();
    Report();
    if (StopAsked()) return;
    const uint8_t nowPosition = replay.orderPos;
    const uint8_t nowRow = replay.patternRow;
    const uint32_t ticks = pc::BiosTickCount();
    if (nowPosition != position || nowRow != row) {
      // The song enters a position when it moves to another one, or when a jump or break
      // takes it back into the one it is in; a pattern loop going round is not an entry.
      const bool entered =
          nowPosition != position || (nowRow < row && replay.loopActive == 0);
      if (entered) {
        back = playRun.stopAtLoop && played[nowPosition];
        played[nowPosition] = true;
      }
      position = nowPosition;
      row = nowRow;
      rowSince = ticks;
      continue;
    }
    if (ticks < rowSince) rowSince = ticks;  // the BIOS count passed midnight
    if (replay.tickInRow == 0 && ticks - started > kNoTickLimit && ticks >= started) {
      playRun.problem = "the card never interrupted, so the player never ticked";
      return;
    }
    if (playRun.stopAtLoop && replay.speed == 0) {
      // Speed 0 freezes the song on this row for ever (the engine's rule); as a player
      // this is the song's end, heard out like the end at a return.
      char why[96];
      std::snprintf(why, sizeof why, "the song ends at position %u, row %u (speed 0)",
                    unsigned(nowPosition), unsigned(nowRow));
      playRun.note = why;
      break;
    }
    if (playRun.stopAtLoop && ticks - rowSince > kStandStillLimit) {
      playRun.note = "the song stood still for a minute; stopped";
      return;
    }
  }
  for (int i = 0; i < kTailFrames && !StopAsked(); ++i) {
    WaitForRetrace();
    Report();
  }
  if (!playRun.note.empty() && playRun.status && playRun.status->enabled()) {
    playRun.status->Say(playRun.note);
    playRun.noteShown = true;
  }
}

host::SongPositionSource SongSource() {
  return [](host::SongPosition& song) {
    if (!player::replay.playing) return false;
    song.position = player::replay.orderPos;
    song.length = player::model.moduleHeader.songLength;
    return true;
  };
}

class StopSignals {
 public:
  StopSignals() {
    stopRequested = 0;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &savedInt_);
    sigaction(SIGTERM, &action, &savedTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGTERM, &savedTerm_, nullptr);
  }

 private:
  struct sigaction savedInt_ = {}, savedTerm_ = {};
};

}  // namespace

std::string StatusLine(unsigned position, unsigned length, unsigned row, double seconds) {
  const int minutes = int(seconds / 60.0);
  char text[96];
  std::snprintf(text, sizeof text, "position %u/%u  row %2u  %d:%04.1f", position, length, row,
                minutes, seconds - minutes * 60.0);
  return text;
}

int PlayModule(const PlayOptions& options, ModuleSession& session) {
  playRun = PlayRun{};
  playRun.live = options.wavFile.empty();
  playRun.stopAtLoop = options.seconds <= 0;
  StopSignals signals;
  std::string error;

  std::unique_ptr<host::WavWriter> wav;
  if (!playRun.live) {
    // Before anything runs: the WAV can be written, and it is not the module itself.
    if (!host::CheckOutputs({host::OutputTarget{"--wav", options.wavFile, true, false}},
                            {options.file}, error)) {
      std::fprintf(stderr, "zirv-play: %s\n", error.c_str());
      return 1;
    }
    wav = std::make_unique<host::WavWriter>(options.wavFile, "zirv-play");
    if (!wav->Open(error)) {
      std::fprintf(stderr, "zirv-play: %s\n", error.c_str());
      return 1;
    }
  }
  std::unique_ptr<host::ProgressBar> progress;
  std::unique_ptr<LiveStatus> status;
  Speakers speakers;

  PlaybackSetup setup;
  setup.card = options.card;
  setup.seconds = options.seconds;
  setup.attach = [&](platform::Machine& machine, std::string& reason) {
    if (wav) {
      machine.AddAudioSink(wav.get());
      progress = std::make_unique<host::ProgressBar>(machine, SongSource());
      playRun.progress = progress.get();
      return true;
    }
    if (!speakers.Open(machine, reason)) return false;
    status = std::make_unique<LiveStatus>(machine);
    playRun.status = status.get();
    return true;
  };
  platform::Ticks endedAt = 0;
  setup.detach = [&](platform::Machine& machine) {
    endedAt = machine.now();
    if (progress) progress->Erase();
    if (status) status->Finish();
    playRun.progress = nullptr;
    playRun.status = nullptr;
    speakers.Close();
  };

  std::string reason;
  const bool ran = session.Run(PlayWhileLoaded, reason, &setup);
  if (!ran) {
    if (!session.stopLine().empty()) {
      std::fprintf(stderr, "%s\n", session.stopLine().c_str());
    } else {
      std::fprintf(stderr, "zirv-play: %s: %s\n", options.file.c_str(), reason.c_str());
    }
    return 1;
  }
  if (!playRun.problem.empty()) {
    std::fprintf(stderr, "zirv-play: %s: %s\n", options.file.c_str(), playRun.problem.c_str());
    return 1;
  }
  if (wav) {
    // A run that the time limit ended lasts exactly that long.
    const platform::Ticks limit =
        platform::Ticks(std::llround(options.seconds * double(platform::kPitHz)));
    // One a signal cut short lasts as long as the run did.
    const platform::Ticks end = options.seconds > 0 && endedAt == limit ? limit
                                : stopRequested != 0                     ? endedAt
                                                                         : platform::kNever;
    if (!wav->Finish(end, error)) {
      std::fprintf(stderr, "zirv-play: %s\n", error.c_str());
      return 1;
    }
  }
  if (!playRun.note.empty() && !playRun.noteShown) {
    std::fprintf(stderr, "zirv-play: %s\n", playRun.note.c_str());
  }
  if (wav && stopRequested != 0) {
    // The WAV is complete and valid, but holds only the start of the song: say so, and end
    // as a program stopped by that signal does.
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", platform::TicksToSeconds(endedAt));
    const std::string name = options.wavFile == "-" ? "standard output" : host::Shown(options.wavFile);
    std::fprintf(stderr, "zirv-play: stopped by a signal at %s; %s holds the first %s\n", time,
                 name.c_str(), time);
    return 128 + int(stopRequested);
  }
  return 0;
}

}  // namespace zirv::play
