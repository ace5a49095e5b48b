#include "player/xms_pattern_store.h"

#include "player/internal/xms_store.h"
#include "player/module_model.h"

namespace zirv::player {

XmsStoreState xmsStore;

namespace {

constexpr uint16_t kWindowBytes = kMaxPatternBytes;

uint32_t RealModeAddress(pc::FarPtr p) { return (uint32_t(p.segment) << 16) | p.offset; }

bool Stored(uint16_t pattern) {
  return pattern < xmsStore.slotOffset.size() && xmsStore.slotOffset[pattern] != kEmptySlot;
}

void ForgetSlots() { xmsStore.slotOffset.fill(kEmptySlot); }

void XmsInit(uint16_t count, uint16_t slotSize) {
  ForgetSlots();
  xmsStore.patternCount = count;
  xmsStore.slotSize = slotSize;
  xmsStore.windowPattern = -1;
}

// The block stays allocated, and the window keeps what it holds.
void XmsFreeAll() { ForgetSlots(); }

void XmsAllocateSlot(uint16_t pattern) {
  const uint32_t end = (uint32_t(pattern) + 1u) * xmsStore.slotSize;
  // A slot past the block's end could never be copied; such a module is refused now rather
  // than played with stale rows.
  if (pattern >= xmsStore.slotOffset.size() || end > kXmsBlockBytes) {
    model.loadError = LoadStoreFull;
    return;
  }
  xmsStore.slotOffset[pattern] = uint32_t(pattern) * xmsStore.slotSize;
}

void XmsPut(uint16_t pattern, pc::FarPtr source) {
  if (!Stored(pattern)) return;
  memory::XmsMoveRequest& move = xmsStore.moveRequest;
  move.length = xmsStore.slotSize;
  move.sourceHandle = 0;
  move.sourceOffset = RealModeAddress(source);
  move.destinationHandle = xmsStore.xmsHandle;
  move.destinationOffset = xmsStore.slotOffset[pattern];
  memory::XmsMove(move);
}

void XmsFreeSlot(uint16_t pattern) {
  if (pattern < xmsStore.slotOffset.size()) xmsStore.slotOffset[pattern] = kEmptySlot;
}

const uint8_t* XmsGet(uint16_t) { return pc::Memory(xmsStore.xmsWindow); }

// Brings the pattern into the window unless it is there already.
void XmsFetch(uint16_t pattern) {
  if (xmsStore.windowPattern == int16_t(pattern) || !Stored(pattern)) return;
  memory::XmsMoveRequest& move = xmsStore.moveRequest;
  move.length = xmsStore.slotSize;
  move.sourceHandle = xmsStore.xmsHandle;
  move.sourceOffset = xmsStore.slotOffset[pattern];
  move.destinationHandle = 0;
  move.destinationOffset = RealModeAddress(xmsStore.xmsWindow);
  memory::XmsMove(move);
  xmsStore.windowPattern = int16_t(pattern);
  ++xmsStore.windowCopies;
}

void XmsEndRow(uint16_t) {}

}  // namespace

const PatternStore XmsPatternStore = {
    XmsInit, XmsFreeAll, XmsAllocateSlot, XmsPut,    XmsFreeSlot,
    XmsGet,  XmsFetch,   XmsFetch,        XmsEndRow,
};

uint16_t InstallXmsPatternStore() {
  XmsStoreState& s = xmsStore;
  s.xmsWindow = pc::FarPtr{};
  s.windowSize = 0;
  s.windowPattern = -1;
  s.xmsHandle = 0;
  if (!memory::XmsPresent()) return 1;
  if (memory::XmsQueryFree() < kXmsBlockKb) return 2;
  ForgetSlots();
  s.xmsHandle = memory::XmsAllocate(kXmsBlockKb);
  if (memory::memoryState.xmsStatus != 1) return 3;
  s.xmsWindow = pc::GetMem(kWindowBytes);
  s.windowSize = kWindowBytes;
  patternStore = XmsPatternStore;
  s.installed = 1;
  return 0;
}

void RemoveXmsPatternStore() {
  XmsStoreState& s = xmsStore;
  if (!s.installed) return;
  // The table keeps pointing here; nothing uses it after the shutdown that calls this.
  if (s.windowSize != 0) pc::FreeMem(s.xmsWindow, s.windowSize);
  s.xmsWindow = pc::FarPtr{};
  s.windowSize = 0;
  memory::XmsFree(s.xmsHandle);
}

}  // namespace zirv::player
