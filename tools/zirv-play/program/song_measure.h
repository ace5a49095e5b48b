// The song's tunes and their lengths, found by ticking the loaded module through with no card
// (as fast as the host can): where each tune starts, how long it plays until a row comes
// again (song_walk.h), and how it ends. The tunes are found as the peer players find them:
// the first tune starts at position 0, and each position that no earlier tune reached starts
// the next one.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/zirv-play/program/song_walk.h"

namespace zirv::play::program {

enum class SongEnd : uint8_t {
  Return,        // a row came again
  SpeedZero,     // a row set speed 0, which holds the song still for ever
  LoopsForEver,  // a pattern loop that never stops counting
  TooLong,       // no end within the longest time measured
};

struct Tune {
  uint8_t firstPosition = 0;
  double seconds = 0;  // until the end (for several passes: until the last pass's end)
  SongEnd end = SongEnd::Return;
  uint8_t endPosition = 0;  // the row at which it ends
  uint8_t endRow = 0;
  // The rows the tunes before it played: a tune ends where it reaches one of them too.
  SongRows playedBefore;
};

// Starts the loaded module at `position` (row 0, the module's speed and tempo) on an idle
// player: the card's ticks, if any, are held off while it is laid out.
void StartTuneAt(uint8_t position);

// Ticks the tune that begins at `position` through `passes` times (0 counts as 1), its first
// pass ending also at the rows `playedBefore`.
Tune MeasureTune(uint8_t position, uint32_t passes, const SongRows& playedBefore);

// Every tune of the loaded module, each measured for one pass.
std::vector<Tune> MeasureTunes();

}  // namespace zirv::play::program
