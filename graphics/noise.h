// The grain laid over most scenes: low random colour numbers filled into or added onto the
// image, four pixels from every step of a multiplicative generator.
#pragma once

#include <cstdint>

#include "graphics/screen_buffer.h"

namespace zirv::graphics {

constexpr uint32_t kNoiseMultiplier = 0x86058605u;

// The generator's low half persists from call to call in noiseSeed; the high half is only
// carried along in noiseHigh (any value would serve there).
struct NoiseState {
  uint16_t noiseSeed = 0;
  uint16_t noiseHigh = 0;
};
extern NoiseState noiseState;

// Image bytes := generator output AND the mask in both halves of each 32-bit word.
void FillNoise(BufferHandle buffer, uint16_t mask);
// Image bytes += the same output, each pixel on its own.
void AddNoise(BufferHandle buffer, uint16_t mask);

// The generator runs in the widest vector form this processor has; true asks for the
// narrower form everywhere, so that the two can be compared. Both give the same bytes.
void UseNarrowNoise(bool narrow);

}  // namespace zirv::graphics
