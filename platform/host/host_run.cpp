/*
 * Runs one program from the command line to an exit status. RunZirv settles the options and cards,
 * powers on the machine, attaches keys, stop signals and sinks, calls the program's entry and then
 * finishes or discards the outputs. The sinks are attached before RunProgram, and an output that
 * cannot be opened ends the run before the program starts. An early end arrives as a thrown
 * MachineStopped, whose code decides whether the video and the frames are kept. TerminalKeys
 * answers key waits with characters from the terminal once the key script has run out.
 */
#include "platform/host/host_run.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/machine/cards.h"
#include "platform/firmware/dos.h"
#include "platform/host/frame_png.h"
#include "platform/host/key_script.h"
#include "platform/host/progress_bar.h"
#include "platform/host/report.h"
#include "platform/host/terminal_mode.h"
#include "platform/host/video_capture.h"
#include "platform/host/wav_writer.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/machine/power_on.h"

namespace zirv::host {

namespace {

// Null means no live window: RunZirv then takes the headless fallback, unless the run is headless
// anyway.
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
      // The host's value wins even when it is an empty string, since getenv gives null only for an
      // unset name; the cards are not asked.
      continue;
    }
    // The first card with a non-empty string supplies the value, and the break keeps a second card
    // from adding the same name again.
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
  // Case is folded and no Shift is sent: 'Q' is 81 - 65 + 97 = 113, which is 'q'.
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  if (c >= 'a' && c <= 'z') return ScanCodeForKey(std::string(1, char(c)));
  // Zero stands for no key; OnKeyWait then reads the next character.
  return 0;
}

// Code 2 is non-zero, so RunZirv takes the run as failed and discards the video and the frames.
platform::MachineStopped StoppedAtKeyWait() {
  return {2, "zirv: stopped by a signal while the program was waiting for a key"};
}

class TerminalKeys {
 public:
  TerminalKeys(platform::Machine& machine, const KeyScript* script)
      : machine_(machine), script_(script) {}

  // Called while the program waits for a key and its buffer is empty.
  void OnKeyWait() {
    if (script_ && script_->pending()) return;  // the script will bring a key
    auto* keyboard = machine_.services().keyboard;
    if (!keyboard || !keyboard->idle()) return;  // a code is on its way already
    // Descriptor 0 is standard input. The object lives until the method returns or throws, so it
    // covers all reads of the loop.
    RawTerminal raw(0);
    for (;;) {
      // Ctrl+C or SIGTERM at a key wait (the card prompt, which takes no Escape): nothing is
      // set up yet, so the run ends here. The signal interrupts the read (no restart).
      if (TakeStopRequest()) throw StoppedAtKeyWait();
      int c = std::getchar();
      if (c == EOF && std::ferror(stdin) && errno == EINTR) {
        // The error flag would otherwise stay set on stdin. Going round again lets the stop check
        // above see the signal.
        std::clearerr(stdin);
        continue;
      }
      if (c == EOF) {
        // No key can come any more, so reading on would spin here forever.
        throw platform::MachineStopped{
            2, "zirv: console input ended while the program was waiting for a key"};
      }
      uint8_t code = ScanCodeForCharacter(c);
      if (code == 0) continue;
      keyboard->QueueScanCode(code);
      // The same code with the top bit set is the release, such as 0x1C then 0x9C for Enter;
      // without it the key would seem held down.
      keyboard->QueueScanCode(uint8_t(code | 0x80));
      return;
    }
  }

 private:
  platform::Machine& machine_;
  const KeyScript* script_;
};

// Writes beside the target and renames at the end, so that a failed write leaves a file already at
// `path` as it was and no reader meets half a text.
bool WriteTextFile(const std::string& path, const std::string& text, std::string& error) {
  std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushed before the test, because an error met when the destructor closes the stream would go
    // unnoticed. The inner block closes the file before the rename.
    out.flush();
    if (!out) {
      error = "cannot write " + path;
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path;
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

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
  // A kind the user named is refused rather than dropped; the default set has just been filtered
  // and passes.
  for (const platform::CardConfig& card : options.machine.cards) {
    if (!platform::IsCardKind(card.kind)) {
      std::fprintf(stderr, "zirv: unknown card kind '%s' (valid: %s)\n", card.kind.c_str(),
                   platform::CardKindList().c_str());
      return 2;
    }
  }
  // Comes after the cards are settled, since the strings are taken from them, and before PowerOn
  // is given the configuration.
  BuildEnvironment(options.machine);

  std::unique_ptr<platform::Machine> machine;
  try {
    machine = platform::PowerOn(options.machine);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zirv: %s\n", e.what());
    return 1;
  }

  std::FILE* trace = nullptr;
  if (!options.traceFile.empty()) {
    trace = std::fopen(options.traceFile.c_str(), "w");
    if (!trace) {
      std::fprintf(stderr, "zirv: cannot write the trace file %s\n", options.traceFile.c_str());
      return 1;
    }
    machine->OpenTrace(trace);
  }

  FrameClock frameClock;
  machine->AddFrameSink(&frameClock);
  // The script is handed over to the machine; the reference lets TerminalKeys see whether presses
  // are still pending.
  auto& script = machine->Attach(std::make_unique<KeyScript>(*machine, options.presses));
  TerminalKeys terminalKeys(*machine, &script);
  if (auto* dos = machine->services().dos) {
    // The hook holds a reference to the local terminalKeys, which therefore has to stay in scope
    // as long as the program runs.
    dos->SetKeyWaitHook([&terminalKeys] { terminalKeys.OnKeyWait(); });
  }
  // Zero or less means no limit. Seconds become ticks at kPitHz per second, rounded to the
  // nearest.
  if (options.seconds > 0) {
    machine->SetTimeLimit(platform::Ticks(std::llround(options.seconds * double(platform::kPitHz))));
  }

  InstallStopSignals();
  ResetStopRequests();
  machine->Attach(std::make_unique<StopSignalKeys>(*machine));

  // The live window, or, when it cannot open, a headless render into the current folder.
  std::unique_ptr<LiveHost> live;
  if (!options.headless) {
    std::string reason = "this build has no live window";
    if (liveHostFactory) {
      live = liveHostFactory(options);
      // A window that failed to attach is dropped, so from here on a non-null `live` means an
      // attached one.
      if (live && !live->Attach(*machine, reason)) live.reset();
    }
    if (!live) {
      FallbackPlan plan = PlanHeadlessFallback(reason);
      std::fprintf(stderr, "%s\n", plan.message.c_str());
      // Only names left empty are filled in, and this happens before the outputs below look at
      // them.
      if (options.videoFile.empty()) options.videoFile = plan.videoFile;
      if (options.framesDir.empty()) options.framesDir = plan.framesDir;
      if (options.wavFile.empty()) options.wavFile = plan.wavFile;
    }
  }

  // Each output is opened first and attached only on success. The sinks are passed as raw
  // pointers, so these owners must outlive the run.
  std::unique_ptr<WavWriter> wav;
  if (!options.wavFile.empty()) {
    wav = std::make_unique<WavWriter>();
    if (!wav->Open(options.wavFile, error)) {
      std::fprintf(stderr, "zirv: %s\n", error.c_str());
      return 1;
    }
    machine->AddAudioSink(wav.get());
  }
  std::unique_ptr<VideoCapture> video;
  if (!options.videoFile.empty()) {
    video = std::make_unique<VideoCapture>(options.videoFile);
    if (!video->Start(error)) {
      std::fprintf(stderr, "zirv: %s\n", error.c_str());
      return 1;
    }
    machine->AddFrameSink(video.get());
    machine->AddAudioSink(video.get());
  }
  std::unique_ptr<FramePngWriter> pngFrames;
  if (!options.framesDir.empty()) {
    pngFrames = std::make_unique<FramePngWriter>(options.framesDir);
    if (!pngFrames->Open(error)) {
      std::fprintf(stderr, "zirv: %s\n", error.c_str());
      return 1;
    }
    machine->AddFrameSink(pngFrames.get());
  }
  std::unique_ptr<ProgressBar> progress;
  if (!live) {
    // A source that gives false stands in when none was set, so the bar has something to call.
    SongPositionSource source = songPositionSource ? songPositionSource
                                                   : [](SongPosition&) { return false; };
    progress = std::make_unique<ProgressBar>(*machine, source);
    if (progress->enabled()) {
      machine->AddFrameSink(progress.get());
      if (auto* dos = machine->services().dos) {
        ProgressBar* bar = progress.get();
        // The bar is taken off first so that the text does not land on its line. A string_view
        // need not end in a zero, hence fwrite with its size.
        dos->SetConsoleSink([bar](std::string_view text) {
          bar->Erase();
          std::fwrite(text.data(), 1, text.size(), stdout);
          std::fflush(stdout);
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
    // A stop with code 0 counts as a good end and keeps the captures, while the key-wait stop with
    // its 2 discards them. A non-zero code returned by the program itself leaves this false.
    captureFailed = stop.hostExitCode != 0;
    outcome.stopReason = stop.message.empty() ? "time limit" : stop.message;
    if (!stop.message.empty()) std::fprintf(stderr, "%s\n", stop.message.c_str());
  }
  std::fflush(stdout);
  if (progress) progress->Erase();
  if (live) live->Detach();

  // The first failure sets the status: a program that ended with 3 stays at 3 when an output then
  // fails, and one that ended with 0 gives 1.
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
    // The machine lets go of the file before it is closed. The result of fclose is checked because
    // buffered lines may fail to reach the disk only then.
    machine->OpenTrace(nullptr);
    if (std::fclose(trace) != 0) {
      std::fprintf(stderr, "zirv: cannot write the trace file %s\n", options.traceFile.c_str());
      status = status ? status : 1;
    }
  }
  // The report is given `outcome`, which still holds the run's own exit code and not a 1 set above
  // for a failed output.
  if (!options.reportFile.empty() &&
      !WriteTextFile(options.reportFile, ReportJson(*machine, outcome, frameClock), error)) {
    std::fprintf(stderr, "zirv: %s\n", error.c_str());
    status = status ? status : 1;
  }
  return status;
}

}  // namespace zirv::host
