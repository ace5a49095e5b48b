// The software mixer of the Sound Blaster path: every channel's sample stepped at its
// period's rate, scaled through the volume table and summed into a biased 16-bit buffer that
// becomes one half of the DMA buffer. Between its pieces the mixer runs the replay engine's
// ticks, so on this path the card's interrupt is the player's clock.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"
#include "player/module_model.h"

namespace zirv::sound {

constexpr uint16_t kVolumeLevels = 32;
constexpr uint32_t kVolumeTableBytes = kVolumeLevels * 256u * 2u;  // 16,384
constexpr uint16_t kClipEntries = 1024;
constexpr uint16_t kClipBlockBytes = kClipEntries + 16;
constexpr uint16_t kMixSilence = 0x8000;
constexpr uint16_t kOutputVolume = 64;
// 8,363 x 1,712 x 65,536: a period of 1712 plays 8,363 sample bytes a second.
constexpr uint64_t kStepDividend = 938308796416ull;

struct MixerState {
  uint16_t emsFrame = 0;
  uint16_t emsHandle = 0;
  bool emsHandleHeld = false;
  std::array<uint32_t, 32> channelPosition{};  // 16.16: byte offset in the window, fraction
  pc::FarPtr mixerBlock{};
  uint16_t mixerBlockBytes = 0;  // 0 while not held
  pc::FarPtr clipBlock{};
  bool clipBlockHeld = false;
  // Host views into the blocks above.
  int16_t* volumeTable = nullptr;  // [level - 1][byte]
  uint16_t* mixBuffer = nullptr;   // halfLength words and one spare word
  uint8_t* clipTable = nullptr;
  uint16_t outputVolume = kOutputVolume;
  uint16_t segmentStart = 0;
  uint16_t segmentEnd = 0;
};

extern MixerState mixerState;

// How loud each channel came out of the mix, for the sound view: the largest of its
// contributions to the mix buffer in the half being mixed, and in the half mixed before it,
// looked at every kMeterStride-th sample. Measured on the buffer around each channel's pair
// loops, so those stay as they are.
constexpr uint32_t kMeterWords = 2048;
constexpr uint32_t kMeterStride = 8;
struct MixerMeter {
  std::array<uint16_t, 32> mixing{};
  std::array<uint16_t, 32> lastHalf{};
  // The piece's words looked at, before the channel's mix.
  std::array<uint16_t, kMeterWords / kMeterStride> before{};
};

extern MixerMeter mixerMeter;

void SbInitMemory();
void SbFreeMemory();
void MixHalf();
void MixSegment();
// The pair loops of one channel over segmentStart..segmentEnd. `position` is the channel's
// working position, `step` its 16.16 advance per output sample, `level` 0..32+ its volume
// row (outside 1..32 nothing is added but the position moves on), `window` the 64 KB EMS
// page frame with the sample at offset 0.
void MixLoopedChannel(uint32_t& position, uint32_t step, uint32_t level,
                      const player::SampleRecord& sample, const uint8_t* window);
void MixOneShotChannel(uint32_t& position, uint32_t step, uint32_t level,
                       const player::SampleRecord& sample, const uint8_t* window);
void ConvertTo8Bit();
void CopyTo16Bit();
// The 8-bit conversion itself: each of `count` mix words looked up in the clip table by its
// top 10 bits, in the fastest form the host's vector level allows.
void ClipTo8Bit(const uint16_t* mix, const uint8_t* clipTable, uint8_t* out, uint32_t count);

// The 16.16 advance per output sample of a period at an output rate; 0 when the product of
// the two is 0 (a period of 0: the channel stays silent).
uint32_t MixStep(uint16_t mixRate, uint32_t period);
void FillVolumeTable(int16_t* table);
void FillClipTable(uint8_t* table);

}  // namespace zirv::sound
