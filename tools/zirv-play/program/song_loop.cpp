#include "tools/zirv-play/program/song_loop.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/pc.h"
#include "player/card_driver.h"
#include "player/module_model.h"
#include "player/player_control.h"
#include "player/replay_engine.h"
#include "player/replay_state.h"

namespace zirv::play::program {

LoopRequest loopRequest;
LoopOutcome loopOutcome;
double songSeconds = 0;

namespace {

using player::replay;

constexpr uint16_t kVgaStatus = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;
// The BIOS keyboard buffer's head and tail words: keys wait while they differ.
constexpr uint32_t kKeyHead = 0x41A;
constexpr uint32_t kKeyTail = 0x41C;
constexpr char kEscape = 27;
constexpr uint8_t kLeftScan = 0x4B;
constexpr uint8_t kRightScan = 0x4D;
// The mixer works up to two DMA blocks (92 ms) ahead of what is heard: once the song is back
// at a position it has played, seven more frames (100 ms) let its end be heard in full.
constexpr int kTailFrames = 7;
// BIOS ticks (18.2 a second) without any tick of the player: the card never interrupts.
constexpr uint32_t kNoTickLimit = 37;
// BIOS ticks without a new row: the song stands still (speed 0), and would never come back.
constexpr uint32_t kStandStillLimit = 1092;

void WaitForRetrace() {
  while (pc::In8(kVgaStatus) & kRetraceBit) {
  }
  while (!(pc::In8(kVgaStatus) & kRetraceBit)) {
  }
}

uint16_t BiosWord(uint32_t linear) {
  uint16_t value = 0;
  std::memcpy(&value, pc::MemoryLinear(linear), sizeof value);
  return value;
}

bool KeyWaiting() { return BiosWord(kKeyHead) != BiosWord(kKeyTail); }

// A key that asks for something: an end, or a move of the order position.
enum class KeyAsk : uint8_t { None, Quit, Next, Previous, Back, Forward };

KeyAsk AskOf(char c, uint8_t scan) {
  if (c == 0)
    return scan == kLeftScan ? KeyAsk::Back : scan == kRightScan ? KeyAsk::Forward : KeyAsk::None;
  switch (c) {
    case kEscape:
    case 'q':
    case 'Q':
      return KeyAsk::Quit;
    case 'n':
    case 'N':
      return KeyAsk::Next;
    case 'p':
    case 'P':
      return KeyAsk::Previous;
    default:
      return KeyAsk::None;
  }
}

KeyAsk NextAsk() {
  while (KeyWaiting()) {
    const char c = pc::ReadKey();
    const uint8_t scan = c == 0 ? uint8_t(pc::ReadKey()) : 0;
    if (KeyAsk ask = AskOf(c, scan); ask != KeyAsk::None) return ask;
  }
  return KeyAsk::None;
}

// Follows the song's order positions: it enters a position when it moves to another one, or
// when a jump or break takes it back into the one it is in; a pattern loop going round is not
// an entry.
class SongWalk {
 public:
  SongWalk() { Restart(replay.orderPos); }
  // Forgets what was played: the song starts anew at `position`, row 0.
  void Restart(uint8_t position) {
    played_ = {};
    position_ = position;
    row_ = 0;
    played_[position_] = true;
  }
  // Forgets what was played, before a move the next tick makes: the position it lands on is
  // entered afresh.
  void Forget() {
    played_ = {};
    position_ = replay.orderPos;
    row_ = replay.patternRow;
  }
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
  uint8_t position_ = 0;
  uint8_t row_ = 0;
};

void SpeedZeroNote() {
  char why[96];
  std::snprintf(why, sizeof why, "the song ends at position %u, row %u (speed 0)",
                unsigned(replay.orderPos), unsigned(replay.patternRow));
  loopOutcome.note = why;
}

}  // namespace

// What a key does to the playing song; true when it ends the loop.
bool Obey(KeyAsk ask, SongWalk& walk) {
  switch (ask) {
    case KeyAsk::Quit:
      loopOutcome.end = LoopEnd::Quit;
      return true;
    case KeyAsk::Next:
      loopOutcome.end = LoopEnd::Next;
      return true;
    case KeyAsk::Previous:
      loopOutcome.end = LoopEnd::Previous;
      return true;
    case KeyAsk::Back:
    case KeyAsk::Forward: {
      const int step = ask == KeyAsk::Back ? -1 : 1;
      const int target = std::max(0, int(replay.orderPos) + step);
      player::MoveToPosition(uint8_t(std::min(target, 255)));
      walk.Forget();
      return false;
    }
    case KeyAsk::None:
      return false;
  }
  return false;
}

// At the song's return: true when it has been played as often as asked.
bool LastPass(uint32_t& passes, SongWalk& walk) {
  ++passes;
  if (loopRequest.loops != 0 && passes >= loopRequest.loops) return true;
  walk.Restart(replay.orderPos);
  return false;
}

void PlayWhileLoaded() {
  if (player::soundCard.deviceKind == player::DeviceNone) {
    loopOutcome.problem = "the player found no card in the BLASTER setting";
    return;
  }
  player::StartPlayer();
  SongWalk walk;
  uint32_t rowSince = pc::BiosTickCount();
  const uint32_t started = rowSince;
  uint32_t passes = 0;
  bool back = false;
  while (!back) {
    WaitForRetrace();
    if (Obey(NextAsk(), walk)) return;
    const uint32_t ticks = pc::BiosTickCount();
    if (walk.Moved(back)) {
      back = back && loopRequest.stopAtLoop && LastPass(passes, walk);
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
  for (int i = 0; i < kTailFrames; ++i) {
    WaitForRetrace();
    if (Obey(NextAsk(), walk)) return;
  }
}

namespace {
// A song that never comes back is measured no further than this (twelve hours of 50 Hz ticks).
constexpr uint32_t kMostMeasuredTicks = 12u * 3600u * 50u;
}  // namespace

void MeasureWhileLoaded() {
  player::StartPlayer();
  SongWalk walk;
  uint32_t passes = 0;
  const uint32_t wanted = loopRequest.loops == 0 ? 1 : loopRequest.loops;
  songSeconds = 0;
  for (uint32_t tick = 0; tick < kMostMeasuredTicks && replay.speed > 0; ++tick) {
    player::PlayerTick();
    for (player::ChannelState& s : replay.channelState) s.flags = 0;
    bool back = false;
    if (walk.Moved(back) && back) {
      if (++passes >= wanted) return;
      walk.Restart(replay.orderPos);
    }
    // A tick lasts 2.5 / tempo seconds (50 a second at 125).
    if (replay.tempo > 0) songSeconds += 2.5 / double(replay.tempo);
  }
}

}  // namespace zirv::play::program
