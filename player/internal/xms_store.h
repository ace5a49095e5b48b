// The workings of the pattern store in extended memory: the block, the slot of every
// pattern in it, and the conventional-memory window the engine reads.
#pragma once

#include <array>
#include <cstdint>

#include "memory/xms_access.h"
#include "platform/pc.h"
#include "player/internal/pattern_store.h"

namespace zirv::player {

constexpr uint16_t kXmsBlockKb = 750;
constexpr uint32_t kXmsBlockBytes = uint32_t(kXmsBlockKb) * 1024u;  // 768,000
constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;

struct XmsStoreState {
  uint16_t xmsHandle = 0;
  std::array<uint32_t, 129> slotOffset{};
  pc::FarPtr xmsWindow{};
  uint16_t windowSize = 0;
  int16_t windowPattern = -1;
  uint16_t slotSize = 0;
  uint16_t patternCount = 0;
  memory::XmsMoveRequest moveRequest{};
  uint8_t installed = 0;
  // Copies made into the window since installation (for tests and reports).
  uint32_t windowCopies = 0;
};

extern XmsStoreState xmsStore;
extern const PatternStore XmsPatternStore;

}  // namespace zirv::player
