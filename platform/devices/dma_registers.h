// The DMA controllers' registers and page registers, with the words the trace gives them.
// Each 8237 has sixteen: the first at ports 00h-0Fh, the second (the word channels) at the
// even ports C0h-DEh.
#pragma once

#include <cstdint>

namespace zirv::platform {

// Registers of a controller past the channels' own: 0-7 are the address (even) and count
// (odd) of its four channels. Some answer a read with another register than a write.
enum class DmaRegister : uint8_t {
  Command = 0x8,
  Status = 0x8,  // reads
  Request = 0x9,
  SingleMask = 0xA,
  Mode = 0xB,
  ClearFlipFlop = 0xC,
  MasterClear = 0xD,
  Temporary = 0xD,  // reads
  ClearMasks = 0xE,
  AllMasks = 0xF,
};
constexpr int kDmaChannelRegisters = 8;

// Where the controllers' registers begin.
constexpr uint16_t kDmaFirstBase = 0x00;
constexpr uint16_t kDmaSecondBase = 0xC0;

// The page registers, and the port of each channel 0-7 among them.
constexpr uint16_t kDmaFirstPagePort = 0x81;
constexpr uint16_t kDmaLastPagePort = 0x8F;
constexpr uint8_t kDmaPagePort[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
constexpr bool IsDmaPagePort(uint16_t port) {
  return port >= kDmaFirstPagePort && port <= kDmaLastPagePort;
}

// The words for register 8-15 of a controller, read or written.
const char* DmaRegisterName(int reg, bool write);

}  // namespace zirv::platform
