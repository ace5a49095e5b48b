#include "platform/dma_controller.h"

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
  return ChannelView{c.baseAddress, c.baseCount, c.currentAddress, c.currentCount,
                     c.mode,        c.page,      (chip.mask & (1u << (n & 3))) != 0};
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

bool DmaControllers::Transfer(int chip, int n, uint32_t& linear) {
  Controller& c = chips_[chip];
  if (c.command & kCommandDisable) return false;
  if (c.mask & (1u << n)) return false;
  Channel& ch = c.channels[n];
  if ((ch.mode & 0xC0) == kModeCascade) return false;
  if (chip == 0) {
    linear = uint32_t(ch.page) << 16 | ch.currentAddress;
  } else {
    linear = uint32_t(ch.page & 0xFE) << 16 | uint32_t(ch.currentAddress) << 1;
  }
  // The address wraps inside its page: only the low 16 bits count.
  ch.currentAddress = (ch.mode & kModeDecrement) ? uint16_t(ch.currentAddress - 1)
                                                 : uint16_t(ch.currentAddress + 1);
  uint16_t before = ch.currentCount;
  ch.currentCount = uint16_t(before - 1);
  if (before == 0) {  // terminal count
    c.status = uint8_t(c.status | (1u << n));
    if (ch.mode & kModeAutoInit) {
      ch.currentAddress = ch.baseAddress;
      ch.currentCount = ch.baseCount;
    } else {
      c.mask = uint8_t(c.mask | (1u << n));
    }
  }
  return true;
}

bool DmaControllers::PullByte(int channel, uint8_t& value) {
  if (channel < 0 || channel > 3) return false;
  uint32_t linear = 0;
  if (!Transfer(0, channel, linear)) return false;
  const Channel& ch = chips_[0].channels[channel];
  // Only a read transfer puts memory on the bus; verify and write cycles give the device
  // nothing it could use.
  value = 0xFF;
  if ((ch.mode & kModeTypeMask) == kModeRead && linear < Machine::kMemoryBytes) {
    value = machine_.memory()[linear];
  }
  chips_[0].temporary = value;
  return true;
}

bool DmaControllers::PullWord(int channel, uint16_t& value) {
  if (channel < 4 || channel > 7) return false;
  uint32_t linear = 0;
  if (!Transfer(1, channel - 4, linear)) return false;
  const Channel& ch = chips_[1].channels[channel - 4];
  value = 0xFFFF;
  if ((ch.mode & kModeTypeMask) == kModeRead && linear + 1 < Machine::kMemoryBytes) {
    const uint8_t* m = machine_.memory() + linear;
    value = uint16_t(m[0] | (uint16_t(m[1]) << 8));
  }
  chips_[1].temporary = uint8_t(value);
  return true;
}

}  // namespace zirv::platform
