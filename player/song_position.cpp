/*
 * Copies the order position and song length out for display, leaving both arguments untouched
 * while nothing plays.
 */
#include "player/song_position.h"

#include "player/module_model.h"
#include "player/replay_state.h"

namespace zirv::player {

bool SongPositionNow(uint32_t& position, uint32_t& length) {
  if (!replay.playing) return false;
  position = replay.orderPos;
  length = model.moduleHeader.songLength;
  return true;
}

}  // namespace zirv::player
