/*
 * Serves extended memory to a real-mode program out of one host mapping. The constructor plants
 * two routines in the machine and takes over interrupt 2Fh; the program learns the entry address
 * there, and its far calls reach Call, which picks a handler from kFunctions by AH. The
 * bookkeeping is in KB and split in two: free_ holds the unallocated ranges and handles_ the
 * ranges given out, so Allocate and Free must move a range from one to the other. Move alone
 * touches the contents, after Locate has checked both ends.
 */
#include "platform/firmware/xms_driver.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zirv::platform {

namespace {

// The routines receive only the registers, so they find the driver through the active machine,
// where the constructor registered it.
XmsDriver& TheDriver() { return *ActiveMachine().services().xms; }
void EntryRoutine(pc::Registers& regs) { TheDriver().Call(regs); }
void MultiplexRoutine(pc::Registers& regs) { TheDriver().Multiplex(regs); }

// What a segment:offset can reach: the first megabyte and the 64 KB above it.
constexpr uint64_t kRealModeLimit = 0x10FFF0u;

// Assembled low byte first, so neither alignment nor the host's byte order matters: bytes 00 40 00
// 00 give 0x4000.
uint32_t Dword(Machine& machine, uint32_t linear) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < 4; ++i) v |= uint32_t(*machine.At(linear + i)) << (8 * i);
  return v;
}

uint16_t Word(Machine& machine, uint32_t linear) {
  return uint16_t(*machine.At(linear) | (*machine.At(linear + 1) << 8));
}

}  // namespace

XmsDriver::XmsDriver(Machine& machine, uint32_t kb) : machine_(machine) {
  // This bound also keeps the 16-bit casts in QueryFree and HandleInfo lossless.
  if (kb > 0xFFFF) throw std::invalid_argument("extended memory is at most 65535 KB");
  totalKb_ = kb;
  bytes_ = size_t(kb) * 1024u;
  // With 0 KB there is no mapping and free_ stays empty, but the driver still installs and reports
  // all memory allocated.
  if (bytes_) {
    // Anonymous memory: pages cost nothing until the program writes them.
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("cannot reserve the extended memory");
    memory_ = static_cast<uint8_t*>(p);
    free_[0] = kb;
  }

  Routine entry;
  entry.name = "xms";
  entry.service = EntryRoutine;
  machine_.PlaceRoutine(kEntry, entry);
  Routine hook;
  hook.name = "xms";
  hook.service = MultiplexRoutine;
  machine_.PlaceRoutine(kMultiplexHook, hook);
  // Read before the vector is replaced; otherwise Multiplex would hand foreign calls back to
  // itself without end.
  previousMultiplex_ = machine_.GetVector(0x2F);
  machine_.SetVector(0x2F, kMultiplexHook);
  machine_.services().xms = this;
}

XmsDriver::~XmsDriver() {
  if (memory_) munmap(memory_, bytes_);
  if (machine_.services().xms == this) machine_.services().xms = nullptr;
}

void XmsDriver::Multiplex(pc::Registers& regs) {
  if (regs.ax() == kInstallationCheck) {
    regs.setAl(0x80);
  } else if (regs.ax() == kGetEntry) {
    regs.es = kEntry.segment;
    regs.setBx(kEntry.offset);
  } else {
    machine_.CallRoutine(previousMultiplex_, regs);
  }
}

void XmsDriver::Fail(pc::Registers& regs, uint8_t error) {
  regs.setAx(0);
  regs.setBl(error);
}

const XmsDriver::Function XmsDriver::kFunctions[] = {
    {0x00, "get version", &XmsDriver::Version},
    {0x08, "query free memory", &XmsDriver::QueryFree},
    {0x09, "allocate block", &XmsDriver::Allocate},
    {0x0A, "free block", &XmsDriver::Free},
    {0x0B, "move block", &XmsDriver::Move},
    {0x0E, "get handle information", &XmsDriver::HandleInfo},
};

void XmsDriver::Call(pc::Registers& regs) {
  for (const Function& f : kFunctions) {
    if (f.number == regs.ah()) return (this->*f.run)(regs);
  }
  // The high memory area, the A20 line, locking (there is no physical address to give) and
  // the upper memory blocks are not offered.
  Fail(regs, kNotImplemented);
}

void XmsDriver::Version(pc::Registers& regs) {
  // Version 3.00, driver revision 1, no high memory area.
  regs.setAx(0x0300);
  regs.setBx(0x0001);
  regs.setDx(0);
}

// The range test must precede the array access. Slot 0 is never given out, since handle 0 means
// conventional memory in Move.
XmsDriver::Block* XmsDriver::BlockFor(uint16_t handle) {
  if (handle == 0 || handle > kHandleCount || !handles_[handle].used) return nullptr;
  return &handles_[handle];
}

void XmsDriver::QueryFree(pc::Registers& regs) {
  uint32_t total = 0;
  uint32_t largest = 0;
  // Neighbours are merged, so the largest entry is the largest request that can succeed: free
  // ranges of 100 and 300 KB give AX = 300, DX = 400.
  for (const auto& [start, size] : free_) {
    total += size;
    largest = std::max(largest, size);
  }
  regs.setAx(uint16_t(largest));
  regs.setDx(uint16_t(total));
  regs.setBl(total == 0 ? kAllMemoryAllocated : 0);
}

void XmsDriver::Allocate(pc::Registers& regs) {
  uint32_t kb = regs.dx();
  uint16_t handle = 0;
  for (uint16_t h = 1; h <= kHandleCount && handle == 0; ++h) {
    if (!handles_[h].used) handle = h;
  }
  if (handle == 0) return Fail(regs, kAllHandlesInUse);
  Block block;
  block.used = true;
  block.sizeKb = kb;
  // A request for 0 KB takes a handle but no range, and Free then leaves free_ alone.
  if (kb > 0) {
    // First fit: the lowest free block that holds the request gives its beginning.
    auto it =
        std::find_if(free_.begin(), free_.end(), [kb](const auto& f) { return f.second >= kb; });
    if (it == free_.end()) return Fail(regs, kAllMemoryAllocated);
    block.startKb = it->first;
    // From 1024 KB free at 0, a request for 300 leaves 724 at 300. The iterator is read before the
    // erase invalidates it.
    uint32_t rest = it->second - kb;
    free_.erase(it);
    if (rest) free_[block.startKb + kb] = rest;
  }
  handles_[handle] = block;
  regs.setAx(1);
  regs.setDx(handle);
}

void XmsDriver::Free(pc::Registers& regs) {
  Block* block = BlockFor(regs.dx());
  if (!block) return Fail(regs, kInvalidHandle);
  // Copied out first, because clearing the slot wipes them.
  uint32_t start = block->startKb;
  uint32_t size = block->sizeKb;
  *block = Block{};
  if (size > 0) {
    auto next = free_.lower_bound(start);
    // With 0..100 and 300..350 free, freeing 100..300 joins the lower range (start 0, size 300),
    // then the upper one, leaving a single entry of 350 KB at 0.
    if (next != free_.begin()) {
      auto previous = std::prev(next);
      if (previous->first + previous->second == start) {
        start = previous->first;
        size += previous->second;
        free_.erase(previous);
      }
    }
    if (next != free_.end() && next->first == start + size) {
      size += next->second;
      free_.erase(next);
    }
    free_[start] = size;
  }
  regs.setAx(1);
}

void XmsDriver::HandleInfo(pc::Registers& regs) {
  Block* block = BlockFor(regs.dx());
  if (!block) return Fail(regs, kInvalidHandle);
  uint8_t freeHandles = 0;
  for (uint16_t h = 1; h <= kHandleCount; ++h)
    freeHandles = uint8_t(freeHandles + (handles_[h].used ? 0 : 1));
  regs.setAx(1);
  regs.setBh(0);  // never locked
  regs.setBl(freeHandles);
  regs.setDx(uint16_t(block->sizeKb));
}

// Returns 0 with `bytes` set, or an error code with `bytes` untouched; `source` only selects which
// side's code is reported.
uint8_t XmsDriver::Locate(uint16_t handle, uint32_t offset, uint32_t length, bool source,
                          uint8_t*& bytes) {
  uint8_t badHandle = source ? kInvalidSourceHandle : kInvalidDestinationHandle;
  uint8_t badOffset = source ? kInvalidSourceOffset : kInvalidDestinationOffset;
  if (handle == 0) {
    // Segment in the high half, offset in the low: 0x12340010 becomes 0x12350. The 64-bit sum with
    // `length` cannot wrap.
    uint64_t linear = uint64_t(offset >> 16) * 16u + (offset & 0xFFFFu);
    if (linear + length > kRealModeLimit)
      return linear >= kRealModeLimit ? badOffset : kInvalidLength;
    bytes = machine_.memory() + linear;
    return 0;
  }
  Block* block = BlockFor(handle);
  if (!block) return badHandle;
  uint64_t size = uint64_t(block->sizeKb) * 1024u;
  // An offset outside the block is the offset's fault; one inside whose length runs past
  // the end is the length's.
  if (offset > size || (offset == size && length > 0)) return badOffset;
  // In a 1 KB block, 30 bytes at offset 1000 fail here, while 2 bytes at 1024 already failed as a
  // bad offset; zero bytes at 1024 pass.
  if (uint64_t(offset) + length > size) return kInvalidLength;
  bytes = memory_ + uint64_t(block->startKb) * 1024u + offset;
  return 0;
}

void XmsDriver::Move(pc::Registers& regs) {
  // The extended memory move structure at DS:SI: length, source handle and offset,
  // destination handle and offset.
  uint32_t at = uint32_t(regs.ds) * 16u + regs.si();
  // The fields are packed into 16 bytes, hence the unaligned offsets 6 and 10.
  uint32_t length = Dword(machine_, at);
  uint16_t sourceHandle = Word(machine_, at + 4);
  uint32_t sourceOffset = Dword(machine_, at + 6);
  uint16_t destinationHandle = Word(machine_, at + 10);
  uint32_t destinationOffset = Dword(machine_, at + 12);

  if (length & 1u) return Fail(regs, kInvalidLength);
  uint8_t* from = nullptr;
  uint8_t* to = nullptr;
  // Both ends are resolved before anything is copied, so a failed call changes no memory; a source
  // error is reported ahead of a destination error.
  if (uint8_t e = Locate(sourceHandle, sourceOffset, length, true, from)) return Fail(regs, e);
  if (uint8_t e = Locate(destinationHandle, destinationOffset, length, false, to))
    return Fail(regs, e);
  // Overlapping areas are copied as if through a buffer, so no overlap is refused.
  if (length) std::memmove(to, from, length);
  regs.setAx(1);
  regs.setBl(0);
}

}  // namespace zirv::platform
