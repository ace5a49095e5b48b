// The engine's side of the snapshot record (player/player_snapshot.h): the tick fills it, a
// new song starts it afresh.
#pragma once

#include <cstdint>

#include "player/player_snapshot.h"

namespace zirv::player {

extern PlayerSnapshot playerSnapshot;

// At the end of every tick that played: the position and the channels, and one more tick.
void KeepTickSnapshot(uint8_t pattern);
// While a row's cells can be read: the pattern's cells, unless the record holds them already.
void KeepPatternCells(uint8_t pattern, const uint8_t* cells);
// StartPlayer: the count of ticks begins again, and the cells held may be of another module.
void RestartTickSnapshot();

}  // namespace zirv::player
