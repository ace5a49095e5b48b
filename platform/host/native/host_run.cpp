#include "platform/host/native/host_run.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/machine/cards.h"
#include "platform/firmware/dos.h"
#include "platform/host/native/frame_png.h"
#include "platform/host/key_script.h"
#include "platform/host/output_file.h"
#include "platform/host/native/progress_bar.h"
#include "platform/host/report.h"
#include "platform/host/start_point.h"
#include "platform/host/stop_signals.h"
#include "platform/host/native/terminal_mode.h"
#include "platform/host/native/video_capture.h"
#include "platform/host/wav_writer.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/machine/power_on.h"

namespace zirv::host {

namespace {

LiveHostFactory liveHostFactory = nullptr;
SongPositionSource songPositionSource;

constexpr const char* kVersion = "zirv 0.1.0";

// The DOS environment: the cards' own settings strings, unless the host environment sets
// BLASTER or ULTRASND, which then pass through unchanged.
void BuildEnvironment(platform::MachineConfig& config) {
  config.environment.clear();
  config.environment.emplace_back("COMSPEC", "C:\\COMMAND.COM");
  config.environment.emplace_back("PATH", "C:\\");
  for (const char* name : {"BLASTER", "ULTRASND"}) {
    if (const char* value = std::getenv(name)) {
      config.environment.emplace_back(name, value);
      continue;
    }
    for (const platform::CardConfig& card : config.cards) {
      std::string value = platform::CardEnvironment(card, name);
      if (!value.empty()) {
        config.environment.emplace_back(name, value);
        break;
      }
    }
  }
}

// A key from the terminal, for the program's key waits (the card prompt). Only the keys the
// key script knows are passed on; anything else is dropped, as a keyboard without them would.
uint8_t ScanCodeForCharacter(int c) {
  if (c == 27) return 0x01;
  if (c == '\n' || c == '\r') return 0x1C;
  if (c == ' ') return 0x39;
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  if (c >= 'a' && c <= 'z') return ScanCodeForKey(std::string(1, char(c)));
  return 0;
}

platform::MachineStopped StoppedAtKeyWait() {
  return {2, "zirv: stopped by a signal while the program was waiting for a key"};
}

class TerminalKeys {
 public:
  TerminalKeys(platform::Machine& machine, const KeyScript* script,
               std::vector<ScriptedKey>& typed)
      : machine_(machine), script_(script), typed_(typed) {}

  // Called while the program waits for a key and its buffer is empty.
  void OnKeyWait() {
    if (script_ && script_->pending()) return;  // the script will bring a key
    auto* keyboard = machine_.services().keyboard;
    if (!keyboard || !keyboard->idle()) return;  // a code is on its way already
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
      uint8_t code = ScanCodeForCharacter(c);
      if (code == 0) continue;
      keyboard->QueueScanCode(code);
      keyboard->QueueScanCode(uint8_t(code | 0x80));
      // Kept for a re-run from power-on, which must not ask again.
      typed_.push_back({"", code, platform::TicksToSeconds(machine_.now())});
      return;
    }
  }

 private:
  platform::Machine& machine_;
  const KeyScript* script_;
  std::vector<ScriptedKey>& typed_;
};

// What lasts across the re-runs of a live session that seeks back.
struct LiveSession {
  std::unique_ptr<LiveHost> live;
  bool rerun = false;
  std::vector<ScriptedKey> typed;  // keys from the terminal, at their moments
};

int RunFromPowerOn(HostOptions options, std::FILE* console, void (*programEntry)(),
                   LiveSession& session);

bool WriteTextFile(const std::string& path, const std::string& text, std::string& error) {
  OutputFile out;
  if (!out.Open(path, error)) return false;
  if (!out.WriteAll(text.data(), text.size())) {
    error = "cannot write " + Shown(path) + ": " + std::strerror(errno);
    return false;
  }
  return out.Commit(error);
}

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

// The trace goes through a stdio stream of its own onto the output's descriptor.
class TraceOutput {
 public:
  bool Open(const std::string& path, std::string& error) {
    if (!out_.Open(path, error)) return false;
    int fd = dup(out_.fd());
    file_ = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!file_) {
      error = "cannot write " + Shown(path) + ": " + std::strerror(errno);
      if (fd >= 0) close(fd);
      out_.Discard();
      return false;
    }
    return true;
  }
  std::FILE* file() const { return file_; }
  void Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    out_.Discard();
  }
  bool Finish(std::string& error) {
    bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    int reason = errno;
    if (std::fclose(file_) != 0 && written) {
      written = false;
      reason = errno;
    }
    file_ = nullptr;
    if (!written) {
      error = "cannot write " + Shown(out_.path()) + ": " + std::strerror(reason);
      out_.Discard();
      return false;
    }
    return out_.Commit(error);
  }
  ~TraceOutput() {
    if (file_) std::fclose(file_);
  }

 private:
  OutputFile out_;
  std::FILE* file_ = nullptr;
};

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

// The captures of a run, attached at power-on or, with --start, at the start's first picture.
class CaptureStart {
 public:
  CaptureStart(platform::Machine& machine, const StartPoint& start, std::FILE* trace)
      : machine_(machine), trace_(trace) {
    if (start.atPowerOn()) {
      if (trace_) machine_.OpenTrace(trace_);
      return;
    }
    gate_ = std::make_unique<StartGate>(machine, start, [this] { Open(); });
    machine_.AddFrameSink(gate_.get());
  }
  void AddFrameSink(platform::FrameSink* sink) {
    if (gate_) {
      gate_->AddFrameSink(sink);
    } else {
      machine_.AddFrameSink(sink);
    }
  }
  void AddAudioSink(platform::AudioSink* sink) {
    if (gate_) {
      audio_.push_back(sink);
    } else {
      machine_.AddAudioSink(sink);
    }
  }
  void AddWav(WavWriter* wav) {
    wav_ = wav;
    AddAudioSink(wav);
  }
  void AddVideo(VideoCapture* video) {
    video_ = video;
    AddFrameSink(video);
    AddAudioSink(video);
  }

 private:
  // At the start's first picture: the cards have caught up to this moment, so their sound
  // from here on is what the sinks get.
  void Open() {
    for (platform::AudioSink* sink : audio_) machine_.AddAudioSink(sink);
    if (video_) video_->BeginAt(machine_.now());
    if (wav_) wav_->BeginWithFirstBlock();
    if (trace_) machine_.OpenTrace(trace_);
  }

  platform::Machine& machine_;
  std::FILE* trace_;
  std::unique_ptr<StartGate> gate_;
  std::vector<platform::AudioSink*> audio_;
  VideoCapture* video_ = nullptr;
  WavWriter* wav_ = nullptr;
};

}  // namespace

void SetLiveHostFactory(LiveHostFactory factory) { liveHostFactory = factory; }
void SetSongPositionSource(SongPositionSource source) { songPositionSource = std::move(source); }

int RunZirv(int argc, char** argv, void (*programEntry)()) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  std::optional<HostOptions> parsed = ParseCommandLine(args, error);
  if (!parsed) {
    std::fprintf(stderr, "zirv: %s\n", error.c_str());
    return 2;
  }
  HostOptions options = *parsed;
  if (options.showHelp) {
    std::fputs(HelpText("zirv").c_str(), stdout);
    std::fputs(("\ncard kinds: " + platform::CardKindList() + "\n").c_str(), stdout);
    return 0;
  }
  if (options.showVersion) {
    std::printf("%s\n", kVersion);
    return 0;
  }
  if (!options.cardsGiven) {
    // The default set holds only the kinds this build has.
    std::vector<platform::CardConfig> available;
    for (const platform::CardConfig& card : options.machine.cards) {
      if (platform::IsCardKind(card.kind)) available.push_back(card);
    }
    options.machine.cards = available;
  }
  for (const platform::CardConfig& card : options.machine.cards) {
    if (!platform::IsCardKind(card.kind)) {
      std::fprintf(stderr, "zirv: unknown card kind '%s' (valid: %s)\n", Shown(card.kind).c_str(),
                   platform::CardKindList().c_str());
      return 2;
    }
  }
  if (!CheckOutputs(OutputTargets(options), {}, error)) {
    std::fprintf(stderr, "zirv: %s\n", error.c_str());
    return 1;
  }
  // With an output on standard output the console lines must keep out of its way.
  std::FILE* console = AnyToStandardOutput(options) ? stderr : stdout;
  BuildEnvironment(options.machine);
  LiveSession session;
  for (;;) {
    try {
      return RunFromPowerOn(options, console, programEntry, session);
    } catch (const LiveRestart&) {
      // A seek back: the show again from power-on, silently up to where the viewer went.
      session.rerun = true;
    }
  }
}

namespace {

int RunFromPowerOn(HostOptions options, std::FILE* console, void (*programEntry)(),
                   LiveSession& session) {
  std::string error;
  std::unique_ptr<platform::Machine> machine;
  try {
    machine = platform::PowerOn(options.machine);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zirv: %s\n", e.what());
    return 1;
  }

  if (session.rerun) {
    // The console said its lines the first time round; those on the way to the target stay
    // unsaid.
    if (auto* dos = machine->services().dos) {
      dos->SetConsoleSink([&session, console](std::string_view text) {
        if (session.live && session.live->seeking()) return;
        std::fwrite(text.data(), 1, text.size(), console);
        std::fflush(console);
      });
    }
  } else if (console != stdout) {
    if (auto* dos = machine->services().dos) {
      dos->SetConsoleSink([console](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), console);
        std::fflush(console);
      });
    }
  }
  std::unique_ptr<TraceOutput> trace;
  if (!options.traceFile.empty()) {
    trace = std::make_unique<TraceOutput>();
    if (!trace->Open(options.traceFile, error)) {
      std::fprintf(stderr, "zirv: --trace: %s\n", error.c_str());
      return 1;
    }
  }
  // With --start the captures wait for the first picture of the start, and the run up to it
  // has nothing attached: only the report sees all of it.
  CaptureStart captures(*machine, options.start, trace ? trace->file() : nullptr);

  FrameClock frameClock;
  machine->AddFrameSink(&frameClock);
  std::vector<ScriptedKey> presses = options.presses;
  presses.insert(presses.end(), session.typed.begin(), session.typed.end());
  auto& script = machine->Attach(std::make_unique<KeyScript>(*machine, presses));
  TerminalKeys terminalKeys(*machine, &script, session.typed);
  if (auto* dos = machine->services().dos) {
    dos->SetKeyWaitHook([&terminalKeys] { terminalKeys.OnKeyWait(); });
  }
  if (options.seconds > 0) {
    machine->SetTimeLimit(platform::Ticks(std::llround(options.seconds * double(platform::kPitHz))));
  }

  InstallStopSignals();
  ResetStopRequests();
  machine->Attach(std::make_unique<StopSignalKeys>(*machine));

  // The live window, or, when it cannot open, a headless render into the current folder.
  std::unique_ptr<LiveHost>& live = session.live;
  // The fallback's own names are kept from being replaced; names the user gave are not.
  bool keepWav = false, keepVideo = false;
  if (!options.headless && session.rerun) {
    if (live && !live->Attach(*machine, error)) {
      std::fprintf(stderr, "zirv: %s\n", error.c_str());
      return 1;
    }
  } else if (!options.headless) {
    std::string reason = "this build has no live window";
    if (liveHostFactory) {
      live = liveHostFactory(options);
      if (live && !live->Attach(*machine, reason)) live.reset();
      if (live) live->StartAt(options.start);
      if (live && (trace || !options.wavFile.empty() || !options.videoFile.empty() ||
                   !options.framesDir.empty())) {
        live->ForbidSeekBack("the captures of this run would not follow it");
      }
    }
    if (!live) {
      FallbackPlan plan = PlanHeadlessFallback(reason);
      std::fprintf(stderr, "%s\n", plan.message.c_str());
      keepVideo = options.videoFile.empty();
      keepWav = options.wavFile.empty();
      if (options.videoFile.empty()) options.videoFile = plan.videoFile;
      if (options.framesDir.empty()) options.framesDir = plan.framesDir;
      if (options.wavFile.empty()) options.wavFile = plan.wavFile;
    }
  }

  std::unique_ptr<WavWriter> wav;
  if (!options.wavFile.empty()) {
    wav = std::make_unique<WavWriter>();
    if (!wav->Open(options.wavFile, error, !keepWav)) {
      std::fprintf(stderr, "zirv: %s\n", error.c_str());
      return 1;
    }
    captures.AddWav(wav.get());
  }
  std::unique_ptr<VideoCapture> video;
  if (!options.videoFile.empty()) {
    video = std::make_unique<VideoCapture>(options.videoFile);
    if (keepVideo) video->KeepExisting();
    if (!video->Start(error)) {
      std::fprintf(stderr, "zirv: %s\n", error.c_str());
      return 1;
    }
    captures.AddVideo(video.get());
  }
  std::unique_ptr<FramePngWriter> pngFrames;
  if (!options.framesDir.empty()) {
    pngFrames = std::make_unique<FramePngWriter>(options.framesDir);
    if (!pngFrames->Open(error)) {
      std::fprintf(stderr, "zirv: %s\n", error.c_str());
      return 1;
    }
    captures.AddFrameSink(pngFrames.get());
  }
  std::unique_ptr<ProgressBar> progress;
  if (!live) {
    SongPositionSource source = songPositionSource ? songPositionSource
                                                   : [](SongPosition&) { return false; };
    progress = std::make_unique<ProgressBar>(*machine, source);
    if (progress->enabled()) {
      machine->AddFrameSink(progress.get());
      if (auto* dos = machine->services().dos) {
        ProgressBar* bar = progress.get();
        dos->SetConsoleSink([bar, console](std::string_view text) {
          bar->Erase();
          std::fwrite(text.data(), 1, text.size(), console);
          std::fflush(console);
        });
      }
    }
  }

  RunOutcome outcome;
  bool captureFailed = false;
  try {
    outcome.exitCode = platform::RunProgram(*machine, programEntry);
  } catch (const platform::MachineStopped& stop) {
    outcome.stopped = true;
    outcome.exitCode = stop.hostExitCode;
    captureFailed = stop.hostExitCode != 0;
    outcome.stopReason = stop.message.empty() ? "time limit" : stop.message;
    if (!stop.message.empty()) std::fprintf(stderr, "%s\n", stop.message.c_str());
  }
  std::fflush(stdout);
  if (progress) progress->Erase();
  if (live) live->Detach();

  int status = outcome.exitCode;
  if (wav && !wav->Finish(error, machine->now())) {
    std::fprintf(stderr, "zirv: %s\n", error.c_str());
    status = status ? status : 1;
  }
  if (video) {
    if (captureFailed) {
      video->Discard();
    } else if (!video->Finish(machine->now(), error)) {
      std::fprintf(stderr, "zirv: %s\n", error.c_str());
      status = status ? status : 1;
    }
  }
  if (pngFrames) {
    if (captureFailed) {
      pngFrames->Discard();
    } else {
      pngFrames->Finish();
    }
  }
  if (trace) {
    machine->OpenTrace(nullptr);
    // A run whose capture failed leaves the earlier trace of that name as it was.
    if (captureFailed) {
      trace->Discard();
    } else if (!trace->Finish(error)) {
      std::fprintf(stderr, "zirv: --trace: %s\n", error.c_str());
      status = status ? status : 1;
    }
  }
  if (!options.reportFile.empty() &&
      !WriteTextFile(options.reportFile, ReportJson(*machine, outcome, frameClock), error)) {
    std::fprintf(stderr, "zirv: --report: %s\n", error.c_str());
    status = status ? status : 1;
  }
  // A capture cut short by a signal is complete and valid, but it is not the whole show:
  // say so, and end as a program stopped by that signal does.
  bool captured = wav || video || pngFrames;
  if (status == 0 && captured && !live && StopRequested() && StopSignal() > 0) {
    std::fprintf(stderr, "%s\n", StoppedLine(options, platform::TicksToSeconds(machine->now())).c_str());
    status = 128 + StopSignal();
  }
  return status;
}

}  // namespace

}  // namespace zirv::host
