#include "tools/zirv-play/host/playback.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "front/core/output_file.h"
#include "front/core/stop_signals.h"
#include "front/core/wav_writer.h"
#include "front/native/live_module.h"
#include "front/native/progress_bar.h"
#include "platform/face.h"
#include "player/song_position.h"
#include "tools/zirv-play/host/module_copy.h"
#include "tools/zirv-play/host/sound_stages.h"
#include "tools/zirv-play/host/terminal_keys.h"
#include "tools/zirv-play/host/virtual_frames.h"

namespace zirv::play {

namespace {

constexpr double kStatusSeconds = 0.2;
constexpr int kVolumeStep = 10;  // percent a key press
// The volume the listener chose, kept from one file of the playlist to the next.
int playlistVolume = 100;

double WallNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

int TerminalColumns() {
  winsize size{};
  if (ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// The speakers from the live module, loaded only when a file is played to them.
class LiveOutput {
 public:
  // Opens them again after a Close (the same speakers: what holds their sink keeps it).
  bool Open(platform::Machine& machine, std::string& error) {
    if (!speakers_) speakers_ = host::MakeLoadedSpeakers("zirv-play", error);
    if (!speakers_ || !speakers_->Open(machine, error)) {
      speakers_.reset();
      error += " (--wav FILE writes the sound)";
      return false;
    }
    speakers_->SetVolume(playlistVolume);
    return true;
  }
  void Close() {
    if (speakers_) speakers_->Close();
  }
  platform::AudioSink* sink() { return speakers_ ? speakers_->sink() : nullptr; }
  void TogglePause() {
    if (speakers_) speakers_->SetPaused(!speakers_->paused());
  }
  bool paused() const { return speakers_ && speakers_->paused(); }
  void Resume() {
    if (speakers_) speakers_->SetPaused(false);
  }
  void StepVolume(int step) {
    if (!speakers_) return;
    speakers_->SetVolume(speakers_->volume() + step * kVolumeStep);
    playlistVolume = speakers_->volume();
  }
  int volume() const { return speakers_ ? speakers_->volume() : playlistVolume; }
  void SetWhilePaused(std::function<void()> f) {
    if (speakers_) speakers_->SetWhilePaused(std::move(f));
  }

 private:
  std::unique_ptr<host::Speakers> speakers_;
};

// The one-line status of live playback, on stderr when that is a terminal.
class LiveStatus : public platform::FrameSink {
 public:
  LiveStatus(platform::Machine& machine, const LiveOutput& out, StatusFacts facts)
      : machine_(machine), out_(out), enabled_(isatty(2) == 1), facts_(std::move(facts)) {}
  bool enabled() const { return enabled_; }
  void Frame(const platform::Picture&) override {
    if (!enabled_) return;
    const double now = WallNow();
    if (last_ >= 0 && now - last_ < kStatusSeconds) return;
    last_ = now;
    Draw("");
  }
  // Drawn at once (a key changed what it shows).
  void Redraw() {
    if (enabled_) Draw("");
  }
  // The last state of the line, with what ended the song.
  void Say(const std::string& why) {
    if (enabled_) Draw("  " + why);
  }
  void Finish() {
    if (!drawn_) return;
    std::fputs("\n", stderr);
    drawn_ = false;
  }

 private:
  void Draw(const std::string& tail) {
    facts_.view = program::ViewNow();
    facts_.seconds = platform::TicksToSeconds(machine_.now());
    facts_.volume = out_.volume();
    facts_.paused = out_.paused();
    const int columns = TerminalColumns();
    std::string line = StatusLine(facts_, columns);
    line += tail;
    if (int(line.size()) > columns - 1) line.resize(size_t(std::max(columns - 1, 0)));
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  platform::Machine& machine_;
  const LiveOutput& out_;
  bool enabled_;
  bool drawn_ = false;
  double last_ = -1;
  StatusFacts facts_;
};

// The WAV file of a run: checked and opened before it, finished after it. Everything this
// player asks of the WAV writer is here.
class WavOutput {
 public:
  // Before anything runs: the WAV can be written, and it is not the module itself. A name
  // the player made up (one of a folder's) is never put over a file that appears meanwhile.
  bool Open(const std::string& path, const std::string& module, bool madeUp, std::string& error) {
    if (!host::CheckOutputs({host::OutputTarget{"--wav", path, true, false}}, {module}, error)) {
      return false;
    }
    path_ = path;
    writer_ = std::make_unique<host::WavWriter>(path, "zirv-play");
    if (madeUp) writer_->KeepExisting();
    if (writer_->Open(error)) return true;
    // Named by its option, as every other output failure is.
    error = "--wav " + host::Shown(path) + ": " + error;
    return false;
  }
  platform::AudioSink* sink() { return writer_.get(); }
  bool Finish(platform::Ticks end, std::string& error) { return writer_->Finish(end, error); }
  void LeaveOutBefore(platform::Ticks start) { writer_->LeaveOutBefore(start); }
  // What the file had to leave out, once it is finished; empty when nothing.
  std::string Note() const { return writer_->Note(); }
  std::string Shown() const { return path_ == "-" ? "standard output" : host::Shown(path_); }

 private:
  std::string path_;
  std::unique_ptr<host::WavWriter> writer_;
};

std::string TimeText(platform::Ticks t) {
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", platform::TicksToSeconds(t));
  return time;
}

const char* EndText(program::LoopEnd end) {
  switch (end) {
    case program::LoopEnd::Song:
      return "played";
    case program::LoopEnd::Quit:
      return "stopped";
    case program::LoopEnd::Next:
      return "skipped to the next file";
    case program::LoopEnd::Previous:
      return "back to the previous file";
  }
  return "";
}

platform::Ticks TicksOf(double seconds) {
  return platform::Ticks(std::llround(seconds * double(platform::kPitHz)));
}

// Tells the listener what happened to the sound after the card, in one line.
void SayClipped(const std::string& file, const GainStage* gain, double decibels) {
  if (!gain || gain->clipped() == 0) return;
  std::fprintf(stderr, "zirv-play: %s: %s samples clipped at 16 bits (--gain %g dB)\n",
               file.c_str(), Thousands(gain->clipped()).c_str(), decibels);
}

}  // namespace

bool MeasureSong(ModuleSession& session, unsigned tune, uint32_t loops, program::SongFacts& facts) {
  program::loopRequest = program::LoopRequest{};
  program::loopRequest.loops = loops;
  program::loopRequest.tune = tune;
  std::string ignored;
  if (!session.Run(program::MeasureWhileLoaded, ignored)) return false;
  facts = program::measured;
  return true;
}

PlayResult PlayModule(const PlayOptions& options, ModuleSession& session,
                      const std::string& wavPath, std::FILE* summary, const TunePlan& tune) {
  PlayResult result;
  result.exitCode = 1;
  const bool live = wavPath.empty();
  std::string error;

  std::unique_ptr<WavOutput> wav;
  if (!live) {
    wav = std::make_unique<WavOutput>();
    if (!wav->Open(wavPath, options.file, options.wavFolder, error)) {
      std::fprintf(stderr, "zirv-play: %s\n", error.c_str());
      return result;
    }
  }
  std::unique_ptr<host::ProgressBar> progress;
  std::unique_ptr<LiveStatus> status;
  std::unique_ptr<TerminalKeys> keys;
  std::unique_ptr<GainStage> gain;
  std::unique_ptr<MonoMix> mono;
  std::unique_ptr<StartGate> gate;
  LiveOutput speakers;
  bool noteShown = false;
  // A seek by time runs the PC again from power-on to the moment asked for (< 0: none).
  double start = options.start;
  double seekTo = -1;

  StatusFacts shown;
  shown.file = options.file;
  shown.tune = tune.index;
  shown.tunes = tune.count;
  shown.totalSeconds = tune.totalSeconds;

  PlaybackSetup setup;
  setup.card = options.card;
  setup.attach = [&](platform::Machine& machine, std::string& reason) {
    host::ResetStopRequests();
    host::AttachStopSignals(machine);
    auto& frames = machine.Attach(std::make_unique<VirtualFrames>(machine));
    if (live && !speakers.Open(machine, reason)) return false;
    platform::AudioSink* out = wav ? wav->sink() : speakers.sink();
    if (options.mono) {
      mono = std::make_unique<MonoMix>(out);
      out = mono.get();
    }
    if (options.gainDb != 0) {
      gain = std::make_unique<GainStage>(out, options.gainDb);
      out = gain.get();
    }
    if (wav) {
      wav->LeaveOutBefore(TicksOf(start));
      machine.AddAudioSink(out);
      progress = std::make_unique<host::ProgressBar>(
          machine, host::SongPositionFrom(&player::SongPositionNow));
      frames.Add(progress.get());
      return true;
    }
    if (start > 0) {
      // Unheard and unpaced up to the start: the speakers open again where it is.
      speakers.Close();
      gate = std::make_unique<StartGate>(out, TicksOf(start), [&] {
        std::string ignored;
        speakers.Open(machine, ignored);
      });
      out = gate.get();
    }
    machine.AddAudioSink(out);
    status = std::make_unique<LiveStatus>(machine, speakers, shown);
    frames.Add(status.get());
    SpeakerControls controls;
    controls.togglePause = [&] {
      speakers.TogglePause();
      status->Redraw();
    };
    controls.stepVolume = [&](int step) {
      speakers.StepVolume(step);
      status->Redraw();
    };
    controls.seek = [&](int seconds) {
      seekTo = std::max(0.0, platform::TicksToSeconds(machine.now()) + seconds);
      speakers.Resume();
      machine.SetTimeLimit(machine.now());
    };
    controls.paused = [&] { return speakers.paused(); };
    controls.resume = [&] { speakers.Resume(); };
    keys = std::make_unique<TerminalKeys>(machine, controls);
    frames.Add(keys.get());
    speakers.SetWhilePaused([&] {
      keys->Poll();
      // A stop signal during a pause ends it, so that the program sees its Escape.
      if (host::StopRequested()) speakers.Resume();
    });
    return true;
  };
  platform::Ticks endedAt = 0;
  setup.detach = [&](platform::Machine& machine) {
    endedAt = machine.now();
    if (progress) progress->Erase();
    if (status && seekTo < 0) {
      if (status->enabled() && !program::loopOutcome.note.empty()) {
        status->Say(program::loopOutcome.note);
        noteShown = true;
      }
      status->Finish();
    }
    keys.reset();  // the terminal as it was
    speakers.Close();
  };

  std::string reason;
  bool ran = false;
  for (;;) {
    program::loopRequest = program::LoopRequest{};
    program::loopOutcome = program::LoopOutcome{};
    program::loopRequest.stopAtLoop = options.seconds <= 0;
    program::loopRequest.loops = options.loops;
    program::loopRequest.startPosition = tune.position;
    program::loopRequest.playedBefore = tune.playedBefore;
    setup.seconds = options.seconds > 0 ? start + options.seconds : 0;
    seekTo = -1;
    ran = session.Run(program::PlayWhileLoaded, reason, &setup);
    if (!ran || seekTo < 0) break;
    start = seekTo;
  }
  if (!ran) {
    if (!session.stopLine().empty()) {
      std::fprintf(stderr, "%s\n", session.stopLine().c_str());
    } else {
      std::fprintf(stderr, "zirv-play: %s: %s\n", options.file.c_str(), reason.c_str());
    }
    return result;
  }
  if (!program::loopOutcome.problem.empty()) {
    std::fprintf(stderr, "zirv-play: %s: %s\n", options.file.c_str(),
                 program::loopOutcome.problem.c_str());
    return result;
  }
  result.signalled = host::StopRequested() && host::StopSignal() > 0;
  result.end = program::loopOutcome.end;
  const platform::Ticks startTicks = TicksOf(start);
  if (wav) {
    // A run that the time limit ended lasts exactly that long.
    const platform::Ticks limit = TicksOf(start + options.seconds);
    // One a signal cut short lasts as long as the run did.
    const platform::Ticks end = options.seconds > 0 && endedAt == limit ? limit
                                : result.signalled                      ? endedAt
                                                                        : platform::kNever;
    if (!wav->Finish(end, error)) {
      std::fprintf(stderr, "zirv-play: %s\n", error.c_str());
      return result;
    }
    const std::string note = wav->Note();
    if (!note.empty()) std::fprintf(stderr, "zirv-play: %s\n", note.c_str());
  }
  if (!program::loopOutcome.note.empty() && !noteShown) {
    std::fprintf(stderr, "zirv-play: %s\n", program::loopOutcome.note.c_str());
  }
  SayClipped(options.file, gain.get(), options.gainDb);
  const platform::Ticks heard = endedAt > startTicks ? endedAt - startTicks : 0;
  const std::string played = ClockText(platform::TicksToSeconds(heard));
  if (summary && wav) {
    std::fprintf(summary, "%s: %s written to %s\n", options.file.c_str(), played.c_str(),
                 wav->Shown().c_str());
  } else if (summary) {
    std::fprintf(summary, "%s: %s %s\n", options.file.c_str(), played.c_str(), EndText(result.end));
  }
  if (summary) std::fflush(summary);
  if (wav && result.signalled) {
    // The WAV is complete and valid, but holds only the start of the song: say so, and end
    // as a program stopped by that signal does.
    const std::string time = TimeText(heard);
    std::fprintf(stderr, "zirv-play: stopped by a signal at %s; %s holds the first %s\n",
                 TimeText(endedAt).c_str(), wav->Shown().c_str(), time.c_str());
    result.exitCode = 128 + host::StopSignal();
    return result;
  }
  result.exitCode = 0;
  return result;
}

}  // namespace zirv::play
