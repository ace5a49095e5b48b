// Playing a module through a sound card of the virtual PC, the host's side: to the speakers,
// paced to the wall clock, with a one-line status; or as fast as the host can to a WAV file,
// with a progress bar. The playing itself is the program's (program/song_loop.h).
#pragma once

#include <string>

#include "tools/zirv-play/host/module_session.h"
#include "tools/zirv-play/host/play_options.h"

namespace zirv::play {

// Plays the prepared session's module; prints its own failure line and gives the exit code.
int PlayModule(const PlayOptions& options, ModuleSession& session);

// The live status line: order position of the song's length, row, virtual time.
std::string StatusLine(unsigned position, unsigned length, unsigned row, double seconds);

}  // namespace zirv::play
