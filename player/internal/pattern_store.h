// Where converted patterns live: a table of nine operations that the loader fills and the
// replay engine reads through. The table is replaced as a whole (conventional memory by
// default, extended memory with a one-pattern window when that is installed).
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace zirv::player {

struct PatternStore {
  void (*Init)(uint16_t patternCount, uint16_t slotSize);
  void (*FreeAll)();
  void (*Allocate)(uint16_t pattern);
  // Copies slot-size bytes from a conventional-memory address.
  void (*Put)(uint16_t pattern, pc::FarPtr source);
  void (*Free)(uint16_t pattern);
  // The pattern's first cell, readable until the end of the current row.
  const uint8_t* (*Get)(uint16_t pattern);
  void (*Prefetch)(uint16_t pattern);
  void (*BeginRow)(uint16_t pattern);
  void (*EndRow)(uint16_t pattern);
};

// The store in use. Empty until PlayerDefaults installs the conventional store.
extern PatternStore patternStore;

// ---- The conventional store: one heap block per pattern ------------------------------------
struct ConventionalStoreState {
  // Segment 0 is the vector table and never a heap block, so it marks an empty slot.
  std::array<pc::FarPtr, 128> slots{};
  uint16_t slotSize = 0;
  uint16_t patternCount = 0;  // remembered from Init, never needed afterwards
};

extern ConventionalStoreState conventionalStore;
extern const PatternStore ConventionalPatternStore;

// Makes the conventional store the current one.
void InstallConventionalPatternStore();

}  // namespace zirv::player
