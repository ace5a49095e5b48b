#include "memory/xms_access.h"

#include "platform/pc.h"

namespace zirv::memory {

namespace {

// The program's own variables are not in the PC's memory, where the driver reads the move
// structure from; the 16-byte inter-application area of the BIOS data area (0040:00F0) is
// there for such hand-overs and holds the structure exactly.
constexpr pc::FarPtr kMoveArea{0x00F0, 0x0040};

constexpr uint8_t kNoDriver = 0x80;

// One call through the entry with AH = function. Without a driver there is nobody to call:
// the call fails as an unknown function would.
bool CallEntry(uint8_t function, pc::Registers& regs) {
  memoryState.xmsStatus = 1;
  memoryState.xmsError = 0;
  regs.setAh(function);
  if (!memoryState.xmsFound) {
    regs.setAx(0);
    regs.setBl(kNoDriver);
    return false;
  }
  pc::CallFar(memoryState.xmsEntry, regs);
  return true;
}

void KeepStatus(const pc::Registers& regs) {
  memoryState.xmsStatus = regs.ax();
  memoryState.xmsError = regs.bl();
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, uint16_t(v));
  Put16(p + 2, uint16_t(v >> 16));
}

}  // namespace

bool XmsPresent() {
  pc::Registers regs;
  regs.setAx(0x4300);
  pc::Interrupt(0x2F, regs);
  if (regs.al() != 0x80) return false;
  regs = pc::Registers{};
  regs.setAx(0x4310);
  pc::Interrupt(0x2F, regs);
  memoryState.xmsEntry = pc::FarPtr{regs.bx(), regs.es};
  memoryState.xmsFound = true;
  return true;
}

uint16_t XmsQueryFree() {
  pc::Registers regs;
  CallEntry(0x08, regs);
  return regs.dx();
}

uint16_t XmsAllocate(uint16_t kb) {
  pc::Registers regs;
  regs.setDx(kb);
  CallEntry(0x09, regs);
  KeepStatus(regs);
  return regs.dx();
}

void XmsFree(uint16_t handle) {
  pc::Registers regs;
  regs.setDx(handle);
  CallEntry(0x0A, regs);
  KeepStatus(regs);
}

void XmsMove(const XmsMoveRequest& request) {
  uint8_t* area = pc::Memory(kMoveArea);
  Put32(area, request.length);
  Put16(area + 4, request.sourceHandle);
  Put32(area + 6, request.sourceOffset);
  Put16(area + 10, request.destinationHandle);
  Put32(area + 12, request.destinationOffset);
  pc::Registers regs;
  regs.ds = kMoveArea.segment;
  regs.setSi(kMoveArea.offset);
  CallEntry(0x0B, regs);
  KeepStatus(regs);
}

}  // namespace zirv::memory
