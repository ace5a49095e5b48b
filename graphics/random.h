// The program's one pseudo-random source. Its state starts at 0 and is never reseeded, so
// every run draws the same numbers in the same order; where a random point or name lands
// depends only on the order of the calls across the program.
#pragma once

#include <cstdint>

namespace zirv::graphics {

struct RandomState {
  uint32_t state = 0;
};
extern RandomState randomState;

// A number 0..n-1 (0 for n = 0).
uint16_t RandomBelow(uint16_t n);

}  // namespace zirv::graphics
