// zirv-play: the intro's module player on its own. It loads a module file through the same
// loader, pattern store and engine that the intro uses, on a virtual PC, and reports on it.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zirv-play/host/module_session.h"
#include "tools/zirv-play/host/play_options.h"
#include "tools/zirv-play/host/playback.h"
#include "tools/zirv-play/program/reports.h"

namespace {

using zirv::play::PlayOptions;

// The run's options and module, for the code that runs inside the virtual PC.
PlayOptions options;
zirv::play::ModuleSession* session = nullptr;

void InfoWhileLoaded() { zirv::play::PrintModuleInfo(stdout, options.file, session->bytes()); }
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

}  // namespace

int main(int argc, char** argv) {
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

  zirv::play::ModuleSession run(options.file);
  session = &run;
  std::string reason;
  if (*options.action == zirv::play::Action::Play) {
    if (!run.Prepare(reason)) {
      std::fprintf(stderr, "zirv-play: %s: %s\n", options.file.c_str(), reason.c_str());
      return 1;
    }
    return zirv::play::PlayModule(options, run);
  }
  if (!run.Prepare(reason) || !run.Run(WhileLoadedFor(*options.action), reason)) {
    std::fflush(stdout);
    std::fprintf(stderr, "zirv-play: %s: %s\n", options.file.c_str(), reason.c_str());
    return 1;
  }
  return 0;
}
