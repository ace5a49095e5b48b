// Thin access to the expanded-memory driver: each call is one interrupt 67h with the
// function in AH, keeps the AH the driver gives back in emsStatus (0 = success) and returns
// the one value its callers use.
#pragma once

#include <cstdint>

#include "memory/memory_state.h"

namespace zirv::memory {

// The driver is there when the 8 bytes at offset 10 of the interrupt 67h vector's segment
// are "EMMXXXX0", exactly. Leaves emsStatus alone.
bool EmsPresent();
// The page frame's segment: four 16 KB physical pages 0..3.
uint16_t EmsPageFrame();
// A handle with `pages` logical pages.
uint16_t EmsAllocate(uint16_t pages);
// Grows or shrinks the handle to `pages`; gives the pages it holds now.
uint16_t EmsReallocate(uint16_t handle, uint16_t pages);
// Shows logical page `logical` of the handle in physical page 0..3 (logical FFFFh unmaps).
void EmsMapPage(uint16_t handle, uint16_t logical, uint8_t physical);
void EmsFree(uint16_t handle);
// Keeps the frame's mapping in the driver's save area for the handle, and brings it back.
void EmsSaveMap(uint16_t handle);
void EmsRestoreMap(uint16_t handle);

}  // namespace zirv::memory
