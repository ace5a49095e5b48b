// Playback on the card's hardware voices: channel c of the module is voice c. At every tick the
// engine's ChannelState requests become voice register writes (GusUpdateVoices); a hardware ramp
// carries each volume change and the exact value is written once the ramp has ended
// (GusFinishRamps). A 625 Hz interrupt, from the card's timer 1 or from the PC timer when the
// card has no IRQ, counts the tick period down and runs the engine.
#pragma once

#include <array>
#include <cstdint>

namespace zirv::sound {

// (The card's output rate for n active voices) div 100, times 16; 14 voices for fewer.
extern const std::array<uint16_t, 33> voiceRateTable;
// Volume register values for channel volumes 0..64 (before scaling and offset).
extern const std::array<uint16_t, 65> gusVolumeTable;
constexpr uint16_t gusVolumeScale = 15;
constexpr uint16_t kGusVolumeBase = 20000;
// The volume a started note's ramp begins at, and the ramp rate of every volume change.
constexpr uint16_t kGusNoteStartVolume = 0x4E00;
constexpr uint8_t kGusVolumeRampRate = 0x1F;
// The PC timer's divisor for the 625 Hz clock: 1,193,182 / 1909 = 625.03 Hz.
constexpr uint16_t kGusPitDivisor = 1909;

struct GusPlaybackState {
  // 1909 while playback runs (the step of the BIOS chain); 0xFFFF after GusStop.
  uint16_t pitDivisor = 0xFFFF;
  // The PC timer is the playback's clock: from GusStart with cardIrq 0 until GusStop.
  uint8_t pitClockRunning = 0;
  // The last frequency written to each voice, kept for a note whose period gives none.
  std::array<uint16_t, 32> voiceFrequency{};
};

extern GusPlaybackState gusPlayback;

// 586,580,935 div ((voiceRate div 4) x period), low 16 bits.
uint16_t GusFrequencyFor(uint32_t period);
// The volume register value wanted for a channel volume (above 64 as 64).
uint16_t GusVolumeTargetFor(uint16_t volume);
void GusUpdateVoices();
void GusFinishRamps();
// What both handlers do at every interrupt.
void GusTickWork();
void GusTimerInterrupt();
void GusPitInterrupt();
void GusStart();
void GusStop();
}  // namespace zirv::sound
