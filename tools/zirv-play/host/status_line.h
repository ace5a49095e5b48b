// The one line that live playback keeps up to date on the terminal.
#pragma once

#include <string>

#include "tools/zirv-play/program/song_view.h"

namespace zirv::play {

struct StatusFacts {
  std::string file;
  program::SongView view;
  unsigned tune = 0;   // from 0
  unsigned tunes = 1;  // "song 2/4" when more than one
  double seconds = 0;
  double totalSeconds = -1;  // < 0: unknown (for ever)
  int volume = 100;
  bool paused = false;
};

// The status line, at most `columns` - 1 wide: file, tune, position of the song's length, row,
// time of the total, speed/tempo, a level meter of the channels, the volume. Where it does not
// fit, the file's name is shortened first (to eight characters), then the meter, the speed
// and the rest go, and last the name shortens further; the volume always stays, at the end.
std::string StatusLine(const StatusFacts& facts, int columns);

// m:ss.s
std::string ClockText(double seconds);

}  // namespace zirv::play
