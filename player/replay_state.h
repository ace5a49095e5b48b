// The replay engine's state: the per-channel records it shares with the card drivers, its own
// per-channel records and the song position. Written by the tick (in the card's interrupt
// service) and by player control while the tick is idle.
#pragma once

#include <array>
#include <cstdint>

namespace zirv::player {

// ChannelState.flags: requests for the driver. The engine only sets bits; the driver clears
// the byte after acting on it.
constexpr uint8_t VolumeChanged = 1;
constexpr uint8_t PanChanged = 2;
constexpr uint8_t OffsetJump = 4;
constexpr uint8_t NoteStart = 16;
constexpr uint8_t NoteStop = 32;

struct ChannelState {
  uint32_t period = 0;
  uint16_t startOffset = 0;
  uint8_t flags = 0;
  uint8_t sample = 0;
  uint16_t volume = 0;
  uint16_t gusVolumeNow = 0;     // the Gravis UltraSound playback's own
  uint16_t gusVolumeTarget = 0;  // the Gravis UltraSound playback's own
  uint8_t pan = 0;
};

struct TrackState {
  uint16_t volume = 0;
  uint16_t note = 0;
  uint16_t baseNote = 0;
  uint16_t period = 0;
  uint16_t targetPeriod = 0;
  uint8_t sample = 0;
  uint8_t pan = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
  uint16_t portaSpeed = 0;
  uint8_t vibratoParam = 0;
  uint8_t portaDownMemory = 0;
  uint8_t portaUpMemory = 0;
  int8_t volumeDelta = 0;
  uint8_t volumeSlideMemory = 0;
  uint8_t tremoloMemory = 0;
  uint8_t vibratoWave = 0;
  uint8_t vibratoPos = 0;
  uint8_t retrigCount = 0;
  uint8_t arpX = 0;
  uint8_t arpY = 0;
  uint8_t arpStep = 0;
  uint8_t tickDelay = 0;
  uint8_t noteEffectDone = 0;
  // Tremolo runs on the vibrato waveforms with a wave and position of its own.
  uint8_t tremoloWave = 0;
  uint8_t tremoloPos = 0;
};

struct ReplayState {
  std::array<ChannelState, 32> channelState{};
  std::array<TrackState, 32> trackState{};
  uint8_t orderPos = 0;
  uint8_t patternRow = 0;
  uint8_t tickInRow = 0;
  uint16_t speed = 0;
  uint16_t tempo = 0;
  uint8_t nextOrderPos = 0;
  uint8_t nextPatternRow = 0;
  uint8_t jumpPending = 0;
  uint16_t patternDelay = 0;
  uint16_t loopRow = 0;
  uint16_t loopActive = 0;
  uint16_t loopRemaining = 0;
  uint8_t playing = 0;
  uint8_t masterVolume = 64;
};

extern ReplayState replay;

// Period of each semitone 16 times the top octave (semitones 12..15 repeat 1712).
extern const std::array<uint16_t, 16> octavePeriods;

}  // namespace zirv::player
