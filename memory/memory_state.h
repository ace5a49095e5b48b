// The program-wide variables of the memory wrappers: where the extended-memory driver is and
// what the last call to each driver answered.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace zirv::memory {

struct MemoryState {
  pc::FarPtr xmsEntry{};  // the extended-memory driver's far entry, once XmsPresent found it
  bool xmsFound = false;
  // The status of the last call through the entry: 1 = success; and the driver's error code.
  uint16_t xmsStatus = 0;
  uint8_t xmsError = 0;
  uint8_t emsStatus = 0;  // AH as the expanded-memory driver gave it back: 0 = success
};
extern MemoryState memoryState;

// Back to the values at program start, so that one process can run the program again.
void ResetMemoryState();

}  // namespace zirv::memory
