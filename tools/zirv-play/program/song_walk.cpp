#include "tools/zirv-play/program/song_walk.h"

#include "player/replay_state.h"

namespace zirv::play::program {

LoopState LoopNow() {
  const player::ReplayState& r = player::replay;
  return LoopState{r.loopRow, r.loopActive, r.loopRemaining};
}

SongRules songRules;

void SongWalk::Restart() {
  played_.reset();
  loopStates_.clear();
  leaving_ = false;
}

RowStep SongWalk::RowBegun(uint8_t position, uint8_t row, const LoopState& before) {
  const size_t at = size_t(position) * 64u + (row & 63u);
  // The row after a jump out of the song is not heard: the song ended before it.
  const bool left = leaving_;
  leaving_ = songRules.leavesSong.test(at);
  if (left) return RowStep::Return;
  if (before.loopActive == 0 && played_.test(at)) return RowStep::Return;
  reached_.set(position);
  played_.set(at);
  if (before.loopActive == 0) return RowStep::New;
  // Inside a counting loop rows come again by design; the same row begun with the loop in the
  // same state proves that the song goes the same way for ever. Where it goes depends on
  // nothing else: the patterns are fixed and speed and delays only change how long it takes.
  const uint64_t state = uint64_t(at) << 48 | uint64_t(before.loopRow) << 32 |
                         uint64_t(before.loopRemaining) << 16 | 1u;
  if (!loopStates_.insert(state).second) return RowStep::LoopsForEver;
  return RowStep::New;
}

}  // namespace zirv::play::program
