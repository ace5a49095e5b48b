#include "graphics/random.h"

namespace zirv::graphics {

RandomState randomState;

uint16_t RandomBelow(uint16_t n) {
  // A linear congruential step, then the bound scales the state: the top bits of the state
  // pick the number, which keeps even small bounds well spread.
  randomState.state = randomState.state * 134775813u + 1u;
  return uint16_t((uint64_t(randomState.state) * n) >> 32);
}

}  // namespace zirv::graphics
