#include "tools/zirv-play/program/song_measure.h"

#include <algorithm>

#include "platform/pc.h"
#include "player/module_model.h"
#include "player/player_control.h"
#include "player/replay_engine.h"
#include "player/replay_state.h"
#include "tools/zirv-play/program/song_walk.h"

namespace zirv::play::program {

namespace {

using player::replay;

// A song that never comes back is measured no further than this (twelve hours of 50 Hz ticks).
constexpr uint32_t kMostMeasuredTicks = 12u * 3600u * 50u;

// One tick of the engine as a driver gives it; true when it began a row. A row begins on a
// first tick unless a pattern delay (EEx) holds the row that was playing.
bool TickBeganRow() {
  const uint16_t delayBefore = replay.patternDelay;
  player::PlayerTick();
  for (player::ChannelState& s : replay.channelState) s.flags = 0;
  return replay.speed > 0 && replay.tickInRow == 1 && delayBefore == 0;
}

// Walks the tune from where the engine stands; leaves the walk's positions in `walk`.
Tune Walk(uint8_t position, uint32_t passes, SongWalk& walk) {
  Tune tune;
  tune.firstPosition = position;
  tune.end = SongEnd::TooLong;
  uint32_t pass = 1;
  walk.BeginTune();
  for (uint32_t tick = 0; tick < kMostMeasuredTicks; ++tick) {
    const LoopState before = LoopNow();
    const bool row = TickBeganRow();
    if (row) {
      const RowStep step = walk.RowBegun(replay.orderPos, replay.patternRow, before);
      if (step != RowStep::New) {
        tune.endPosition = replay.orderPos;
        tune.endRow = replay.patternRow;
      }
      if (step == RowStep::LoopsForEver) {
        tune.end = SongEnd::LoopsForEver;
        return tune;
      }
      if (step == RowStep::Return) {
        if (pass >= passes) {
          tune.end = SongEnd::Return;
          return tune;
        }
        ++pass;
        walk.Restart();
        walk.RowBegun(replay.orderPos, replay.patternRow, before);
      }
    }
    if (replay.speed == 0) {
      tune.end = SongEnd::SpeedZero;
      tune.endPosition = replay.orderPos;
      tune.endRow = replay.patternRow;
      return tune;
    }
    // A tick lasts 2.5 / tempo seconds (50 a second at 125).
    if (replay.tempo > 0) tune.seconds += 2.5 / double(replay.tempo);
  }
  return tune;
}

}  // namespace

void StartTuneAt(uint8_t position) {
  if (position == 0) {
    player::StartPlayer();
    return;
  }
  // A tick between the start and the move would be heard at position 0.
  const uint16_t flags = pc::SaveFlags();
  pc::DisableInterrupts();
  player::StartPlayer();
  player::MoveToPosition(position);
  pc::RestoreFlags(flags);
}

Tune MeasureTune(uint8_t position, uint32_t passes, const SongRows& playedBefore) {
  SongWalk walk;
  walk.Seed(playedBefore);
  StartTuneAt(position);
  Tune tune = Walk(position, passes == 0 ? 1 : passes, walk);
  player::StopPlayer();
  return tune;
}

std::vector<Tune> MeasureTunes() {
  std::vector<Tune> tunes;
  SongWalk walk;
  // A song of no positions plays its first one, as the engine does.
  const uint16_t length = std::max<uint16_t>(player::model.moduleHeader.songLength, 1);
  for (uint16_t position = 0; position < length; ++position) {
    if (walk.Reached(uint8_t(position))) continue;
    // The peers' rule: each tune also ends where it comes to a row an earlier one played.
    const SongRows before = walk.played();
    StartTuneAt(uint8_t(position));
    tunes.push_back(Walk(uint8_t(position), 1, walk));
    tunes.back().playedBefore = before;
    player::StopPlayer();
  }
  return tunes;
}

}  // namespace zirv::play::program
