// The program-wide variables of the player: the module model, the engine, the playback
// clock, the card description and the card-driver table, player control, the pattern stores and
// the record of the last tick.
#pragma once

namespace zirv::player {

// Every one of them back to its value at program start, so that one process can run the
// program again. Blocks and handles they hold are forgotten, not released: the heap and the
// memory drivers go with their machine.
void ResetPlayerState();

}  // namespace zirv::player
