/*
 * Keeps a record of each playing tick, so that a viewer can read the song's state without touching
 * the live replay and channel records. On a row's first tick the engine hands its cells to
 * KeepPatternCells, and at the end of the tick KeepTickSnapshot copies the position and the
 * channel requests. StartPlayer calls RestartTickSnapshot before it sets playing, so no tick of
 * the new song meets the old count or cells.
 */
#include "player/player_snapshot.h"

#include <algorithm>
#include <cstring>

#include "player/internal/tick_snapshot.h"
#include "player/replay_state.h"

namespace zirv::player {

PlayerSnapshot playerSnapshot;

namespace {

// Held to kMaxChannels, the size of the snapshot's channel array, so the copy loop stays inside it
// whatever the header says.
uint16_t Channels() { return std::min<uint16_t>(model.moduleHeader.channelCount, kMaxChannels); }

size_t PatternBytes(uint16_t channels) { return size_t(channels) * kPatternBytesPerChannel; }

}  // namespace

void KeepTickSnapshot(uint8_t pattern) {
  PlayerSnapshot& p = playerSnapshot;
  const ReplayState& r = replay;
  ++p.tick;
  p.playing = r.playing;
  p.orderPos = r.orderPos;
  p.patternRow = r.patternRow;
  p.tickInRow = r.tickInRow;
  p.pattern = pattern;
  p.songLength = model.moduleHeader.songLength;
  p.speed = r.speed;
  p.tempo = r.tempo;
  p.channelCount = Channels();
  for (uint16_t c = 0; c < p.channelCount; ++c) {
    const ChannelState& s = r.channelState[c];
    const TrackState& t = r.trackState[c];
    SnapshotChannel& out = p.channels[c];
    out.period = s.period;
    out.volume = s.volume;
    out.sample = s.sample;
    out.flags = s.flags;
    out.startOffset = s.startOffset;
    out.pan = s.pan;
    out.note = t.note;
    out.effect = t.effect;
    out.parameter = t.parameter;
  }
}

void KeepPatternCells(uint8_t pattern, const uint8_t* cells) {
  PlayerSnapshot& p = playerSnapshot;
  // A pattern's cells never change while it is loaded: one copy serves all its rows.
  if (p.cellsPattern == int16_t(pattern)) return;
  std::memcpy(p.cells.data(), cells, PatternBytes(Channels()));
  p.cellsPattern = int16_t(pattern);
}

void RestartTickSnapshot() {
  playerSnapshot.tick = 0;
  // No uint8_t pattern number equals -1, so the next song's first row copies its cells even if its
  // pattern has the same number as the last one kept.
  playerSnapshot.cellsPattern = -1;
}

void ReadPlayerSnapshot(PlayerSnapshot& out) {
  const PlayerSnapshot& p = playerSnapshot;
  // Everything but the cells, whose unused part may be left as it is.
  out.tick = p.tick;
  out.playing = replay.playing;  // now: a song stopped since its last tick is not playing
  out.orderPos = p.orderPos;
  out.patternRow = p.patternRow;
  out.tickInRow = p.tickInRow;
  out.pattern = p.pattern;
  out.songLength = p.songLength;
  out.speed = p.speed;
  out.tempo = p.tempo;
  out.channelCount = p.channelCount;
  out.channels = p.channels;
  out.cellsPattern = p.cellsPattern;
  // While no cells have been read, the caller's buffer is left as it was; cellsPattern tells it
  // so.
  if (p.cellsPattern >= 0) {
    std::memcpy(out.cells.data(), p.cells.data(), PatternBytes(p.channelCount));
  }
}

}  // namespace zirv::player
