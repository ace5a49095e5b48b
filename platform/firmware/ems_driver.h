// The expanded-memory driver: interrupt 67h, with its device header ("EMMXXXX0" at offset
// 10 of the vector's segment) in low memory. Its 16 KB pages live in a memory file of their
// own; mapping a logical page into one of the four physical pages of the frame at D000h maps
// that page of the file over the PC's memory there, so two physical pages that show the same
// logical page are the very same bytes.
//
// Where pages cannot be mapped (a system without memory files, or one linear memory such as
// WebAssembly's), ZIRV_EMS_PLAIN_MEMORY keeps the pages in plain memory instead: they are
// copied into the frame and back, and a logical page shown in two physical pages at once is
// refused with status 80h, since the two views could not be the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace zirv::platform {

// The driver's work on one piece of a page (kEmsPiece bytes), in the fastest form the host's
// vector level allows; every form does what the plain one does, byte for byte.
constexpr uint32_t kEmsPiece = 1024;
// Whether the pieces at `a` and `b` hold the same bytes.
bool EmsPiecesEqual(const uint8_t* a, const uint8_t* b, pc::VectorLevel level);
// One piece of a page exchange. `before` holds what `stored` holds, or is null where that
// piece is known to hold only zeros; afterwards `stored` holds the shown piece's bytes and the
// shown piece holds `next`'s. `zeros` tells that the stored and the next piece both hold only
// zeros, so that a shown piece of zeros needs no copy. Gives whether the shown piece differed
// from the stored one.
bool EmsExchangePiece(uint8_t* shown, const uint8_t* before, uint8_t* stored, const uint8_t* next,
                      bool zeros, pc::VectorLevel level);

class EmsDriver : public Component {
 public:
  static constexpr uint16_t kSegment = 0x0600;  // device header and entry
  static constexpr uint16_t kNameOffset = 10;
  static constexpr pc::FarPtr kEntry{0x0020, kSegment};
  static constexpr uint16_t kFrameSegment = 0xD000;
  static constexpr uint32_t kPageBytes = 0x4000;
  static constexpr int kPhysicalPages = 4;
  static constexpr uint16_t kHandleCount = 255;  // handle 0 belongs to the system
  static constexpr uint16_t kUnmap = 0xFFFF;
#if defined(ZIRV_EMS_PLAIN_MEMORY)
  static constexpr bool kCanAlias = false;
#else
  static constexpr bool kCanAlias = true;
#endif

  // Status codes in AH.
  static constexpr uint8_t kInternalError = 0x80;
  static constexpr uint8_t kInvalidHandle = 0x83;
  static constexpr uint8_t kUnknownFunction = 0x84;
  static constexpr uint8_t kNoHandleFree = 0x85;
  static constexpr uint8_t kMappingSaved = 0x86;  // free with a saved mapping
  static constexpr uint8_t kMorePagesThanExist = 0x87;
  static constexpr uint8_t kNotEnoughFreePages = 0x88;
  static constexpr uint8_t kZeroPages = 0x89;
  static constexpr uint8_t kLogicalPageOutOfRange = 0x8A;
  static constexpr uint8_t kPhysicalPageInvalid = 0x8B;
  static constexpr uint8_t kSaveAreaInUse = 0x8D;
  static constexpr uint8_t kNoSavedMapping = 0x8E;

  // `kb` of expanded memory, in whole pages.
  EmsDriver(Machine& machine, uint32_t kb);
  ~EmsDriver() override;
  EmsDriver(const EmsDriver&) = delete;
  EmsDriver& operator=(const EmsDriver&) = delete;

  // Interrupt 67h: function in AH, status back in AH.
  void Call(pc::Registers& regs);

  uint16_t totalPages() const { return totalPages_; }
  uint16_t freePages() const;
  // What physical page 0..3 of the frame shows: a handle's logical page, or (handle -1) the
  // PC's own memory.
  struct FramePage {
    int32_t handle = -1;
    uint16_t logical = 0;
  };
  FramePage framePage(int physical) const {
    const Mapping& m = frame_[size_t(physical & 3)];
    return {m.handle, m.logical};
  }

 private:
  struct Mapping {
    int32_t handle = -1;  // -1: the frame shows the PC's own memory
    uint16_t logical = 0;
  };
  struct Handle {
    bool open = false;
    std::vector<uint16_t> pages;  // logical page -> page of the memory file
    bool saved = false;
    std::array<Mapping, kPhysicalPages> saveArea{};
  };

  // The functions the driver answers, by the number in AH as the published interface gives
  // them: what each is called and does; each returns the status for AH. A number with no row
  // is answered with kUnknownFunction.
  struct Function {
    uint8_t number;
    const char* name;
    uint8_t (EmsDriver::*run)(pc::Registers&);
  };
  static const Function kFunctions[];

  uint8_t Status(pc::Registers& regs);
  uint8_t PageFrame(pc::Registers& regs);
  uint8_t PageCounts(pc::Registers& regs);
  uint8_t Version(pc::Registers& regs);
  uint8_t HandleCount(pc::Registers& regs);
  uint8_t HandlePages(pc::Registers& regs);
  uint8_t Allocate(pc::Registers& regs);
  uint8_t Map(pc::Registers& regs);
  uint8_t Free(pc::Registers& regs);
  uint8_t Save(pc::Registers& regs);
  uint8_t Restore(pc::Registers& regs);
  uint8_t Reallocate(pc::Registers& regs);
  Handle* HandleFor(uint16_t handle);
  // Makes physical page `physical` show `mapping` (or the PC's memory).
  bool Show(int physical, Mapping mapping);
  // Every physical page that shows a page the handle no longer holds goes back to the
  // PC's memory.
  void Unshow(uint16_t handle, uint16_t fromLogical);
  bool GrowHandle(Handle& h, uint32_t pages);

  Machine& machine_;
  int fd_ = -1;
  uint16_t totalPages_ = 0;
  std::vector<bool> pageUsed_;
  std::vector<Handle> handles_;
  std::array<Mapping, kPhysicalPages> frame_{};
  // How each physical page shows its logical page. A page shown in one place only holds a
  // copy in the frame, written back when the page goes: copying costs far less than remapping
  // (a system call and page faults), and the mixer changes its pages at every interrupt. The
  // write-back compares before it writes, so a page the mixer only read goes back at the cost
  // of reading it. A page shown in two places at once is mapped there for real, so that both
  // views are the same bytes.
  enum class SlotMode : uint8_t { Own, Copied, Aliased };
  std::array<SlotMode, kPhysicalPages> slotMode_{};
  std::array<int32_t, kPhysicalPages> slotPage_{-1, -1, -1, -1};  // page of the memory file
  // The PC's own memory under a slot while a copy covers it, shown again on unmapping.
  std::array<std::array<uint8_t, 0x4000>, 4> ownMemory_{};
  uint8_t* view_ = nullptr;  // the whole memory file, for the copies
  size_t viewBytes_ = 0;
  // For each page of the memory file, an offset from which on it is known to hold only
  // zeros (kPageBytes: nothing known). Samples seldom fill their last page; the copies skip
  // what is zero in both the outgoing and the incoming page. A page mapped for real may be
  // written without the driver seeing it, so it is known no more.
  std::vector<uint16_t> zeroFrom_;
  // The store of the pages (view_ over `pages` pages of zeros), its release, and the real
  // mapping of a slot: the memory-file backend or the plain one.
  void CreateStore(uint32_t pages);
  void ReleaseStore();
  bool MapSlot(int physical, int fd, long long offset);
  void WriteBack(int physical);
  // One copied page for another in a slot: the old one written back and the new one copied
  // in, piece by piece in one pass.
  void Exchange(int physical, int32_t incoming);
  uint8_t* SlotBytes(int physical) const;
};

}  // namespace zirv::platform
