// The steps of the replay engine's tick, and the numbers its effects work with.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace zirv::player {

// The period of a note code for a sample's middle-C rate, within 5..32000.
uint16_t PeriodOf(uint16_t note, uint32_t middleCRate);

// Steps of a tick; each walks the channels in order. `cells` is the current pattern as the
// pattern store gives it.
void ProcessRowNotes(const uint8_t* cells);
void ProcessRowEffects(const uint8_t* cells);
void ProcessTickEffects();

// Vibrato (and tremolo) waveforms: sine, ramp, square.
extern const std::array<std::array<int8_t, 64>, 3> vibratoWaves;

constexpr uint16_t kMinPeriod = 5;
constexpr uint16_t kMaxPeriod = 32000;

// tickPeriod for a tempo as the tempo effect sets it: 25000 / tempo rounded to the nearest.
inline uint16_t RoundedTickPeriod(uint16_t tempo) {
  return uint16_t(pc::Divide(uint32_t(tempo) / 2u + 25000u, tempo));
}

}  // namespace zirv::player
