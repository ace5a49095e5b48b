// Where a song ends, as a listener hears it: at the first row (order position and row) that is
// played a second time. A row begun while a pattern loop (E6x) still counts down is the loop
// going round, not a return. A song whose loops never finish would never return; it is found
// as soon as that is certain: a row begins again with the loop in the same state, after which
// everything that follows has been heard before.
#pragma once

#include <bitset>
#include <cstdint>
#include <unordered_set>

namespace zirv::play::program {

// One bit per row of the song: order position * 64 + row.
using SongRows = std::bitset<256u * 64u>;

// What the walk must know of the patterns, which the host reads from the module's bytes: the
// rows whose position jump leads out of the song (past its last position). The engine plays
// on after such a row; a listener's player ends the song there.
struct SongRules {
  SongRows leavesSong;
};
extern SongRules songRules;

// The replay engine's pattern loop as a row begins (before that row's effects).
struct LoopState {
  uint16_t loopRow = 0;
  uint16_t loopActive = 0;
  uint16_t loopRemaining = 0;
};

// The engine's loop state now.
LoopState LoopNow();

// What the song did at the row just begun.
enum class RowStep : uint8_t {
  New,          // a row not played before in this pass (or a loop going round)
  Return,       // a row played before, or the row after a jump out of the song: its end
  LoopsForEver  // a loop that will go round for ever
};

class SongWalk {
 public:
  // Forgets what was played: the next row begins a new pass.
  void Restart();
  // A tune begins where the last one ended: what it played stays played.
  void BeginTune() {
    loopStates_.clear();
    leaving_ = false;
  }
  // Counts `rows` as played already (those of the tunes before this one).
  void Seed(const SongRows& rows) { played_ |= rows; }
  const SongRows& played() const { return played_; }
  // A row has begun at `position`, `row`, with the loop as it stood before it.
  RowStep RowBegun(uint8_t position, uint8_t row, const LoopState& before);
  // Whether a row of `position` has been played since the walk was made (across restarts),
  // for finding the tunes that no earlier one reaches.
  bool Reached(uint8_t position) const { return reached_[position]; }

 private:
  SongRows played_;
  std::bitset<256> reached_;
  std::unordered_set<uint64_t> loopStates_;
  bool leaving_ = false;  // the row before jumped out of the song
};

}  // namespace zirv::play::program
