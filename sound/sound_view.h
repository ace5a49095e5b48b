// What the sound drivers hold that a picture of the card needs besides the card's own registers,
// for whatever shows it (the window's inspector): where the wavetable card's samples lie in its
// memory; the mixer's rate, its DMA buffer and which half it filled last; and how loud each
// channel came out of the mix. Read only: nothing of the program looks at the copy.
#pragma once

#include <array>
#include <cstdint>

namespace zirv::sound {

struct SoundView {
  uint16_t family = 0xFFFF;  // player::FamilyGus, FamilyMixer, or FamilyUndefined
  // The wavetable card: sample s (1..31) at dramStart[s], dramBytes[s] long, when inDram[s].
  std::array<uint32_t, 32> dramStart{};
  std::array<uint32_t, 32> dramBytes{};
  std::array<uint8_t, 32> inDram{};
  // The mixer: its output rate, the DMA buffer (two halves of halfLength samples of
  // sampleBytes each, from the linear address bufferAddress), and the half it filled last,
  // which the card plays next.
  uint16_t mixRate = 0;
  uint16_t halfLength = 0;
  uint8_t sampleBytes = 0;
  uint32_t bufferAddress = 0;
  uint8_t filledHalf = 0;
  // The largest output of each channel in the half mixed last, in the units where the card's
  // output reaches full scale at peakFullScale.
  std::array<uint16_t, 32> channelPeak{};
  uint16_t peakFullScale = 1;
};

void ReadSoundView(SoundView& out);

}  // namespace zirv::sound
