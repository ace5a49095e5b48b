// Thin access to the extended-memory driver: each call is one driver call, leaves the
// driver's status in xmsStatus and xmsError and gives back the one value its callers use.
#pragma once

#include <cstdint>

#include "memory/memory_state.h"

namespace zirv::memory {

// The driver's extended memory move structure. Handle 0 means conventional memory; its
// offset then holds a real-mode address, offset in the low 16 bits and segment in the high.
struct XmsMoveRequest {
  uint32_t length = 0;  // even
  uint16_t sourceHandle = 0;
  uint32_t sourceOffset = 0;
  uint16_t destinationHandle = 0;
  uint32_t destinationOffset = 0;
};

// Asks the multiplex interrupt for the driver and remembers its entry.
bool XmsPresent();
// Total free extended memory in KB (not the largest block).
uint16_t XmsQueryFree();
// A block of `kb` KB; its handle, valid when xmsStatus is 1.
uint16_t XmsAllocate(uint16_t kb);
void XmsFree(uint16_t handle);
// Copies as the request says; the bytes have arrived when it returns.
void XmsMove(const XmsMoveRequest& request);

}  // namespace zirv::memory
