// zirv-play: the intro's module player on its own. It loads module files through the same
// loader, pattern store and engine that the intro uses, on a virtual PC, and plays them one
// after another or reports on them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "front/core/output_file.h"
#include "front/core/standard_streams.h"
#include "front/core/stop_signals.h"
#include "tools/zirv-play/host/module_session.h"
#include "tools/zirv-play/host/play_options.h"
#include "tools/zirv-play/host/playback.h"
#include "tools/zirv-play/program/reports.h"
#include "zirv_version.h"

namespace {

using zirv::play::PlayOptions;

// The run's options and module, for the code that runs inside the virtual PC.
PlayOptions options;
zirv::play::ModuleSession* session = nullptr;

void InfoWhileLoaded() {
  zirv::play::PrintModuleInfo(stdout, options.file, session->bytes());
  zirv::play::PrintTunes(stdout);
}
void TicksWhileLoaded() { zirv::play::PrintTicks(stdout, options.ticks); }

void (*WhileLoadedFor(zirv::play::Action action))() {
  switch (action) {
    case zirv::play::Action::Info:
      return InfoWhileLoaded;
    case zirv::play::Action::Ticks:
      return TicksWhileLoaded;
    case zirv::play::Action::Play:
      return nullptr;
  }
  return nullptr;
}

// The WAV of one module of a folder: its name with .wav, the first name nothing holds yet
// (song.wav, song-2.wav, ...), so that no file of the user's is replaced.
std::string WavInFolder(const std::string& folder, const std::string& module,
                        std::set<std::string>& taken) {
  const std::string stem = std::filesystem::path(module).stem().string();
  const std::string base =
      (std::filesystem::path(folder) / (stem.empty() ? "module" : stem)).string();
  for (int n = 1;; ++n) {
    const std::string name = n == 1 ? base + ".wav" : base + "-" + std::to_string(n) + ".wav";
    std::error_code ignored;
    if (!taken.count(name) &&
        !std::filesystem::exists(std::filesystem::symlink_status(name, ignored))) {
      taken.insert(name);
      return name;
    }
  }
}

// What was done to the copy the player reads, in one line.
void SayCopyNote(const std::string& file, const zirv::play::ModuleSession& run) {
  if (!run.copyNote().empty()) {
    std::fprintf(stderr, "zirv-play: %s: %s\n", file.c_str(), run.copyNote().c_str());
  }
}

// Reports on one file; false when it could not be read or loaded.
bool Report(const std::string& file) {
  zirv::play::ModuleSession run(file);
  session = &run;
  std::string reason;
  const bool fine =
      run.Prepare(reason, options.asIs) && run.Run(WhileLoadedFor(*options.action), reason);
  if (fine) SayCopyNote(file, run);
  std::fflush(stdout);
  if (!fine) std::fprintf(stderr, "zirv-play: %s: %s\n", file.c_str(), reason.c_str());
  if (fine && *options.action == zirv::play::Action::Info && options.files.size() > 1) {
    std::fputs("\n", stdout);
  }
  session = nullptr;
  return fine;
}

using zirv::play::program::LoopEnd;
zirv::play::TunePlan plan;

// Which tune of the prepared module plays: measured (for the status line's total and the
// tunes) when it plays to the speakers or a tune was asked for. False with the reason when the
// module cannot be loaded or has no such tune.
bool PlanTune(zirv::play::ModuleSession& run, unsigned& tune, std::string& reason) {
  plan = zirv::play::TunePlan{};
  if (options.seconds > 0 && options.subsong == 0) {
    plan.totalSeconds = options.seconds;
    if (!options.wavFile.empty()) return true;
  } else if (!options.wavFile.empty() && options.subsong == 0) {
    return true;
  }
  if (options.subsong > 0) tune = options.subsong - 1;
  zirv::play::program::SongFacts facts;
  if (!zirv::play::MeasureSong(run, tune, options.loops, facts)) {
    // The play itself says why it cannot be loaded.
    return true;
  }
  if (tune >= facts.tunes.size()) {
    reason = "has " + std::to_string(facts.tunes.size()) +
             (facts.tunes.size() == 1 ? " tune" : " tunes") + ", so there is no tune " +
             std::to_string(tune + 1);
    return false;
  }
  plan.index = tune;
  plan.playedBefore = facts.playedBefore;
  plan.count = unsigned(facts.tunes.size());
  plan.position = facts.tunes[tune].firstPosition;
  if (options.seconds <= 0) plan.totalSeconds = facts.seconds;
  return true;
}

// Plays the list; the exit code says whether any file failed (1), or which signal ended it.
int PlayList() {
  // A playlist says how each file went; one file alone keeps the quiet of a single run.
  std::FILE* summary = options.files.size() < 2                        ? nullptr
                       : zirv::host::IsStandardOutput(options.wavFile) ? stderr
                                                                       : stdout;
  std::set<std::string> taken;
  std::error_code ignored;
  if (options.wavFolder && !std::filesystem::is_directory(options.wavFile, ignored)) {
    std::fprintf(stderr, "zirv-play: --wav %s: there is no such folder\n",
                 zirv::host::Shown(options.wavFile).c_str());
    return 1;
  }
  bool failed = false;
  size_t i = 0;
  unsigned tune = options.subsong > 0 ? options.subsong - 1 : 0;
  bool noted = false;      // the copy's note was said for this file
  bool backwards = false;  // p was pressed: a file that cannot be read is passed going back
  while (i < options.files.size()) {
    options.file = options.files[i];
    std::string wav = options.wavFile;
    if (options.wavFolder) wav = WavInFolder(options.wavFile, options.file, taken);
    zirv::play::ModuleSession run(options.file);
    std::string reason;
    if (!run.Prepare(reason, options.asIs) || !PlanTune(run, tune, reason)) {
      std::fprintf(stderr, "zirv-play: %s: %s\n", options.file.c_str(), reason.c_str());
      failed = true;
      tune = 0;
      if (backwards && i > 0) {
        --i;
      } else {
        backwards = false;
        ++i;
      }
      continue;
    }
    // Said once the copy is known to load: a file the loader refuses gets its reason alone.
    std::string loadProblem;
    if (!noted && !run.copyNote().empty() && run.Run(nullptr, loadProblem)) {
      SayCopyNote(options.file, run);
    }
    noted = true;
    const zirv::play::PlayResult played = zirv::play::PlayModule(options, run, wav, summary, plan);
    if (played.exitCode > 128) return played.exitCode;
    if (played.exitCode != 0) failed = true;
    if (played.signalled || played.end == zirv::play::program::LoopEnd::Quit) break;
    backwards = played.end == zirv::play::program::LoopEnd::Previous;
    // n and p move through a module's tunes before they move to another file.
    const bool throughTunes = options.subsong == 0 && played.end != LoopEnd::Song;
    if (throughTunes && !backwards && tune + 1 < plan.count) {
      ++tune;
      continue;
    }
    if (throughTunes && backwards && tune > 0) {
      --tune;
      continue;
    }
    tune = 0;
    noted = false;
    if (backwards) {
      i = i > 0 ? i - 1 : 0;
      continue;
    }
    ++i;
  }
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard stream would become the next file opened (the virtual PC's memory).
  zirv::host::TakeStandardStreams();
  zirv::host::SetAbruptEndProgram("zirv-play");
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto parsed = zirv::play::ParsePlayOptions(args, error);
  if (!parsed) {
    std::fprintf(stderr, "zirv-play: %s (see zirv-play --help)\n", error.c_str());
    return 2;
  }
  options = *parsed;
  if (options.showHelp) {
    std::fputs(zirv::play::PlayHelpText().c_str(), stdout);
    return 0;
  }
  if (options.showVersion) {
    std::printf("%s\n", zirv::VersionLine("zirv-play").c_str());
    return 0;
  }
  if (options.shuffle) {
    std::random_device seed;
    std::mt19937 order(seed());
    std::shuffle(options.files.begin(), options.files.end(), order);
  }
  if (*options.action == zirv::play::Action::Play) return PlayList();
  bool failed = false;
  for (const std::string& file : options.files) {
    options.file = file;
    if (!Report(file)) failed = true;
  }
  return failed ? 1 : 0;
}
