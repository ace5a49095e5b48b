/*
 * Copies the player's global state into a SongView by value, so later ticks leave the caller's
 * snapshot unchanged.
 */
#include "tools/zirv-play/program/song_view.h"

#include <algorithm>

#include "player/module_model.h"
#include "player/replay_state.h"

namespace zirv::play::program {

SongView ViewNow() {
  using player::model;
  using player::replay;
  SongView view;
  view.playing = replay.playing != 0;
  view.position = replay.orderPos;
  view.length = model.moduleHeader.songLength;
  view.row = replay.patternRow;
  view.speed = replay.speed;
  view.tempo = replay.tempo;
  // The cap keeps the loop inside the 32 entries of levels.
  view.channels = std::min<unsigned>(model.moduleHeader.channelCount, 32);
  for (unsigned c = 0; c < view.channels; ++c) {
    const player::ChannelState& s = replay.channelState[c];
    // Volume 40 with period 0 gives level 0.
    const bool sounding = s.sample != 0 && s.period != 0;
    view.levels[c] = uint8_t(sounding ? std::min<unsigned>(s.volume, 64) : 0);
  }
  return view;
}

}  // namespace zirv::play::program
