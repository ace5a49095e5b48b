/*
 * Gives the trace its words for the controllers' control registers, from a table with separate
 * read and write names.
 */
#include "platform/devices/dma_registers.h"

namespace zirv::platform {

namespace {

struct RegisterName {
  const char* read;
  const char* write;
};

// Registers 8-15.
constexpr RegisterName kRegisters[8] = {
    {"status", "command"},
    {"request", "request"},
    {"single mask", "single mask"},
    {"mode", "mode"},
    {"clear flip-flop", "clear flip-flop"},
    {"temporary", "master clear"},
    {"clear masks", "clear masks"},
    {"all masks", "all masks"},
};

}  // namespace

// Returns null outside 8-15. Register 0Dh uses entry 5: "temporary" when read, "master clear" when
// written.
const char* DmaRegisterName(int reg, bool write) {
  if (reg < kDmaChannelRegisters || reg > 15) return nullptr;
  const RegisterName& r = kRegisters[reg - kDmaChannelRegisters];
  return write ? r.write : r.read;
}

}  // namespace zirv::platform
