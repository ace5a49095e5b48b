#include "front/native/host_run.h"

#include <dirent.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "front/core/capture.h"
#include "front/core/key_script.h"
#include "front/core/music_watch.h"
#include "front/core/output_file.h"
#include "front/core/report.h"
#include "front/core/standard_streams.h"
#include "front/core/start_point.h"
#include "front/core/stop_signals.h"
#include "front/core/trace_capture.h"
#include "front/core/viewer_session.h"
#include "front/core/wav_writer.h"
#include "front/native/frame_png.h"
#include "front/native/progress_bar.h"
#include "front/native/terminal_mode.h"
#include "front/native/usage_text.h"
#include "front/native/video_capture.h"
#include "platform/face.h"
#include "zirv_version.h"

namespace zirv::host {

namespace {

LiveHostFactory liveHostFactory = nullptr;
int sceneCount = 0;
std::string programDriveCFile;
SongPositionSource songPositionSource;
InspectorSource inspectorSource;

// A key from the terminal, for the program's key waits (the card prompt). Only the keys the
// key script knows are passed on; anything else is dropped, as a keyboard without them would.
platform::Key KeyForCharacter(int c) {
  if (c == 27) return platform::KeyNamed("esc");
  if (c == '\n' || c == '\r') return platform::KeyNamed("enter");
  if (c == ' ') return platform::KeyNamed("space");
  return platform::LetterKey(char(c));
}

// The terminal at the program's key waits. A clocked device only to see a live key wait end:
// time moved on without the program looking again.
class TerminalKeys : public platform::Component, public platform::ClockedDevice {
 public:
  TerminalKeys(platform::Machine& machine, const KeyScript* script, std::vector<ScriptedKey>& typed)
      : machine_(machine), script_(script), typed_(typed) {
    machine_.AddClock(this);
  }

  platform::Ticks NextEvent() const override { return platform::kNever; }
  void RunEvent(platform::Ticks) override {}
  // The terminal's raw mode lasts as long as the live key wait and no longer.
  void CatchUp(platform::Ticks) override {
    if (!looked_) raw_.reset();
    looked_ = false;
  }

  // With a window the key is taken there or here, and virtual time goes on meanwhile.
  void FollowLive(LiveHost* live) { live_ = live; }

  // Called while the program waits for a key and its buffer is empty.
  void OnKeyWait() {
    if (live_) return LookAtTerminal();
    if (script_ && script_->pending()) return;      // the script will bring a key
    if (!platform::KeyboardIdle(machine_)) return;  // a code is on its way already
    RawTerminal raw(0);
    for (;;) {
      // Ctrl+C or SIGTERM at a key wait (the card prompt, which takes no Escape): nothing is
      // set up yet, so the run ends here. The signal interrupts the read (no restart).
      if (TakeStopRequest()) throw StoppedAtKeyWait();
      int c = std::getchar();
      if (c == EOF && std::ferror(stdin) && errno == EINTR) {
        std::clearerr(stdin);
        continue;
      }
      if (c == EOF) {
        throw platform::MachineStopped{
            2, "zirv: console input ended while the program was waiting for a key"};
      }
      platform::Key key = KeyForCharacter(c);
      if (!key.known()) continue;
      platform::SendKey(machine_, key, platform::KeyMove::Press);
      // Kept for a re-run from power-on, which must not ask again.
      typed_.push_back({platform::KeyName(key), key, platform::TicksToSeconds(machine_.now())});
      return;
    }
  }

 private:
  // The live key wait: the window shows the question, and the terminal (when there is one) is
  // looked at but never waited on. A key read here goes to the window's session, which presses
  // and logs it; input that ended leaves the window to answer.
  void LookAtTerminal() {
    looked_ = true;
    live_->AwaitKey();
    if (TakeStopRequest()) throw StoppedAtKeyWait();
    if (inputEnded_ || (script_ && script_->pending()) || !platform::KeyboardIdle(machine_)) {
      return;
    }
    if (!raw_) raw_ = std::make_unique<RawTerminal>(0);
    pollfd input{0, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0) return;
    unsigned char c = 0;
    const ssize_t n = read(0, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      inputEnded_ = true;
      raw_.reset();
      return;
    }
    const platform::Key key = KeyForCharacter(c);
    if (!key.known()) return;
    live_->TypedKey(platform::KeyName(key));
    raw_.reset();
  }

  platform::Machine& machine_;
  const KeyScript* script_;
  std::vector<ScriptedKey>& typed_;
  LiveHost* live_ = nullptr;
  std::unique_ptr<RawTerminal> raw_;
  bool looked_ = false;
  bool inputEnded_ = false;
};

// What lasts across the re-runs of a live session that seeks back.
struct LiveSession {
  std::unique_ptr<LiveHost> live;
  bool rerun = false;
  std::vector<ScriptedKey> typed;  // keys from the terminal, at their moments
  platform::Ticks said = 0;        // the latest moment of a console line shown
};

// Every destination of the command line, checked before the virtual PC starts.
std::vector<OutputTarget> OutputTargets(const HostOptions& options) {
  std::vector<OutputTarget> targets;
  auto add = [&](const char* option, const std::string& path, bool stream, bool folder) {
    if (!path.empty()) targets.push_back(OutputTarget{option, path, stream, folder});
  };
  add("--wav", options.wavFile, true, false);
  add("--video", options.videoFile, false, false);
  add("--frames", options.framesDir, false, true);
  add("--report", options.reportFile, true, false);
  add("--trace", options.traceFile, true, false);
  return targets;
}

bool AnyToStandardOutput(const HostOptions& options) {
  for (const OutputTarget& t : OutputTargets(options)) {
    if (!t.folder && IsStandardOutput(t.path)) return true;
  }
  return false;
}

std::string Holder(const std::string& path) {
  return path == "-" ? std::string("standard output") : Shown(path);
}

// After a stop signal, the line that says the captures hold only the start of the show.
std::string StoppedLine(const HostOptions& options, double seconds) {
  std::vector<std::string> names;
  if (!options.videoFile.empty()) names.push_back(Holder(options.videoFile));
  if (!options.wavFile.empty()) names.push_back(Holder(options.wavFile));
  if (!options.framesDir.empty()) names.push_back(Holder(options.framesDir) + "/");
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  return std::string("zirv: stopped by a signal at ") + time + "; " + list +
         (names.size() == 1 ? " holds" : " hold") + " the first " + time;
}

// The entry of `folder` that the program's own file would land on, or empty.
std::string HeldProgramFile(const std::string& folder) {
  if (folder.empty() || programDriveCFile.empty()) return "";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return "";
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, programDriveCFile.c_str()) == 0) found = entry->d_name;
  }
  closedir(dir);
  return found;
}

// Reads the command line and checks it and every destination before anything is powered
// on. Gives the exit code when the run ends here (a bad command line, --help, --version).
std::optional<int> ReadCommandLine(int argc, char** argv, HostOptions& options) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  std::optional<HostOptions> parsed = ParseCommandLine(args, error);
  if (!parsed || !SettleCards(*parsed, error)) {
    std::fprintf(stderr, "zirv: %s\n", error.c_str());
    return 2;
  }
  options = *parsed;
  if (options.showHelp) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.showVersion) {
    std::printf("%s\n", VersionLine("zirv").c_str());
    return 0;
  }
  if (options.start.scene >= 0 &&
      (options.start.scene < 1 || (sceneCount > 0 && options.start.scene > sceneCount))) {
    std::fprintf(stderr, "zirv: --start scene:%d: the show's scenes are 1 to %d\n",
                 options.start.scene, sceneCount > 0 ? sceneCount : 1);
    return 2;
  }
  if (std::string held = HeldProgramFile(options.machine.driveC); !held.empty()) {
    // The program's own rule (its temporary file replaces one of that name, and goes at the
    // end) stays; the user is told before it happens.
    std::fprintf(stderr,
                 "zirv: --drive-c %s: %s there is the name of the program's temporary file, "
                 "which it writes over and deletes\n",
                 Shown(options.machine.driveC).c_str(), Shown(held).c_str());
  }
  if (!CheckOutputs(OutputTargets(options), {}, error)) {
    std::fprintf(stderr, "zirv: %s\n", error.c_str());
    return 1;
  }
  return std::nullopt;
}

std::unique_ptr<platform::Machine> PowerOn(HostOptions& options) {
  options.machine.environment = RunEnvironment(options.machine.cards);
  try {
    return platform::PowerOn(options.machine);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zirv: %s\n", e.what());
    return nullptr;
  }
}

// The program's console lines go to `console`, after the progress line (when there is one)
// is taken off the terminal.
// A re-run from power-on says only the lines of moments no run of the session reached yet
// (the closing line after a seek back, not the start-up lines again).
void RouteConsole(platform::Machine& machine, std::FILE* console, ProgressBar* bar,
                  LiveSession& session, bool live) {
  if (console == stdout && !bar && !live) return;
  platform::SetConsoleSink(machine, [bar, console, &session, &machine](std::string_view text) {
    if (session.rerun && machine.now() <= session.said) return;
    session.said = std::max(session.said, machine.now());
    if (bar) bar->Erase();
    std::fwrite(text.data(), 1, text.size(), console);
    std::fflush(console);
  });
}

// The key script, the terminal's keys at the program's key waits, the time limit and the
// stop signals.
void AttachKeysAndLimits(platform::Machine& machine, const HostOptions& options,
                         TerminalKeys*& terminalKeys, std::vector<ScriptedKey>& typed) {
  // A re-run gets the terminal's keys of the first run at their moments.
  std::vector<ScriptedKey> presses = options.presses;
  presses.insert(presses.end(), typed.begin(), typed.end());
  auto& script = machine.Attach(std::make_unique<KeyScript>(machine, presses));
  terminalKeys = &machine.Attach(std::make_unique<TerminalKeys>(machine, &script, typed));
  platform::SetKeyWaitHook(machine, [keys = terminalKeys] { keys->OnKeyWait(); });
  if (options.seconds > 0) {
    machine.SetTimeLimit(platform::Ticks(std::llround(options.seconds * double(platform::kPitHz))));
  }
  InstallStopSignals();
  ResetStopRequests();
  machine.Attach(std::make_unique<StopSignalKeys>(machine));
}

// A show whose music no card plays waits for ever. Said in one line; a headless run with no
// time limit of its own ends there, failed, rather than filling the disk.
void WatchTheMusic(platform::Machine& machine, const HostOptions& options, const struct Show& show);

// Where the show goes: the live window, or, when it cannot open, a headless render into the
// current folder under names of the fallback's own, which are kept from being replaced (names
// the user gave are not).
struct Show {
  LiveHost* live = nullptr;  // the session's
  bool keepWav = false;
  bool keepVideo = false;
};

Show OpenShow(HostOptions& options, platform::Machine& machine, LiveSession& session) {
  Show show;
  if (options.headless) return show;
  std::string reason = "this build has no live window";
  if (session.rerun) {
    // The window and the speakers stay; the new machine joins them.
    if (session.live && session.live->Attach(machine, reason)) show.live = session.live.get();
    return show;
  }
  if (liveHostFactory) {
    session.live = liveHostFactory(options);
    if (session.live && !session.live->Attach(machine, reason)) session.live.reset();
  }
  if (session.live) {
    show.live = session.live.get();
    show.live->Inspect(inspectorSource);
    show.live->StartAt(options.start);
    if (!options.wavFile.empty() || !options.videoFile.empty() || !options.framesDir.empty() ||
        !options.traceFile.empty()) {
      show.live->ForbidSeekBack("the captures of this run would not follow it");
    }
    return show;
  }
  FallbackPlan plan = PlanHeadlessFallback(reason);
  std::fprintf(stderr, "%s\n", plan.message.c_str());
  show.keepVideo = options.videoFile.empty();
  show.keepWav = options.wavFile.empty();
  if (options.videoFile.empty()) options.videoFile = plan.videoFile;
  if (options.framesDir.empty()) options.framesDir = plan.framesDir;
  if (options.wavFile.empty()) options.wavFile = plan.wavFile;
  return show;
}

void WatchTheMusic(platform::Machine& machine, const HostOptions& options, const Show& show) {
  const std::string line = MusicWaitLine(options.machine.dosArguments, options.machine.cards);
  LiveHost* live = show.live;
  const bool endsHere = !live && options.seconds <= 0;
  machine.Attach(
      std::make_unique<MusicWatch>(machine, line, [live, endsHere](const std::string& l) {
        if (endsHere) throw platform::MachineStopped{1, "zirv: " + l};
        std::fprintf(stderr, "zirv: %s\n", l.c_str());
        if (live) live->Say(l);
      }));
}

// Every output of the run, in the order they are finished.
Captures CapturesOf(const HostOptions& options, const Show& show, const RunOutcome& outcome,
                    const FrameClock& frameClock) {
  Captures captures;
  if (!options.wavFile.empty()) {
    auto wav = std::make_unique<WavWriter>(options.wavFile);
    if (show.keepWav) wav->KeepExisting();
    captures.Add(std::move(wav));
  }
  if (!options.videoFile.empty()) {
    auto video = std::make_unique<VideoCapture>(options.videoFile,
                                                VideoForm{options.videoExact, options.videoScale});
    if (show.keepVideo) video->KeepExisting();
    captures.Add(std::move(video));
  }
  if (!options.framesDir.empty()) captures.Add(std::make_unique<FramePngWriter>(options.framesDir));
  if (!options.traceFile.empty()) captures.Add(std::make_unique<TraceCapture>(options.traceFile));
  if (!options.reportFile.empty()) {
    captures.Add(std::make_unique<ReportCapture>(options.reportFile, outcome, frameClock));
  }
  return captures;
}

// The progress line of a run without a window, when standard error is a terminal.
std::unique_ptr<ProgressBar> ShowProgress(platform::Machine& machine, const Show& show) {
  if (show.live) return nullptr;
  SongPositionSource source =
      songPositionSource ? songPositionSource : [](SongPosition&) { return false; };
  auto progress = std::make_unique<ProgressBar>(machine, source);
  if (!progress->enabled()) return nullptr;
  machine.AddFrameSink(progress.get());
  return progress;
}

bool StartWasReached(const StartPoint& start, platform::Machine& machine,
                     const FrameClock& frames) {
  if (start.atPowerOn()) return true;
  return frames.last() != platform::kNever && StartReached(start, machine, frames.last());
}

// Seconds as a person would write them: 200, 145.6.
std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", seconds);
  return text;
}

std::string StartNotReachedLine(const StartPoint& start, platform::Ticks end) {
  char text[160];
  const double seconds = platform::TicksToSeconds(end);
  const std::string at = start.scene >= 0 ? "scene:" + std::to_string(start.scene)
                                          : FormatSeconds(platform::TicksToSeconds(start.at));
  std::snprintf(text, sizeof text,
                "zirv: --start %s: the run ended at %d:%04.1f, before it got there", at.c_str(),
                int(seconds / 60), std::fmod(seconds, 60.0));
  return text;
}

// A capture cut short by a signal is complete and valid, but it is not the whole show: say
// so, and end as a program stopped by that signal does.
int StatusAfterSignal(const HostOptions& options, const Show& show, platform::Ticks end,
                      int status) {
  bool captured =
      !options.wavFile.empty() || !options.videoFile.empty() || !options.framesDir.empty();
  if (status != 0 || !captured || show.live || !StopRequested() || StopSignal() <= 0) {
    return status;
  }
  std::fprintf(stderr, "%s\n", StoppedLine(options, platform::TicksToSeconds(end)).c_str());
  return 128 + StopSignal();
}

}  // namespace

void SetLiveHostFactory(LiveHostFactory factory) { liveHostFactory = factory; }
void SetSceneCount(int count) { sceneCount = count; }
void SetProgramDriveCFile(std::string_view dosPath) {
  const size_t slash = dosPath.find_last_of("\\:");
  programDriveCFile =
      std::string(slash == std::string_view::npos ? dosPath : dosPath.substr(slash + 1));
}
void SetSongPositionSource(SongPositionSource source) { songPositionSource = std::move(source); }
void SetInspectorSource(const InspectorSource& source) { inspectorSource = source; }

namespace {

int RunFromPowerOn(HostOptions options, std::FILE* console, void (*programEntry)(),
                   LiveSession& session);

}  // namespace

int RunZirv(int argc, char** argv, void (*programEntry)()) {
  TakeStandardStreams();
  HostOptions options;
  if (std::optional<int> ended = ReadCommandLine(argc, argv, options)) return *ended;
  // With an output on standard output the console lines must keep out of its way.
  std::FILE* console = AnyToStandardOutput(options) ? stderr : stdout;
  LiveSession session;
  // A seek back in the window runs the show again from power-on, unseen up to its target.
  return RunWithRestarts([&](bool rerun) {
    session.rerun = rerun;
    return RunFromPowerOn(options, console, programEntry, session);
  });
}

namespace {

int RunFromPowerOn(HostOptions options, std::FILE* console, void (*programEntry)(),
                   LiveSession& session) {
  std::unique_ptr<platform::Machine> machine = PowerOn(options);
  if (!machine) return 1;
  RouteConsole(*machine, console, nullptr, session, !options.headless);
  FrameClock frameClock;
  machine->AddFrameSink(&frameClock);
  TerminalKeys* terminalKeys = nullptr;
  AttachKeysAndLimits(*machine, options, terminalKeys, session.typed);

  Show show = OpenShow(options, *machine, session);
  terminalKeys->FollowLive(show.live);
  WatchTheMusic(*machine, options, show);
  RunOutcome outcome;
  Captures captures = CapturesOf(options, show, outcome, frameClock);
  // With --start the outputs begin at the start's first picture, and the run up to it has
  // none attached: only the report tells of all of it.
  captures.StartAt(options.start);
  std::string error;
  if (!captures.Open(*machine, error)) {
    std::fprintf(stderr, "zirv: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<ProgressBar> progress = ShowProgress(*machine, show);
  if (progress) RouteConsole(*machine, console, progress.get(), session, !options.headless);

  bool runFailed = RunToTheEnd(*machine, programEntry, outcome);
  std::fflush(stdout);
  if (progress) progress->Erase();
  if (show.live) show.live->Detach();

  int status = outcome.exitCode;
  if (!outcome.stopped && status != 0 && !platform::LastFailure(*machine).empty()) {
    // The program said only "Runtime error N" or nothing: the host says what was refused.
    std::fprintf(stderr, "zirv: the program ended with code %d: %s\n", status,
                 platform::LastFailure(*machine).c_str());
  }
  if (!StartWasReached(options.start, *machine, frameClock)) {
    // Nothing of the run is what was asked for: its captures go, and the run failed.
    std::fprintf(stderr, "%s\n", StartNotReachedLine(options.start, machine->now()).c_str());
    runFailed = true;
    if (status == 0) status = 1;
  }
  if (!captures.Finish(machine->now(), runFailed) && status == 0) status = 1;
  return StatusAfterSignal(options, show, machine->now(), status);
}

}  // namespace

}  // namespace zirv::host
