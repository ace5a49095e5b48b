#include "platform/devices/dma_controller.h"

#include <algorithm>
#include <cstring>

namespace zirv::platform {

namespace {

// Page register port (81h-8Fh) of each channel.
constexpr uint8_t kPagePort[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

constexpr uint8_t kModeTypeMask = 0x0C;
constexpr uint8_t kModeRead = 0x08;  // memory to device
constexpr uint8_t kModeAutoInit = 0x10;
constexpr uint8_t kModeDecrement = 0x20;
constexpr uint8_t kModeCascade = 0xC0;
constexpr uint8_t kCommandDisable = 0x04;

}  // namespace

DmaControllers::DmaControllers(Machine& machine) : machine_(machine) {
  machine_.MapPorts(0x00, 0x0F, this);
  machine_.MapPorts(0xC0, 0xDF, this);
  machine_.MapPorts(0x81, 0x8F, this);
  machine_.services().dma = this;
  // As the BIOS leaves them: every channel masked except channel 4, which carries the first
  // controller's requests to the second.
  chips_[1].channels[0].mode = kModeCascade;
  chips_[1].mask = 0x0E;
}

DmaControllers::~DmaControllers() {
  if (machine_.services().dma == this) machine_.services().dma = nullptr;
}

int DmaControllers::PageChannel(uint16_t port) {
  for (int n = 0; n < 8; ++n) {
    if (kPagePort[n] == port) return n;
  }
  return -1;
}

DmaControllers::ChannelView DmaControllers::channel(int n) const {
  n &= 7;
  const Controller& chip = chips_[n >> 2];
  const Channel& c = chip.channels[n & 3];
  return ChannelView{c.baseAddress,
                     c.baseCount,
                     c.currentAddress,
                     c.currentCount,
                     c.mode,
                     c.page,
                     (chip.mask & (1u << (n & 3))) != 0};
}

// ---- Ports --------------------------------------------------------------------------------

uint8_t DmaControllers::In8(uint16_t port) {
  if (port >= 0x80 && port <= 0x8F) return pages_[port & 0x0F];
  if (port < 0x10) return ReadRegister(0, port);
  if (port & 1) return 0xFF;  // the second controller sits on even addresses only
  return ReadRegister(1, (port - 0xC0) >> 1);
}

void DmaControllers::Out8(uint16_t port, uint8_t value) {
  if (port >= 0x80 && port <= 0x8F) {
    pages_[port & 0x0F] = value;
    int n = PageChannel(port);
    if (n >= 0) chips_[n >> 2].channels[n & 3].page = value;
    return;
  }
  if (port < 0x10) {
    WriteRegister(0, port, value);
  } else if (!(port & 1)) {
    WriteRegister(1, (port - 0xC0) >> 1, value);
  }
}

uint8_t DmaControllers::ReadRegister(int chip, int reg) {
  Controller& c = chips_[chip];
  if (reg < 8) {
    Channel& ch = c.channels[reg >> 1];
    uint16_t value = (reg & 1) ? ch.currentCount : ch.currentAddress;
    uint8_t result = c.highByte ? uint8_t(value >> 8) : uint8_t(value);
    c.highByte = !c.highByte;
    return result;
  }
  switch (reg) {
    case 0x8: {  // status: terminal counts reached (cleared by the read), requests pending
      uint8_t status = uint8_t((c.status & 0x0F) | (c.request << 4));
      c.status = 0;
      return status;
    }
    case 0xD:
      return c.temporary;
    case 0xF:
      return uint8_t(0xF0 | c.mask);
    default:
      return 0xFF;
  }
}

void DmaControllers::WriteRegister(int chip, int reg, uint8_t value) {
  Controller& c = chips_[chip];
  if (reg < 8) {
    // Address and count go through the byte pointer, low byte first; base and current take
    // the value together.
    Channel& ch = c.channels[reg >> 1];
    uint16_t& base = (reg & 1) ? ch.baseCount : ch.baseAddress;
    uint16_t& current = (reg & 1) ? ch.currentCount : ch.currentAddress;
    if (c.highByte) {
      base = uint16_t((base & 0x00FF) | (uint16_t(value) << 8));
    } else {
      base = uint16_t((base & 0xFF00) | value);
    }
    current = base;
    c.highByte = !c.highByte;
    return;
  }
  switch (reg) {
    case 0x8:  // command
      c.command = value;
      return;
    case 0x9:  // software request
      if (value & 0x04) {
        c.request = uint8_t(c.request | (1u << (value & 3)));
      } else {
        c.request = uint8_t(c.request & ~(1u << (value & 3)));
      }
      return;
    case 0xA:  // single mask bit
      if (value & 0x04) {
        c.mask = uint8_t(c.mask | (1u << (value & 3)));
      } else {
        c.mask = uint8_t(c.mask & ~(1u << (value & 3)));
      }
      return;
    case 0xB:
      c.channels[value & 3].mode = uint8_t(value & 0xFC);
      return;
    case 0xC:  // clear the byte pointer
      c.highByte = false;
      return;
    case 0xD:
      MasterClear(chip);
      return;
    case 0xE:  // clear all mask bits
      c.mask = 0;
      return;
    case 0xF:  // write all mask bits
      c.mask = uint8_t(value & 0x0F);
      return;
    default:
      return;
  }
}

void DmaControllers::MasterClear(int chip) {
  // Like a hardware reset: command, status, request, temporary and the byte pointer cleared,
  // every channel masked. Addresses, counts and modes stay as they were.
  Controller& c = chips_[chip];
  c.command = 0;
  c.status = 0;
  c.request = 0;
  c.temporary = 0;
  c.highByte = false;
  c.mask = 0x0F;
}

// ---- Transfers ----------------------------------------------------------------------------

size_t DmaControllers::Pull(int chip, int n, uint8_t* out, size_t units) {
  Controller& c = chips_[size_t(chip)];
  Channel& ch = c.channels[size_t(n)];
  const uint32_t unitBytes = chip == 0 ? 1u : 2u;
  size_t done = 0;
  while (done < units) {
    if (c.command & kCommandDisable) break;
    if (c.mask & (1u << n)) break;
    if ((ch.mode & 0xC0) == kModeCascade) break;
    // A run of transfers up to the terminal count that does not wrap the address: its units
    // lie one after another in memory, so they move as one block.
    const bool decrement = (ch.mode & kModeDecrement) != 0;
    size_t run = std::min<size_t>(units - done, size_t(ch.currentCount) + 1u);
    run = std::min<size_t>(
        run, decrement ? size_t(ch.currentAddress) + 1u : 0x10000u - size_t(ch.currentAddress));
    // Only a read transfer puts memory on the bus; verify and write cycles give the device
    // nothing it could use.
    const bool reading = (ch.mode & kModeTypeMask) == kModeRead;
    const uint8_t* memory = machine_.memory();
    uint8_t* to = out + done * unitBytes;
    const uint32_t firstLinear =
        chip == 0 ? uint32_t(ch.page) << 16 | ch.currentAddress
                  : uint32_t(ch.page & 0xFE) << 16 | uint32_t(ch.currentAddress) << 1;
    const bool contiguous =
        reading && !decrement && firstLinear + run * unitBytes <= Machine::kMemoryBytes;
    if (contiguous) std::memcpy(to, memory + firstLinear, run * unitBytes);
    for (size_t i = 0; i < run && !contiguous; ++i) {
      const uint16_t address =
          decrement ? uint16_t(ch.currentAddress - i) : uint16_t(ch.currentAddress + i);
      // Word channels address words inside a 128 KB page (the page's low bit is not used).
      const uint32_t linear = chip == 0 ? uint32_t(ch.page) << 16 | address
                                        : uint32_t(ch.page & 0xFE) << 16 | uint32_t(address) << 1;
      for (uint32_t b = 0; b < unitBytes; ++b) {
        to[i * unitBytes + b] =
            reading && linear + unitBytes <= Machine::kMemoryBytes ? memory[linear + b] : 0xFF;
      }
    }
    c.temporary = to[(run - 1) * unitBytes];
    // The address wraps inside its page: only the low 16 bits count.
    ch.currentAddress =
        decrement ? uint16_t(ch.currentAddress - run) : uint16_t(ch.currentAddress + run);
    const bool terminal = run == size_t(ch.currentCount) + 1u;
    ch.currentCount = uint16_t(ch.currentCount - run);  // FFFFh after the terminal count
    done += run;
    if (terminal) {
      c.status = uint8_t(c.status | (1u << n));
      if (ch.mode & kModeAutoInit) {
        ch.currentAddress = ch.baseAddress;
        ch.currentCount = ch.baseCount;
      } else {
        c.mask = uint8_t(c.mask | (1u << n));
      }
    }
  }
  return done;
}

size_t DmaControllers::PullBytes(int channel, uint8_t* values, size_t count) {
  if (channel < 0 || channel > 3 || count == 0) return 0;
  return Pull(0, channel, values, count);
}

size_t DmaControllers::PullWords(int channel, uint16_t* values, size_t count) {
  if (channel < 4 || channel > 7 || count == 0) return 0;
  // Bytes come off the bus low byte first; they are put together here, whatever the host's
  // own byte order.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(values);
  const size_t done = Pull(1, channel - 4, bytes, count);
  for (size_t i = 0; i < done; ++i) {
    uint8_t pair[2] = {bytes[2 * i], bytes[2 * i + 1]};
    values[i] = uint16_t(pair[0] | (uint16_t(pair[1]) << 8));
  }
  return done;
}

bool DmaControllers::PullByte(int channel, uint8_t& value) {
  return PullBytes(channel, &value, 1) == 1;
}

bool DmaControllers::PullWord(int channel, uint16_t& value) {
  return PullWords(channel, &value, 1) == 1;
}

}  // namespace zirv::platform
