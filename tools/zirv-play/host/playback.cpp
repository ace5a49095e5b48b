#include "tools/zirv-play/host/playback.h"

#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/host/native/progress_bar.h"
#include "platform/host/output_file.h"
#include "platform/host/stop_signals.h"
#include "platform/host/wav_writer.h"
#include "platform/machine/machine.h"
#include "player/song_position.h"
#include "tools/zirv-play/host/virtual_frames.h"
#include "tools/zirv-play/program/song_loop.h"
#include "tools/zirv-play/program/song_view.h"
#ifdef ZIRV_HAVE_SDL
#include "platform/host/native/sdl_speakers.h"
#endif

namespace zirv::play {

namespace {

constexpr double kStatusSeconds = 0.2;

double WallNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The one-line status of live playback, on stderr when that is a terminal.
class LiveStatus : public platform::FrameSink {
 public:
  explicit LiveStatus(platform::Machine& machine) : machine_(machine), enabled_(isatty(2) == 1) {}
  bool enabled() const { return enabled_; }
  void Frame(platform::Ticks, const uint8_t*, const uint8_t*) override {
    if (!enabled_) return;
    const double now = WallNow();
    if (last_ >= 0 && now - last_ < kStatusSeconds) return;
    last_ = now;
    Draw("");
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
    const program::SongView view = program::ViewNow();
    const std::string line = StatusLine(view.position, view.length, view.row,
                                        platform::TicksToSeconds(machine_.now()));
    std::fprintf(stderr, "\r%s%s\033[K", line.c_str(), tail.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  platform::Machine& machine_;
  bool enabled_;
  bool drawn_ = false;
  double last_ = -1;
};

// The speakers through the host's audio output, when this build has one.
class LiveOutput {
 public:
  bool Open(platform::Machine& machine, std::string& error) {
#ifdef ZIRV_HAVE_SDL
    if (!speakers_.Open(machine, error)) {
      error += " (--wav FILE writes the sound)";
      return false;
    }
    return true;
#else
    (void)machine;
    error = "this zirv-play was built without SDL and cannot play to the speakers; "
            "--wav FILE writes the sound";
    return false;
#endif
  }
  void Close() {
#ifdef ZIRV_HAVE_SDL
    speakers_.Close();
#endif
  }

 private:
#ifdef ZIRV_HAVE_SDL
  host::Speakers speakers_;
#endif
};

// The WAV file of a run: checked and opened before it, finished after it. Everything this
// player asks of the WAV writer is here.
class WavOutput {
 public:
  // Before anything runs: the WAV can be written, and it is not the module itself.
  bool Open(const std::string& path, const std::string& module, std::string& error) {
    if (!host::CheckOutputs({host::OutputTarget{"--wav", path, true, false}}, {module}, error)) {
      return false;
    }
    path_ = path;
    writer_ = std::make_unique<host::WavWriter>("zirv-play");
    return writer_->Open(path, error);
  }
  platform::AudioSink* sink() { return writer_.get(); }
  bool Finish(platform::Ticks end, std::string& error) { return writer_->Finish(error, end); }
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

}  // namespace

std::string StatusLine(unsigned position, unsigned length, unsigned row, double seconds) {
  const int minutes = int(seconds / 60.0);
  char text[96];
  std::snprintf(text, sizeof text, "position %u/%u  row %2u  %d:%04.1f", position, length, row,
                minutes, seconds - minutes * 60.0);
  return text;
}

int PlayModule(const PlayOptions& options, ModuleSession& session) {
  program::loopRequest = program::LoopRequest{};
  program::loopOutcome = program::LoopOutcome{};
  program::loopRequest.stopAtLoop = options.seconds <= 0;
  const bool live = options.wavFile.empty();
  std::string error;

  std::unique_ptr<WavOutput> wav;
  if (!live) {
    wav = std::make_unique<WavOutput>();
    if (!wav->Open(options.wavFile, options.file, error)) {
      std::fprintf(stderr, "zirv-play: %s\n", error.c_str());
      return 1;
    }
  }
  std::unique_ptr<host::ProgressBar> progress;
  std::unique_ptr<LiveStatus> status;
  LiveOutput speakers;
  bool noteShown = false;

  PlaybackSetup setup;
  setup.card = options.card;
  setup.seconds = options.seconds;
  setup.attach = [&](platform::Machine& machine, std::string& reason) {
    host::ResetStopRequests();
    host::AttachStopSignals(machine);
    auto& frames = machine.Attach(std::make_unique<VirtualFrames>());
    if (wav) {
      machine.AddAudioSink(wav->sink());
      progress = std::make_unique<host::ProgressBar>(
          machine, host::SongPositionFrom(&player::SongPositionNow));
      frames.Add(progress.get());
      return true;
    }
    if (!speakers.Open(machine, reason)) return false;
    status = std::make_unique<LiveStatus>(machine);
    frames.Add(status.get());
    return true;
  };
  platform::Ticks endedAt = 0;
  setup.detach = [&](platform::Machine& machine) {
    endedAt = machine.now();
    if (progress) progress->Erase();
    if (status && status->enabled() && !program::loopOutcome.note.empty()) {
      status->Say(program::loopOutcome.note);
      noteShown = true;
    }
    if (status) status->Finish();
    speakers.Close();
  };

  std::string reason;
  const bool ran = session.Run(program::PlayWhileLoaded, reason, &setup);
  if (!ran) {
    if (!session.stopLine().empty()) {
      std::fprintf(stderr, "%s\n", session.stopLine().c_str());
    } else {
      std::fprintf(stderr, "zirv-play: %s: %s\n", options.file.c_str(), reason.c_str());
    }
    return 1;
  }
  if (!program::loopOutcome.problem.empty()) {
    std::fprintf(stderr, "zirv-play: %s: %s\n", options.file.c_str(),
                 program::loopOutcome.problem.c_str());
    return 1;
  }
  const bool signalled = host::StopRequested() && host::StopSignal() > 0;
  if (wav) {
    // A run that the time limit ended lasts exactly that long.
    const platform::Ticks limit =
        platform::Ticks(std::llround(options.seconds * double(platform::kPitHz)));
    // One a signal cut short lasts as long as the run did.
    const platform::Ticks end = options.seconds > 0 && endedAt == limit ? limit
                                : signalled                              ? endedAt
                                                                         : platform::kNever;
    if (!wav->Finish(end, error)) {
      std::fprintf(stderr, "zirv-play: %s\n", error.c_str());
      return 1;
    }
  }
  if (!program::loopOutcome.note.empty() && !noteShown) {
    std::fprintf(stderr, "zirv-play: %s\n", program::loopOutcome.note.c_str());
  }
  if (wav && signalled) {
    // The WAV is complete and valid, but holds only the start of the song: say so, and end
    // as a program stopped by that signal does.
    const std::string time = TimeText(endedAt);
    std::fprintf(stderr, "zirv-play: stopped by a signal at %s; %s holds the first %s\n",
                 time.c_str(), wav->Shown().c_str(), time.c_str());
    return 128 + host::StopSignal();
  }
  return 0;
}

}  // namespace zirv::play
