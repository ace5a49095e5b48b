/*
 * Detects the expanded-memory driver and sends it page requests through CallDriver, which works on
 * its own copy of the registers and returns them as the driver left them. Each such call
 * overwrites emsStatus, so a caller must check it before making the next one.
 */
#include "memory/ems_access.h"

#include <cstring>

#include "platform/pc.h"

namespace zirv::memory {

namespace {

constexpr uint8_t kEmsInterrupt = 0x67;

pc::Registers CallDriver(uint8_t function, pc::Registers regs) {
  regs.setAh(function);
  pc::Interrupt(kEmsInterrupt, regs);
  memoryState.emsStatus = regs.ah();
  return regs;
}

}  // namespace

bool EmsPresent() {
  // The vector as DOS gives it (get interrupt vector, AX = 3567h): ES:BX.
  pc::Registers regs;
  regs.setAx(0x3500 | kEmsInterrupt);
  pc::Interrupt(0x21, regs);
  // Only the segment of the vector matters; BX is ignored because the name sits at a fixed offset
  // in the driver's header.
  const uint8_t* name = pc::Memory(pc::FarPtr{10, regs.es});
  return std::memcmp(name, "EMMXXXX0", 8) == 0;
}

uint16_t EmsPageFrame() { return CallDriver(0x41, pc::Registers{}).bx(); }

uint16_t EmsAllocate(uint16_t pages) {
  pc::Registers regs;
  regs.setBx(pages);
  // The handle means something only if emsStatus is 0.
  return CallDriver(0x43, regs).dx();
}

uint16_t EmsReallocate(uint16_t handle, uint16_t pages) {
  pc::Registers regs;
  regs.setDx(handle);
  regs.setBx(pages);
  return CallDriver(0x51, regs).bx();
}

void EmsMapPage(uint16_t handle, uint16_t logical, uint8_t physical) {
  pc::Registers regs;
  regs.setDx(handle);
  regs.setBx(logical);
  regs.setAl(physical);
  CallDriver(0x44, regs);
}

void EmsFree(uint16_t handle) {
  pc::Registers regs;
  regs.setDx(handle);
  CallDriver(0x45, regs);
}

void EmsSaveMap(uint16_t handle) {
  pc::Registers regs;
  regs.setDx(handle);
  CallDriver(0x47, regs);
}

void EmsRestoreMap(uint16_t handle) {
  pc::Registers regs;
  regs.setDx(handle);
  CallDriver(0x48, regs);
}

}  // namespace zirv::memory
