// The pattern store in extended memory: every pattern in one 750 KB block, and the one the
// engine reads copied into a conventional-memory window. Its workings are in
// player/internal/xms_store.h.
#pragma once

#include <cstdint>

namespace zirv::player {

// 0 installed; 1 no driver; 2 less than 750 KB free; 3 the allocation was refused.
uint16_t InstallXmsPatternStore();
void RemoveXmsPatternStore();

}  // namespace zirv::player
