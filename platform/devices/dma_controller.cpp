/*
 * Emulates the PC's pair of DMA controllers: port writes program the channels, and cards then pull
 * memory data through them. Port accesses are first sorted into page registers and controller
 * registers; the latter are split again into channel registers, which go through a shared byte
 * flip-flop, and control registers. The Pull family ends in one routine that honours the masks,
 * modes and counts those writes left behind, and moves addresses, counts and terminal-count flags
 * on for later port reads to see. The trace naming decodes the same ports without changing any
 * state.
 */
#include "platform/devices/dma_controller.h"

#include <algorithm>
#include <cstring>

#include "platform/devices/dma_registers.h"

namespace zirv::platform {

namespace {

// Mode bits 2-3 hold the transfer type, and both must be compared: read is the pattern 10, not
// just bit 3 set.
constexpr uint8_t kModeTypeMask = 0x0C;
constexpr uint8_t kModeRead = 0x08;  // memory to device
constexpr uint8_t kModeAutoInit = 0x10;
constexpr uint8_t kModeDecrement = 0x20;
// Both top bits set mean cascade, so this is compared as a two-bit field too.
constexpr uint8_t kModeCascade = 0xC0;
constexpr uint8_t kCommandDisable = 0x04;

}  // namespace

DmaControllers::DmaControllers(Machine& machine) : machine_(machine) {
  machine_.MapPorts(kDmaFirstBase, kDmaFirstBase + 0x0F, this);
  machine_.MapPorts(kDmaSecondBase, kDmaSecondBase + 0x1F, this);
  machine_.MapPorts(kDmaFirstPagePort, kDmaLastPagePort, this);
  machine_.services().dma = this;
  // As the BIOS leaves them: every channel masked except channel 4, which carries the first
  // controller's requests to the second.
  chips_[1].channels[0].mode = kModeCascade;
  chips_[1].mask = 0x0E;
}

DmaControllers::~DmaControllers() {
  // The service entry is cleared only if it still points here, so another controller object
  // registered since keeps its place.
  if (machine_.services().dma == this) machine_.services().dma = nullptr;
}

// Finds the channel a page port serves by searching the table, as the ports follow no numeric
// order: 87h gives 0 and 8Fh gives 4. A port such as 84h belongs to no channel and gives -1.
int DmaControllers::PageChannel(uint16_t port) {
  for (int n = 0; n < 8; ++n) {
    if (kDmaPagePort[n] == port) return n;
  }
  return -1;
}

DmaControllers::ChannelView DmaControllers::channel(int n) const {
  // Numbers outside 0-7 wrap round. Bit 2 picks the controller and the low two bits its channel,
  // so 5 is channel 1 of the second controller.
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

bool DmaControllers::RegisterAt(uint16_t port, int& chip, int& reg) {
  if (port >= kDmaFirstBase && port < kDmaFirstBase + 16) {
    chip = 0;
    reg = port - kDmaFirstBase;
    return true;
  }
  // The second controller sits on even addresses only.
  if (port >= kDmaSecondBase && port < kDmaSecondBase + 32 && !(port & 1)) {
    chip = 1;
    // Registers are two ports apart here: C6h gives register 3, the count of channel 5.
    reg = (port - kDmaSecondBase) >> 1;
    return true;
  }
  return false;
}

uint8_t DmaControllers::In8(uint16_t port) {
  // Page ports read back the last byte written, including those that serve no channel.
  if (IsDmaPagePort(port)) return pages_[port & 0x0F];
  int chip = 0, reg = 0;
  return RegisterAt(port, chip, reg) ? ReadRegister(chip, reg) : uint8_t(0xFF);
}

void DmaControllers::Out8(uint16_t port, uint8_t value) {
  if (IsDmaPagePort(port)) {
    pages_[port & 0x0F] = value;
    int n = PageChannel(port);
    // The channel keeps its own copy of the page, and that copy is what Pull uses; the array
    // serves the reads.
    if (n >= 0) chips_[n >> 2].channels[n & 3].page = value;
    return;
  }
  int chip = 0, reg = 0;
  if (RegisterAt(port, chip, reg)) WriteRegister(chip, reg, value);
}

uint8_t DmaControllers::ReadRegister(int chip, int reg) {
  Controller& c = chips_[chip];
  if (reg < kDmaChannelRegisters) return ReadChannelRegister(c, reg);
  switch (DmaRegister(reg)) {
    case DmaRegister::Status: {  // terminal counts reached (cleared by the read), requests
      uint8_t status = uint8_t((c.status & 0x0F) | (c.request << 4));
      // Only the terminal-count flags go; the request bits live in their own field and show again
      // at the next read.
      c.status = 0;
      return status;
    }
    case DmaRegister::Temporary:
      return c.temporary;
    case DmaRegister::AllMasks:
      // The upper four bits read as ones, so a mask of 0Eh reads as FEh.
      return uint8_t(0xF0 | c.mask);
    default:
      return 0xFF;
  }
}

// Gives one half of the current address or count and flips the byte pointer. The pointer is shared
// by all four channels and by reads and writes, so a lone byte access shifts the meaning of the
// next one on any channel of this controller.
uint8_t DmaControllers::ReadChannelRegister(Controller& c, int reg) {
  Channel& ch = c.channels[reg >> 1];
  uint16_t value = (reg & 1) ? ch.currentCount : ch.currentAddress;
  uint8_t result = c.highByte ? uint8_t(value >> 8) : uint8_t(value);
  c.highByte = !c.highByte;
  return result;
}

void DmaControllers::WriteRegister(int chip, int reg, uint8_t value) {
  Controller& c = chips_[chip];
  if (reg < kDmaChannelRegisters) return WriteChannelRegister(c, reg, value);
  const uint8_t bit = uint8_t(1u << (value & 3));  // the channel a request or mask names
  switch (DmaRegister(reg)) {
    case DmaRegister::Command:
      c.command = value;
      return;
    case DmaRegister::Request:
      // Bit 2 is the new state and bits 0-1 the channel: 05h sets the request of channel 1, 01h
      // clears it. The single mask below works the same way.
      c.request = (value & 0x04) ? uint8_t(c.request | bit) : uint8_t(c.request & ~bit);
      return;
    case DmaRegister::SingleMask:
      c.mask = (value & 0x04) ? uint8_t(c.mask | bit) : uint8_t(c.mask & ~bit);
      return;
    case DmaRegister::Mode:
      // The channel number is dropped from the stored mode: 59h leaves 58h in channel 1, meaning
      // single, read and auto-init.
      c.channels[value & 3].mode = uint8_t(value & 0xFC);
      return;
    case DmaRegister::ClearFlipFlop:
      c.highByte = false;
      return;
    case DmaRegister::MasterClear:
      MasterClear(chip);
      return;
    case DmaRegister::ClearMasks:
      c.mask = 0;
      return;
    case DmaRegister::AllMasks:
      c.mask = uint8_t(value & 0x0F);
      return;
    default:
      return;
  }
}

void DmaControllers::WriteChannelRegister(Controller& c, int reg, uint8_t value) {
  // Address and count go through the byte pointer, low byte first; base and current take
  // the value together.
  Channel& ch = c.channels[reg >> 1];
  uint16_t& base = (reg & 1) ? ch.baseCount : ch.baseAddress;
  uint16_t& current = (reg & 1) ? ch.currentCount : ch.currentAddress;
  // With the pointer at low, writing 34h and then 12h gives 1234h. A program clears the flip-flop
  // first to be sure of that order.
  if (c.highByte) {
    base = uint16_t((base & 0x00FF) | (uint16_t(value) << 8));
  } else {
    base = uint16_t((base & 0xFF00) | value);
  }
  current = base;
  c.highByte = !c.highByte;
}

// ---- Trace names --------------------------------------------------------------------------

void DmaControllers::NameAccess(const BusAccess& access, AccessName& name) const {
  if (IsDmaPagePort(access.port)) {
    const int n = PageChannel(access.port);
    if (n < 0) {
      name.Format("dma page port %02Xh, no channel", access.port);
    } else {
      name.Format("dma channel %d page", n);
    }
    return;
  }
  int chip = 0, reg = 0;
  if (!RegisterAt(access.port, chip, reg)) {
    name.Format("dma port %02Xh, no register", access.port);
    return;
  }
  NameRegister(chip, reg, access, name);
}

void DmaControllers::NameRegister(int chip, int reg, const BusAccess& access,
                                  AccessName& name) const {
  const Controller& c = chips_[size_t(chip)];
  if (reg < kDmaChannelRegisters) {
    // Which half the flip-flop gives next.
    name.Format("dma channel %d %s, %s byte", chip * 4 + (reg >> 1), reg & 1 ? "count" : "address",
                c.highByte ? "high" : "low");
    return;
  }
  name.Format("dma %d %s", chip + 1, DmaRegisterName(reg, access.write));
  // The details below decode a written value, so a read ends with the register's name.
  if (!access.write) return;
  const int channel = chip * 4 + (access.value & 3);
  switch (DmaRegister(reg)) {
    case DmaRegister::SingleMask:
      name.Format(": channel %d %s", channel, access.value & 0x04 ? "masked" : "unmasked");
      return;
    case DmaRegister::Request:
      name.Format(": channel %d %s", channel, access.value & 0x04 ? "set" : "cleared");
      return;
    case DmaRegister::Mode: {
      static constexpr const char* kTransfer[4] = {"verify", "write", "read", "no transfer"};
      static constexpr const char* kMode[4] = {"demand", "single", "block", "cascade"};
      name.Format(": channel %d, %s, %s%s%s", channel, kMode[(access.value >> 6) & 3],
                  kTransfer[(access.value >> 2) & 3],
                  access.value & kModeAutoInit ? ", auto-init" : "",
                  access.value & kModeDecrement ? ", decrement" : "");
      return;
    }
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
  // Channels must be unmasked again before Pull gives anything.
  c.mask = 0x0F;
}

// ---- Transfers ----------------------------------------------------------------------------

size_t DmaControllers::Pull(int chip, int n, uint8_t* out, size_t units) {
  Controller& c = chips_[size_t(chip)];
  Channel& ch = c.channels[size_t(n)];
  const uint32_t unitBytes = chip == 0 ? 1u : 2u;
  size_t done = 0;
  while (done < units) {
    // Tested again for every run, because reaching the terminal count may have masked the channel.
    if (c.command & kCommandDisable) break;
    if (c.mask & (1u << n)) break;
    if ((ch.mode & 0xC0) == kModeCascade) break;
    // A run of transfers up to the terminal count that does not wrap the address: its units
    // lie one after another in memory, so they move as one block.
    const bool decrement = (ch.mode & kModeDecrement) != 0;
    // A count register holds one less than the number of transfers. With address FFF0h going up
    // and count 001Fh, 32 units are due: the first run takes 16 up to FFFFh, the second takes 16
    // from 0000h and reaches the terminal count.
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
    // A block that would pass the end of memory goes unit by unit instead, so that just the units
    // outside read as FFh.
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
      // Auto-init reloads and the loop goes on, so one call may pass through a short buffer
      // several times.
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
  // A channel of the wrong width moves nothing, as does a zero count.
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
    // Both bytes are copied out first, since the word written next occupies the same storage.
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
