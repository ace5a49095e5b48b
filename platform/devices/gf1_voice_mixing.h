// The wavetable card's innermost loop: a voice playing 8-bit data forward at a steady volume,
// each frame interpolated between two neighbouring bytes, scaled by the voice's gain and
// split to the two sides. Most of the card's time goes here, so it has a vector form.
#pragma once

#include <cstdint>

namespace zirv::platform {

// The chip weighs the two bytes around an 8-bit voice's position (in 1/512 bytes) by the
// position's 9-bit fraction; the bytes count as the high halves of 16-bit samples.
inline int32_t InterpolateBytes(const uint8_t* dram, uint32_t mask, uint32_t position) {
  const uint32_t address = (position >> 9) & mask;
  const int32_t s0 = int32_t(int8_t(dram[address])) * 256;
  const int32_t s1 = int32_t(int8_t(dram[(address + 1) & mask])) * 256;
  return s0 + (((s1 - s0) * int32_t(position & 0x1FF)) >> 9);
}

// A sample scaled by a level's gain (a 16-bit fraction) and then by each side's share (a
// 23-bit fraction), rounding down at each step.
struct Sides {
  int32_t left, right;
};
inline Sides ScaleToSides(int32_t sample, int32_t gain, int32_t panLeft, int32_t panRight) {
  const int64_t s = (int64_t(sample) * gain) >> 16;
  return Sides{int32_t((s * panLeft) >> 23), int32_t((s * panRight) >> 23)};
}

struct SteadyRun {
  const uint8_t* dram;  // the card's memory
  uint32_t dramBytes;   // its size, a power of two
  uint32_t position;    // in 1/512 bytes
  uint32_t increment;   // per frame, in 1/512 bytes
  int32_t gain;         // 0 .. 2^24
  int32_t panLeft;      // 0 .. 32767
  int32_t panRight;
};

// Adds `frames` frames of the voice to left and right; returns the position after them. The
// run must stay below the position where the voice reaches its end (no wrap, no loop).
uint32_t MixSteadyRun(const SteadyRun& run, int32_t* left, int32_t* right, uint32_t frames);

// The same one frame at a time: the definition the vector form must match.
uint32_t MixSteadyRunByFrame(const SteadyRun& run, int32_t* left, int32_t* right, uint32_t frames);

}  // namespace zirv::platform
