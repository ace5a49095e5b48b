// The noise generator's state and its choice of loop form.
#pragma once

#include <cstdint>

namespace zirv::graphics {

constexpr uint32_t kNoiseMultiplier = 0x86058605u;

// The generator's low half persists from call to call in noiseSeed; the high half is only
// carried along in noiseHigh (any value would serve there).
struct NoiseState {
  uint16_t noiseSeed = 0;
  uint16_t noiseHigh = 0;
};
extern NoiseState noiseState;

// The generator runs in the widest vector form this processor has; true asks for the
// narrower form everywhere, so that the two can be compared. Both give the same bytes.
void UseNarrowNoise(bool narrow);

}  // namespace zirv::graphics
