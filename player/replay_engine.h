// The replay engine: one call per tick from the card's interrupt service turns the loaded
// module into requests in the ChannelState records and moves the song position on.
#pragma once

#include <array>
#include <cstdint>

namespace zirv::player {

void PlayerTick();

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

}  // namespace zirv::player
