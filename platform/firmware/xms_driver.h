// The extended-memory driver: found through interrupt 2Fh (AX = 4300h answers AL = 80h,
// AX = 4310h gives the entry in ES:BX) and called at its far entry with the function in AH.
// Behind it, a real allocator over a block of host memory: blocks are taken first fit and
// merged again when freed, so the free memory can be fragmented as on a real machine.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace zirv::platform {

class XmsDriver : public Component {
 public:
  // The driver's home in low memory: its multiplex hook and its entry.
  static constexpr uint16_t kSegment = 0x0580;
  static constexpr pc::FarPtr kMultiplexHook{0x0000, kSegment};
  static constexpr pc::FarPtr kEntry{0x0010, kSegment};
  static constexpr uint16_t kHandleCount = 32;

  // Error codes in BL, as the published interface numbers them.
  static constexpr uint8_t kNotImplemented = 0x80;
  static constexpr uint8_t kAllMemoryAllocated = 0xA0;
  static constexpr uint8_t kAllHandlesInUse = 0xA1;
  static constexpr uint8_t kInvalidHandle = 0xA2;
  static constexpr uint8_t kInvalidSourceHandle = 0xA3;
  static constexpr uint8_t kInvalidSourceOffset = 0xA4;
  static constexpr uint8_t kInvalidDestinationHandle = 0xA5;
  static constexpr uint8_t kInvalidDestinationOffset = 0xA6;
  static constexpr uint8_t kInvalidLength = 0xA7;

  // `kb` of extended memory (at most 65,535, what the 16-bit functions can report).
  XmsDriver(Machine& machine, uint32_t kb);
  ~XmsDriver() override;
  XmsDriver(const XmsDriver&) = delete;
  XmsDriver& operator=(const XmsDriver&) = delete;

  // The far entry: function in AH, results in AX, BX, DX as the interface gives them.
  void Call(pc::Registers& regs);
  // Interrupt 2Fh: the driver's two functions; everything else goes to the previous handler.
  void Multiplex(pc::Registers& regs);

  uint32_t totalKb() const { return totalKb_; }

 private:
  struct Block {
    bool used = false;
    uint32_t startKb = 0;
    uint32_t sizeKb = 0;
  };
  // The functions of the far entry, by the number in AH as the published interface gives
  // them; a number with no row fails with kNotImplemented.
  struct Function {
    uint8_t number;
    const char* name;
    void (XmsDriver::*run)(pc::Registers&);
  };
  static const Function kFunctions[];
  // The two functions the driver answers at interrupt 2Fh, by AX.
  static constexpr uint16_t kInstallationCheck = 0x4300;
  static constexpr uint16_t kGetEntry = 0x4310;

  void Version(pc::Registers& regs);
  void QueryFree(pc::Registers& regs);
  void Allocate(pc::Registers& regs);
  void Free(pc::Registers& regs);
  void Move(pc::Registers& regs);
  void HandleInfo(pc::Registers& regs);
  Block* BlockFor(uint16_t handle);
  // The host bytes of `length` bytes at `offset` of a handle's block (0: conventional memory,
  // a segment:offset address), or the error code for an offset or a length out of range.
  uint8_t Locate(uint16_t handle, uint32_t offset, uint32_t length, bool source, uint8_t*& bytes);
  static void Fail(pc::Registers& regs, uint8_t error);

  Machine& machine_;
  uint32_t totalKb_ = 0;
  uint8_t* memory_ = nullptr;
  size_t bytes_ = 0;
  std::map<uint32_t, uint32_t> free_;              // first KB -> KB, neighbours merged
  std::array<Block, kHandleCount + 1> handles_{};  // handles 1..kHandleCount
  pc::FarPtr previousMultiplex_{};
};

}  // namespace zirv::platform
