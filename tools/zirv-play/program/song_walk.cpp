#include "tools/zirv-play/program/song_walk.h"

#include "player/replay_state.h"

namespace zirv::play::program {

LoopState LoopNow() {
  const player::ReplayState& r = player::replay;
  return LoopState{r.loopRow, r.loopActive, r.loopRemaining};
}

void SongWalk::Restart() {
  played_.reset();
  loopStates_.clear();
}

RowStep SongWalk::RowBegun(uint8_t position, uint8_t row, const LoopState& before) {
  const size_t at = size_t(position) * 64u + (row & 63u);
  reached_.set(position);
  if (before.loopActive == 0) {
    if (played_.test(at)) return RowStep::Return;
    played_.set(at);
    return RowStep::New;
  }
  played_.set(at);
  // Inside a counting loop rows come again by design; the same row begun with the loop in the
  // same state proves that the song goes the same way for ever. Where it goes depends on
  // nothing else: the patterns are fixed and speed and delays only change how long it takes.
  const uint64_t state = uint64_t(at) << 48 | uint64_t(before.loopRow) << 32 |
                         uint64_t(before.loopRemaining) << 16 | 1u;
  if (!loopStates_.insert(state).second) return RowStep::LoopsForEver;
  return RowStep::New;
}

}  // namespace zirv::play::program
