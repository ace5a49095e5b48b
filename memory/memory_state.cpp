/*
 * Defines the driver wrappers' shared state and its reset.
 */
#include "memory/memory_state.h"

namespace zirv::memory {

MemoryState memoryState;

// Clears xmsFound too, so XmsPresent must run again.
void ResetMemoryState() { memoryState = MemoryState{}; }

}  // namespace zirv::memory
