// Playing a module through a sound card of the virtual PC, the host's side: to the speakers,
// paced to the wall clock, with a status line and keys; or as fast as the host can to a WAV
// file, with a progress bar. The playing itself is the program's (program/song_loop.h).
#pragma once

#include <string>

#include "tools/zirv-play/host/module_session.h"
#include "tools/zirv-play/host/play_options.h"
#include "tools/zirv-play/program/song_loop.h"
#include "tools/zirv-play/program/song_view.h"

namespace zirv::play {

struct PlayResult {
  int exitCode = 0;
  program::LoopEnd end = program::LoopEnd::Song;
  bool signalled = false;  // a stop signal ended it: the playlist ends too
};

// Plays the prepared session's module (options.file) to the speakers, or into `wavPath`
// when it is not empty; prints its failure line, and the file's summary line on `summary`
// when that is given.
PlayResult PlayModule(const PlayOptions& options, ModuleSession& session,
                      const std::string& wavPath, std::FILE* summary);

// What the live status line shows.
struct StatusFacts {
  std::string file;
  program::SongView view;
  double seconds = 0;
  double totalSeconds = -1;  // < 0: unknown (for ever)
  int volume = 100;
  bool paused = false;
};

// The live status line, `columns` wide at most: file, position of the song's length, row,
// time of the total, speed/tempo, a level meter of the channels, the volume.
std::string StatusLine(const StatusFacts& facts, int columns);

// m:ss.s
std::string ClockText(double seconds);

}  // namespace zirv::play
