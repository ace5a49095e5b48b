// Playing a module through a sound card of the virtual PC: to the speakers, paced to the
// wall clock, with a one-line status; or as fast as the host can to a WAV file, with a
// progress bar. It stops after --seconds, when the song comes back to a position it has
// played, on Escape or Ctrl+C.
#pragma once

#include <string>

#include "module_session.h"
#include "play_options.h"

namespace zirv::play {

// Plays the prepared session's module; prints its own failure line and gives the exit code.
int PlayModule(const PlayOptions& options, ModuleSession& session);

// The live status line: order position of the song's length, row, virtual time.
std::string StatusLine(unsigned position, unsigned length, unsigned row, double seconds);

}  // namespace zirv::play
