// Playing a module through a sound card of the virtual PC, the host's side: to the speakers,
// paced to the wall clock, with a status line and keys; or as fast as the host can to a WAV
// file, with a progress bar. The playing itself is the program's (program/song_loop.h).
#pragma once

#include <string>

#include "tools/zirv-play/host/module_session.h"
#include "tools/zirv-play/host/play_options.h"
#include "tools/zirv-play/host/status_line.h"
#include "tools/zirv-play/program/song_loop.h"
#include "tools/zirv-play/program/song_view.h"

namespace zirv::play {

struct PlayResult {
  int exitCode = 0;
  program::LoopEnd end = program::LoopEnd::Song;
  bool signalled = false;  // a stop signal ended it: the playlist ends too
};

// Which tune of the module is played, and what measuring found of it.
struct TunePlan {
  unsigned index = 0;  // from 0
  unsigned count = 1;
  uint8_t position = 0;            // its first order position
  double totalSeconds = -1;        // the status line's total; < 0: unknown
  program::SongRows playedBefore;  // the rows of the tunes before it, which end it too
};

// Measures the session's module with no card: its tunes, and tune `tune` played `loops` times.
// False when it cannot be loaded.
bool MeasureSong(ModuleSession& session, unsigned tune, uint32_t loops, program::SongFacts& facts);

// Plays the prepared session's tune (options.file) to the speakers, or into `wavPath` when it
// is not empty; prints its failure line, and the file's summary line on `summary` when that
// is given.
PlayResult PlayModule(const PlayOptions& options, ModuleSession& session,
                      const std::string& wavPath, std::FILE* summary, const TunePlan& tune);

}  // namespace zirv::play
