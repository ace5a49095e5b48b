#include "tools/zirv-play/program/song_loop.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/pc.h"
#include "player/card_driver.h"
#include "player/module_model.h"
#include "player/player_control.h"
#include "player/replay_state.h"

namespace zirv::play::program {

LoopRequest loopRequest;
LoopOutcome loopOutcome;

namespace {

using player::replay;

constexpr uint16_t kVgaStatus = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;
// The BIOS keyboard buffer's head and tail words: keys wait while they differ.
constexpr uint32_t kKeyHead = 0x41A;
constexpr uint32_t kKeyTail = 0x41C;
constexpr char kEscape = 27;
// The mixer works up to two DMA blocks (92 ms) ahead of what is heard: once the song is back
// at a position it has played, seven more frames (100 ms) let its end be heard in full.
constexpr int kTailFrames = 7;
// BIOS ticks (18.2 a second) without any tick of the player: the card never interrupts.
constexpr uint32_t kNoTickLimit = 37;
// BIOS ticks without a new row: the song stands still (speed 0), and would never come back.
constexpr uint32_t kStandStillLimit = 1092;

void WaitForRetrace() {
  while (pc::In8(kVgaStatus) & kRetraceBit) {}
  while (!(pc::In8(kVgaStatus) & kRetraceBit)) {}
}

uint16_t BiosWord(uint32_t linear) {
  uint16_t value = 0;
  std::memcpy(&value, pc::MemoryLinear(linear), sizeof value);
  return value;
}

bool KeyWaiting() { return BiosWord(kKeyHead) != BiosWord(kKeyTail); }

// Escape ends the song (a stop signal arrives as Escape too); other keys are left unread.
bool StopAsked() {
  while (KeyWaiting()) {
    const char c = pc::ReadKey();
    if (c == 0) {
      pc::ReadKey();  // the scan code of an extended key
      continue;
    }
    if (c == kEscape) return true;
  }
  return false;
}

// Follows the song's order positions: it enters a position when it moves to another one, or
// when a jump or break takes it back into the one it is in; a pattern loop going round is not
// an entry.
class SongWalk {
 public:
  SongWalk() : position_(replay.orderPos), row_(replay.patternRow) { played_[position_] = true; }
  // True when the song moved since the last look; `back` tells whether it entered a position
  // it had played before.
  bool Moved(bool& back) {
    back = false;
    const uint8_t nowPosition = replay.orderPos;
    const uint8_t nowRow = replay.patternRow;
    if (nowPosition == position_ && nowRow == row_) return false;
    const bool entered = nowPosition != position_ || (nowRow < row_ && replay.loopActive == 0);
    if (entered) {
      back = played_[nowPosition];
      played_[nowPosition] = true;
    }
    position_ = nowPosition;
    row_ = nowRow;
    return true;
  }

 private:
  std::array<bool, 256> played_{};
  uint8_t position_;
  uint8_t row_;
};

void SpeedZeroNote() {
  char why[96];
  std::snprintf(why, sizeof why, "the song ends at position %u, row %u (speed 0)",
                unsigned(replay.orderPos), unsigned(replay.patternRow));
  loopOutcome.note = why;
}

}  // namespace

void PlayWhileLoaded() {
  if (player::soundCard.deviceKind == player::DeviceNone) {
    loopOutcome.problem = "the player found no card in the BLASTER setting";
    return;
  }
  player::StartPlayer();
  SongWalk walk;
  uint32_t rowSince = pc::BiosTickCount();
  const uint32_t started = rowSince;
  bool back = false;
  while (!back) {
    WaitForRetrace();
    if (StopAsked()) return;
    const uint32_t ticks = pc::BiosTickCount();
    if (walk.Moved(back)) {
      back = back && loopRequest.stopAtLoop;
      rowSince = ticks;
      continue;
    }
    if (ticks < rowSince) rowSince = ticks;  // the BIOS count passed midnight
    if (replay.tickInRow == 0 && ticks - started > kNoTickLimit && ticks >= started) {
      loopOutcome.problem = "the card never interrupted, so the player never ticked";
      return;
    }
    if (loopRequest.stopAtLoop && replay.speed == 0) {
      // Speed 0 freezes the song on this row for ever (the engine's rule); as a player
      // this is the song's end, heard out like the end at a return.
      SpeedZeroNote();
      break;
    }
    if (loopRequest.stopAtLoop && ticks - rowSince > kStandStillLimit) {
      loopOutcome.note = "the song stood still for a minute; stopped";
      return;
    }
  }
  for (int i = 0; i < kTailFrames && !StopAsked(); ++i) WaitForRetrace();
}

}  // namespace zirv::play::program
