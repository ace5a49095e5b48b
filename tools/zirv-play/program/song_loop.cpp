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
#include "tools/zirv-play/program/song_measure.h"
#include "tools/zirv-play/program/song_walk.h"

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

// The song walk fed from what the main loop sees of the engine between the card's ticks: a
// row has begun when the position or row changed, or when the same row started over (its tick
// count fell without a pattern delay going round). The mixer ticks several rows ahead in one
// go, so a very short row can pass unseen; the song's end is then seen at the row after it.
class SampledWalk {
 public:
  // A new pass begins: with `fromHere` at the engine's row as it stands (the tune's start,
  // before its first tick), else at the next row that begins (a move the next tick makes).
  void Forget(bool fromHere) {
    walk_.Restart();
    Remember();
    fresh_ = fromHere;
  }
  void Seed(const SongRows& rows) { walk_.Seed(rows); }
  // Starts the next pass at the row just begun (the one that came again).
  void NextPass() {
    walk_.Restart();
    walk_.RowBegun(position_, row_, loopBefore_);
  }
  // True when a row began since the last look; `step` says what it means.
  bool Moved(RowStep& step) {
    step = RowStep::New;
    const player::ReplayState& r = replay;
    if (!r.playing || r.speed == 0 || r.tickInRow == 0) return false;
    // After the first tick of a row that jumps or breaks (and after a move laid out by
    // MoveToPosition), the engine shows where it goes next while that row still plays.
    if (r.jumpPending && r.tickInRow != 1) return false;
    const bool newRow = r.orderPos != position_ || r.patternRow != row_;
    const bool again = r.tickInRow < tickInRow_ && r.patternDelay >= patternDelay_;
    const LoopState before = loop_;
    Remember();
    if (!fresh_ && !newRow && !again) return false;
    fresh_ = false;
    loopBefore_ = before;
    step = walk_.RowBegun(position_, row_, before);
    return true;
  }
  uint8_t position() const { return position_; }
  uint8_t row() const { return row_; }

 private:
  // The engine as this look found it; its loop state is the one the next row begins with.
  void Remember() {
    position_ = replay.orderPos;
    row_ = replay.patternRow;
    tickInRow_ = replay.tickInRow;
    patternDelay_ = replay.patternDelay;
    loop_ = LoopNow();
  }

  SongWalk walk_;
  uint8_t position_ = 0;
  uint8_t row_ = 0;
  uint8_t tickInRow_ = 0;
  uint16_t patternDelay_ = 0;
  LoopState loop_;
  LoopState loopBefore_;
  bool fresh_ = true;
};

void SpeedZeroNote() {
  char why[96];
  std::snprintf(why, sizeof why, "the song ends at position %u, row %u (speed 0)",
                unsigned(replay.orderPos), unsigned(replay.patternRow));
  loopOutcome.note = why;
}

}  // namespace

// What a key does to the playing song; true when it ends the loop.
bool Obey(KeyAsk ask, SampledWalk& walk) {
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
      walk.Forget(false);
      return false;
    }
    case KeyAsk::None:
      return false;
  }
  return false;
}

namespace {

// At the song's return: true when it has been played as often as asked.
bool LastPass(uint32_t& passes, SampledWalk& walk) {
  ++passes;
  if (loopRequest.loops != 0 && passes >= loopRequest.loops) return true;
  walk.NextPass();
  return false;
}

void LoopsForEverNote(const SampledWalk& walk) {
  char why[160];
  std::snprintf(why, sizeof why,
                "the song loops for ever (a pattern loop at position %u, row %u never ends); "
                "stopped after its first time round",
                unsigned(walk.position()), unsigned(walk.row()));
  loopOutcome.note = why;
}

// Plays until the song's end (true: heard out with the tail) or a key or failure (false).
bool PlayToTheEnd() {
  SampledWalk walk;
  walk.Seed(loopRequest.playedBefore);
  uint32_t rowSince = pc::BiosTickCount();
  const uint32_t started = rowSince;
  uint32_t passes = 0;
  for (;;) {
    WaitForRetrace();
    if (Obey(NextAsk(), walk)) return false;
    const uint32_t ticks = pc::BiosTickCount();
    RowStep step = RowStep::New;
    if (walk.Moved(step)) {
      rowSince = ticks;
      if (!loopRequest.stopAtLoop) continue;
      if (step == RowStep::Return && LastPass(passes, walk)) return true;
      if (step == RowStep::LoopsForEver) {
        LoopsForEverNote(walk);
        return true;
      }
      continue;
    }
    if (ticks < rowSince) rowSince = ticks;  // the BIOS count passed midnight
    if (replay.tickInRow == 0 && ticks - started > kNoTickLimit && ticks >= started) {
      loopOutcome.problem = "the card never interrupted, so the player never ticked";
      return false;
    }
    if (loopRequest.stopAtLoop && replay.speed == 0) {
      // Speed 0 freezes the song on this row for ever (the engine's rule); as a player
      // this is the song's end, heard out like the end at a return.
      SpeedZeroNote();
      return true;
    }
    if (loopRequest.stopAtLoop && ticks - rowSince > kStandStillLimit) {
      loopOutcome.note = "the song stood still for a minute; stopped";
      return false;
    }
  }
}

}  // namespace

void PlayWhileLoaded() {
  if (player::soundCard.deviceKind == player::DeviceNone) {
    loopOutcome.problem = "the player found no card in the BLASTER setting";
    return;
  }
  StartTuneAt(loopRequest.startPosition);
  if (!PlayToTheEnd()) return;
  SampledWalk walk;
  for (int i = 0; i < kTailFrames; ++i) {
    WaitForRetrace();
    if (Obey(NextAsk(), walk)) return;
  }
}

SongFacts measured;

void MeasureWhileLoaded() {
  measured = SongFacts{};
  measured.tunes = MeasureTunes();
  if (measured.tunes.empty()) return;
  const size_t index = std::min<size_t>(loopRequest.tune, measured.tunes.size() - 1);
  measured.playedBefore = measured.tunes[index].playedBefore;
  const Tune tune =
      MeasureTune(measured.tunes[index].firstPosition, loopRequest.loops, measured.playedBefore);
  measured.seconds = loopRequest.loops == 0 ? -1 : tune.seconds;
}

}  // namespace zirv::play::program
