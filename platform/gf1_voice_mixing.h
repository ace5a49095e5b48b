// The wavetable card's innermost loop: a voice playing 8-bit data forward at a steady volume,
// each frame interpolated between two neighbouring bytes, scaled by the voice's gain and
// split to the two sides. Most of the card's time goes here, so it has a vector form.
#pragma once

#include <cstdint>

namespace zirv::platform {

struct SteadyRun {
  const uint8_t* dram;    // the card's memory
  uint32_t dramBytes;     // its size, a power of two
  uint32_t position;      // in 1/512 bytes
  uint32_t increment;     // per frame, in 1/512 bytes
  int32_t gain;           // 0 .. 2^24
  int32_t panLeft;        // 0 .. 32767
  int32_t panRight;
};

// Adds `frames` frames of the voice to left and right; returns the position after them. The
// run must stay below the position where the voice reaches its end (no wrap, no loop).
uint32_t MixSteadyRun(const SteadyRun& run, int32_t* left, int32_t* right, uint32_t frames);

// The same one frame at a time: the definition the vector form must match.
uint32_t MixSteadyRunByFrame(const SteadyRun& run, int32_t* left, int32_t* right,
                             uint32_t frames);

}  // namespace zirv::platform
