#include "player/internal/pattern_store.h"

#include <cstring>

namespace zirv::player {

PatternStore patternStore{};
ConventionalStoreState conventionalStore;

namespace {

bool Holds(uint16_t pattern) {
  return pattern < conventionalStore.slots.size() && conventionalStore.slots[pattern].segment != 0;
}

void ConventionalInit(uint16_t count, uint16_t slotSize) {
  // Forgets the slots without releasing them: FreeModule has released them already.
  conventionalStore.slots.fill(pc::FarPtr{});
  conventionalStore.slotSize = slotSize;
  conventionalStore.patternCount = count;
}

void ConventionalFree(uint16_t pattern) {
  if (!Holds(pattern)) return;
  pc::FreeMem(conventionalStore.slots[pattern], conventionalStore.slotSize);
  conventionalStore.slots[pattern] = pc::FarPtr{};
}

void ConventionalFreeAll() {
  for (uint16_t p = 0; p < conventionalStore.slots.size(); ++p) ConventionalFree(p);
}

void ConventionalAllocate(uint16_t pattern) {
  if (pattern >= conventionalStore.slots.size()) return;
  // Running out of heap here ends the program (runtime error 203) inside GetMem.
  conventionalStore.slots[pattern] = pc::GetMem(conventionalStore.slotSize);
}

void ConventionalPut(uint16_t pattern, pc::FarPtr source) {
  if (!Holds(pattern)) return;
  std::memcpy(pc::Memory(conventionalStore.slots[pattern]), pc::Memory(source),
              conventionalStore.slotSize);
}

const uint8_t* ConventionalGet(uint16_t pattern) {
  if (!Holds(pattern)) return nullptr;
  return pc::Memory(conventionalStore.slots[pattern]);
}

// Every pattern is in memory all the time, so the hints cost nothing.
void ConventionalHint(uint16_t) {}

}  // namespace

const PatternStore ConventionalPatternStore = {
    ConventionalInit, ConventionalFreeAll, ConventionalAllocate, ConventionalPut,  ConventionalFree,
    ConventionalGet,  ConventionalHint,    ConventionalHint,     ConventionalHint,
};

void InstallConventionalPatternStore() { patternStore = ConventionalPatternStore; }

}  // namespace zirv::player
