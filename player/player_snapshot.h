// What the replay engine did at its last tick, kept as a record that whatever shows the song
// (the window's inspector) may copy: the song position, each channel's requests and running
// effect, and the cells of the pattern being played. Every tick fills it, and nothing of the
// program ever reads it, so keeping it changes nothing the program does.
#pragma once

#include <array>
#include <cstdint>

#include "player/module_model.h"

namespace zirv::player {

struct SnapshotChannel {
  // The requests of the tick, as the driver is about to take them.
  uint32_t period = 0;
  uint16_t volume = 0;
  uint8_t sample = 0;
  uint8_t flags = 0;  // ChannelState.flags: NoteStart, VolumeChanged, ...
  uint16_t startOffset = 0;
  uint8_t pan = 0;
  // The channel's own: its note (octave << 4 | semitone), and the effect of its row that is
  // still running (NoEffect: none) with its parameter.
  uint16_t note = 0;
  uint8_t effect = NoEffect;
  uint8_t parameter = 0;
};

struct PlayerSnapshot {
  uint64_t tick = 0;  // ticks since the song started (the first is 1); 0 before it
  uint8_t playing = 0;
  uint8_t orderPos = 0;
  uint8_t patternRow = 0;
  uint8_t tickInRow = 0;
  uint8_t pattern = 0;  // the pattern at orderPos
  uint8_t songLength = 0;
  uint16_t speed = 0;
  uint16_t tempo = 0;
  uint16_t channelCount = 0;
  std::array<SnapshotChannel, kMaxChannels> channels{};
  // The cells of pattern `cellsPattern` (-1: none read yet), channelCount cells of kCellBytes
  // a row, as the tick read them from the pattern store.
  int16_t cellsPattern = -1;
  std::array<uint8_t, kMaxPatternBytes> cells{};
};

// Copies the record as the last tick left it: the cells only as far as channelCount uses them.
void ReadPlayerSnapshot(PlayerSnapshot& out);

}  // namespace zirv::player
