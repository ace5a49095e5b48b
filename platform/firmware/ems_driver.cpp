/*
 * Serves expanded memory in 16 KB pages through a window of four: the interrupt's entry routine
 * reaches Call, which finds the function by AH in kFunctions and puts the function's result back
 * in AH. Allocate, Free and Reallocate move pages between the handles and the pool kept in
 * pageUsed_. Map and Restore change what the window shows, and they do it through Show, which
 * picks between swapping copies, copying one page in and mapping it for real, and keeps frame_,
 * slotPage_ and slotMode_ in step. A page has to leave the window before it goes back to the pool,
 * because its newest bytes may exist only there.
 */
#include "platform/firmware/ems_driver.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/pc.h"

#if defined(ZIRV_X86_VECTORS)
#include <immintrin.h>
#endif
#if defined(ZIRV_WASM_VECTORS)
#include <wasm_simd128.h>
#endif

namespace zirv::platform {

namespace {

// The entry routine is a plain function without an object, so the driver is looked up through the
// active machine; the constructor must have entered itself in services() before the first call.
EmsDriver& TheDriver() { return *ActiveMachine().services().ems; }
void EntryRoutine(pc::Registers& regs) { TheDriver().Call(regs); }

// Segment D000h times 16 gives the linear address D0000h.
constexpr uint32_t kFrameLinear = uint32_t(EmsDriver::kFrameSegment) * 16u;

}  // namespace

#if !defined(ZIRV_EMS_PLAIN_MEMORY)

// Makes the memory file and one view of all of it. Slots are mapped in 16 KB steps, and mmap takes
// only offsets that are multiples of the host's page: 4 KB pages divide 16 KB, 64 KB pages do not
// and are refused.
void EmsDriver::CreateStore(uint32_t pages) {
  long hostPage = sysconf(_SC_PAGESIZE);
  if (hostPage <= 0 || kPageBytes % uint32_t(hostPage) != 0) {
    throw std::runtime_error("expanded memory needs host pages that divide 16 KB");
  }
  fd_ = memfd_create("zirv-expanded", 0);
  if (fd_ < 0 || ftruncate(fd_, off_t(pages) * kPageBytes) != 0) {
    // This runs inside the constructor, and a constructor that throws gets no destructor call, so
    // the descriptor is closed here and again below when the mapping fails.
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot create the expanded memory");
  }
  viewBytes_ = size_t(pages) * kPageBytes;
  // mmap refuses a length of zero. With less than 16 KB asked for there are no pages, and view_
  // stays null.
  if (viewBytes_ > 0) {
    void* view = mmap(nullptr, viewBytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED) {
      close(fd_);
      throw std::runtime_error("cannot map the expanded memory");
    }
    view_ = static_cast<uint8_t*>(view);
  }
}

void EmsDriver::ReleaseStore() {
  if (view_) munmap(view_, viewBytes_);
  if (fd_ >= 0) close(fd_);
}

// Puts 16 KB of a file over one slot; MAP_FIXED replaces whatever was mapped at that address.
// `offset` counts bytes in `fd`: for the driver's own file it is page * 16 KB, for the machine's
// memory file it is the slot's linear address, such as D8000h for slot 2.
bool EmsDriver::MapSlot(int physical, int fd, long long offset) {
  uint8_t* at = SlotBytes(physical);
  // From here on the program can write to the page directly, so nothing may be assumed about its
  // zeros. The limit is raised before the mapping exists.
  if (fd == fd_) zeroFrom_[size_t(offset / kPageBytes)] = uint16_t(kPageBytes);
  void* p = mmap(at, kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, off_t(offset));
  return p != MAP_FAILED;
}

#endif

EmsDriver::EmsDriver(Machine& machine, uint32_t kb) : machine_(machine) {
  // Rounded down to whole pages: 100 KB gives 6 pages. The limit of 7FFFh keeps page numbers and
  // counts within 16 bits.
  uint32_t pages = kb / 16u;
  if (pages > 0x7FFF) throw std::invalid_argument("expanded memory is at most 512 MB");
  totalPages_ = uint16_t(pages);
  CreateStore(pages);
  pageUsed_.assign(pages, false);
  zeroFrom_.assign(pages, 0);  // a new memory file holds zeros
  // Sized once for the numbers 0 to 255, so a handle number is its index and the Handle pointers
  // that the functions hold stay valid.
  handles_.resize(kHandleCount + 1);
  handles_[0].open = true;  // the system's handle, with no pages

  // The device header: no next driver, a character device, and the name at offset 10 by
  // which programs know the driver is there.
  uint8_t* header = machine_.At(uint32_t(kSegment) * 16u);
  // Clears the 20h bytes up to the entry routine, which starts at offset 20h. The four FFh bytes
  // after that are the far pointer that ends a chain of DOS drivers.
  std::memset(header, 0, 0x20);
  std::memset(header, 0xFF, 4);
  header[4] = 0x00;
  header[5] = 0xC0;
  // Offsets 6 and 8 are the strategy and interrupt entries. Only their low bytes are written: the
  // entry offset 20h fits in one, and the high bytes are zero from the clearing above.
  header[6] = uint8_t(kEntry.offset);
  header[8] = uint8_t(kEntry.offset);
  std::memcpy(header + kNameOffset, "EMMXXXX0", 8);

  Routine entry;
  entry.name = "ems";
  entry.service = EntryRoutine;
  machine_.PlaceRoutine(kEntry, entry);
  // The vector has to point into the header's own segment, because programs look for the name at
  // offset 10 of that segment.
  machine_.SetVector(0x67, kEntry);
  machine_.services().ems = this;
}

EmsDriver::~EmsDriver() {
  // The slots are emptied while the store still exists: taking a copied page out writes it back
  // through view_, which ReleaseStore unmaps.
  for (int p = 0; p < kPhysicalPages; ++p) Show(p, Mapping{});
  ReleaseStore();
  // Cleared only if it still names this driver, so that another one registered since is left in
  // place.
  if (machine_.services().ems == this) machine_.services().ems = nullptr;
}

uint16_t EmsDriver::freePages() const {
  uint16_t n = 0;
  for (bool used : pageUsed_) n = uint16_t(n + (used ? 0 : 1));
  return n;
}

EmsDriver::Handle* EmsDriver::HandleFor(uint16_t handle) {
  // The range is tested before the vector is indexed. Handle 0 passes, since it is open from the
  // start and Free does not close it.
  if (handle > kHandleCount || !handles_[handle].open) return nullptr;
  return &handles_[handle];
}

namespace {

constexpr uint32_t kPiece = kEmsPiece;
constexpr uint8_t kZeroPiece[kPiece] = {};

#if defined(ZIRV_X86_VECTORS)

// The vector forms OR together the differences of a whole piece and test once at its end:
// pieces almost always match, so an early exit would only cost branches. The widest form
// holds a quarter of the shown piece in registers while it compares, writes back and copies
// in.

__attribute__((target("avx512f,avx512bw"))) bool EqualAvx512(const uint8_t* a, const uint8_t* b) {
  // An XOR leaves bits only where the two sides differ, so `differ` is zero at the end exactly
  // when all 1,024 bytes match.
  __m512i differ = _mm512_setzero_si512();
  for (uint32_t i = 0; i < kPiece; i += 64) {
    differ = _mm512_or_si512(
        differ, _mm512_xor_si512(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i)));
  }
  return _mm512_test_epi64_mask(differ, differ) == 0;
}

// A quarter of a piece at a time in registers: compared, written back where it differs and
// replaced by the new page's bytes, unless both are zeros. Against zeros the quarter's bits
// are only ORed together.
template <bool kBeforeZeros>
__attribute__((target("avx512f,avx512bw"))) inline __m512i QuarterChange(__m512i a, __m512i b,
                                                                         __m512i c, __m512i d,
                                                                         const uint8_t* before) {
  if (kBeforeZeros) return _mm512_or_si512(_mm512_or_si512(a, b), _mm512_or_si512(c, d));
  return _mm512_or_si512(_mm512_or_si512(_mm512_xor_si512(a, _mm512_loadu_si512(before)),
                                         _mm512_xor_si512(b, _mm512_loadu_si512(before + 64))),
                         _mm512_or_si512(_mm512_xor_si512(c, _mm512_loadu_si512(before + 128)),
                                         _mm512_xor_si512(d, _mm512_loadu_si512(before + 192))));
}

template <bool kBeforeZeros>
__attribute__((target("avx512f,avx512bw"))) inline bool ExchangeQuarters(
    uint8_t* shown, const uint8_t* before, uint8_t* stored, const uint8_t* next, bool zeros) {
  __m512i differ = _mm512_setzero_si512();
  // The four registers keep the shown bytes of this quarter, so `stored` can be written from them
  // and `shown` overwritten straight after. `next` must be another page than `stored`, or it would
  // be read after it had changed.
  for (uint32_t i = 0; i < kPiece; i += 256) {
    const __m512i a = _mm512_loadu_si512(shown + i);
    const __m512i b = _mm512_loadu_si512(shown + i + 64);
    const __m512i c = _mm512_loadu_si512(shown + i + 128);
    const __m512i d = _mm512_loadu_si512(shown + i + 192);
    // With kBeforeZeros `before` is null and is passed on without an offset; QuarterChange does
    // not read it in that form.
    const __m512i changed =
        QuarterChange<kBeforeZeros>(a, b, c, d, kBeforeZeros ? before : before + i);
    const bool quarterDiffers = _mm512_test_epi64_mask(changed, changed) != 0;
    if (quarterDiffers) {
      _mm512_storeu_si512(stored + i, a);
      _mm512_storeu_si512(stored + i + 64, b);
      _mm512_storeu_si512(stored + i + 128, c);
      _mm512_storeu_si512(stored + i + 192, d);
    }
    // An unchanged quarter may stay only when `zeros` is set: it then equals the stored zeros and
    // so the next page's zeros too. A changed one is replaced even if the new bytes are zeros, as
    // the old ones are still in the frame.
    if (quarterDiffers || !zeros) {
      for (uint32_t k = 0; k < 256; k += 64) {
        _mm512_storeu_si512(shown + i + k, _mm512_loadu_si512(next + i + k));
      }
    }
    differ = _mm512_or_si512(differ, changed);
  }
  return _mm512_test_epi64_mask(differ, differ) != 0;
}

__attribute__((target("avx512f,avx512bw"))) bool ExchangeAvx512(uint8_t* shown,
                                                                const uint8_t* before,
                                                                uint8_t* stored,
                                                                const uint8_t* next, bool zeros) {
  // The null test is made once per piece and picks the template form, which keeps it out of the
  // inner loop.
  return before ? ExchangeQuarters<false>(shown, before, stored, next, zeros)
                : ExchangeQuarters<true>(shown, before, stored, next, zeros);
}

__attribute__((target("avx2"))) bool EqualAvx2(const uint8_t* a, const uint8_t* b) {
  __m256i differ = _mm256_setzero_si256();
  for (uint32_t i = 0; i < kPiece; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    differ = _mm256_or_si256(differ, _mm256_xor_si256(x, y));
  }
  // testz gives 1 when the AND of its operands is zero; with `differ` on both sides that means no
  // bit differed.
  return _mm256_testz_si256(differ, differ) != 0;
}

__attribute__((target("avx2"))) void CopyAvx2(uint8_t* to, const uint8_t* from) {
  for (uint32_t i = 0; i < kPiece; i += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)));
  }
}

#endif

#if defined(ZIRV_WASM_VECTORS)
// The differences ORed together over the whole piece, as in the x86 forms. The copies stay
// the C library's: a build with bulk memory makes each one a single memory.copy.
bool EqualSimd128(const uint8_t* a, const uint8_t* b) {
  // Each turn covers 64 bytes in four 16-byte vectors, so a piece takes 16 turns.
  v128_t differ = wasm_i8x16_splat(0);
  for (uint32_t i = 0; i < kPiece; i += 64) {
    const v128_t d0 = wasm_v128_xor(wasm_v128_load(a + i), wasm_v128_load(b + i));
    const v128_t d1 = wasm_v128_xor(wasm_v128_load(a + i + 16), wasm_v128_load(b + i + 16));
    const v128_t d2 = wasm_v128_xor(wasm_v128_load(a + i + 32), wasm_v128_load(b + i + 32));
    const v128_t d3 = wasm_v128_xor(wasm_v128_load(a + i + 48), wasm_v128_load(b + i + 48));
    differ = wasm_v128_or(differ, wasm_v128_or(wasm_v128_or(d0, d1), wasm_v128_or(d2, d3)));
  }
  return !wasm_v128_any_true(differ);
}
#endif

// The exchange in steps over the whole piece: compare, write back, copy in.
template <bool (*Equal)(const uint8_t*, const uint8_t*), void (*Copy)(uint8_t*, const uint8_t*)>
bool ExchangeInSteps(uint8_t* shown, const uint8_t* before, uint8_t* stored, const uint8_t* next,
                     bool zeros) {
  // The order matters: the program's bytes must reach `stored` before `next` overwrites them in
  // the frame. When the piece is unchanged and `zeros` is set, neither copy is made.
  const bool differs = !Equal(shown, before ? before : kZeroPiece);
  if (differs) Copy(stored, shown);
  if (differs || !zeros) Copy(shown, next);
  return differs;
}

bool EqualPlain(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, kPiece) == 0; }
void CopyPlain(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, kPiece); }

// A whole page exchange, piece by piece: gives the outgoing page's new zeroFrom.
template <typename Piece>
inline __attribute__((always_inline)) uint32_t ExchangePageWith(Piece piece, uint8_t* shown,
                                                                uint8_t* stored,
                                                                const uint8_t* next,
                                                                uint32_t storedZeroFrom,
                                                                uint32_t nextZeroFrom) {
  // Pieces at or above storedZeroFrom are compared with zeros and the stored page is not read. The
  // limit rises only when such a piece turns out changed: with storedZeroFrom 5120 and a change in
  // the piece at 7168 the result is 8192. It does not fall again when the program writes zeros,
  // which is still correct, as it promises zeros only above itself. It stays a multiple of the
  // piece size.
  uint32_t zeroFrom = storedZeroFrom;
  for (uint32_t at = 0; at < EmsDriver::kPageBytes; at += kPiece) {
    const bool knownZero = at >= storedZeroFrom;
    const bool differs = piece(shown + at, knownZero ? nullptr : stored + at, stored + at,
                               next + at, knownZero && at >= nextZeroFrom);
    if (differs && knownZero) zeroFrom = at + kPiece;
  }
  return zeroFrom;
}

#if defined(ZIRV_X86_VECTORS)
__attribute__((target("avx512f,avx512bw"))) uint32_t ExchangePageAvx512(uint8_t* shown,
                                                                        uint8_t* stored,
                                                                        const uint8_t* next,
                                                                        uint32_t storedZeroFrom,
                                                                        uint32_t nextZeroFrom) {
  // The same loop compiled with the AVX-512 target, so that the piece routine, which needs that
  // target, can be inlined into it.
  return ExchangePageWith(ExchangeAvx512, shown, stored, next, storedZeroFrom, nextZeroFrom);
}
#endif

uint32_t ExchangePage(uint8_t* shown, uint8_t* stored, const uint8_t* next, uint32_t storedZeroFrom,
                      uint32_t nextZeroFrom, pc::VectorLevel level) {
#if defined(ZIRV_X86_VECTORS)
  // The widest form is chosen once for the whole page; the other levels choose their form again at
  // each piece through EmsExchangePiece.
  if (level == pc::VectorLevel::Avx512) {
    return ExchangePageAvx512(shown, stored, next, storedZeroFrom, nextZeroFrom);
  }
#endif
  auto piece = [level](uint8_t* s, const uint8_t* b, uint8_t* t, const uint8_t* n, bool z) {
    return EmsExchangePiece(s, b, t, n, z, level);
  };
  return ExchangePageWith(piece, shown, stored, next, storedZeroFrom, nextZeroFrom);
}

}  // namespace

bool EmsPiecesEqual(const uint8_t* a, const uint8_t* b, pc::VectorLevel level) {
#if defined(ZIRV_X86_VECTORS)
  switch (level) {
    case pc::VectorLevel::Avx512:
      return EqualAvx512(a, b);
    case pc::VectorLevel::Avx2:
      return EqualAvx2(a, b);
    case pc::VectorLevel::Sse2:  // the C library's own forms do better at this width
    case pc::VectorLevel::Simd128:
    case pc::VectorLevel::Portable:
      break;
  }
#elif defined(ZIRV_WASM_VECTORS)
  // This test depends on the order of the values in VectorLevel: each level from Simd128 up takes
  // the vector form.
  if (level >= pc::VectorLevel::Simd128) return EqualSimd128(a, b);
#else
  (void)level;
#endif
  return EqualPlain(a, b);
}

bool EmsExchangePiece(uint8_t* shown, const uint8_t* before, uint8_t* stored, const uint8_t* next,
                      bool zeros, pc::VectorLevel level) {
#if defined(ZIRV_X86_VECTORS)
  switch (level) {
    case pc::VectorLevel::Avx512:
      return ExchangeAvx512(shown, before, stored, next, zeros);
    case pc::VectorLevel::Avx2:
      return ExchangeInSteps<EqualAvx2, CopyAvx2>(shown, before, stored, next, zeros);
    case pc::VectorLevel::Sse2:  // the C library's own forms do better at this width
    case pc::VectorLevel::Simd128:
    case pc::VectorLevel::Portable:
      break;
  }
#elif defined(ZIRV_WASM_VECTORS)
  if (level >= pc::VectorLevel::Simd128) {
    return ExchangeInSteps<EqualSimd128, CopyPlain>(shown, before, stored, next, zeros);
  }
#else
  (void)level;
#endif
  return ExchangeInSteps<EqualPlain, CopyPlain>(shown, before, stored, next, zeros);
}

uint8_t* EmsDriver::SlotBytes(int physical) const {
  // Slot 3, for example, starts at D0000h + 3 * 4000h = DC000h.
  return machine_.memory() + kFrameLinear + uint32_t(physical) * kPageBytes;
}

void EmsDriver::WriteBack(int physical) {
  size_t slot = size_t(physical);
  // Only a copied slot holds bytes that the store may lack: an aliased slot is the store itself,
  // and an own slot shows no page. The slot's mode and page are left as they are for the caller to
  // change.
  if (slotMode_[slot] != SlotMode::Copied) return;
  const size_t page = size_t(slotPage_[slot]);
  uint8_t* stored = view_ + page * kPageBytes;
  const uint8_t* shown = SlotBytes(physical);
  const pc::VectorLevel level = pc::HostVectorLevel();
  // Only the pieces the program changed are written; below zeroFrom the shown bytes are
  // compared with the stored ones, above it with zeros (the stored ones).
  const uint32_t storedZeroFrom = zeroFrom_[page];
  uint32_t zeroFrom = storedZeroFrom;
  for (uint32_t at = 0; at < kPageBytes; at += kPiece) {
    const uint8_t* before = at < storedZeroFrom ? stored + at : kZeroPiece;
    if (EmsPiecesEqual(shown + at, before, level)) continue;
    std::memcpy(stored + at, shown + at, kPiece);
    zeroFrom = std::max(zeroFrom, at + kPiece);
  }
  // Must be stored along with the bytes: a limit left too low would make a later compare or
  // exchange take changed pieces for zeros.
  zeroFrom_[page] = uint16_t(zeroFrom);
}

void EmsDriver::Exchange(int physical, int32_t incoming) {
  // The slot must be in Copied mode, and `incoming` must not be shown in another slot, where newer
  // bytes than those in the store could exist. Only bytes and the zero limit change here; Show
  // updates slotPage_ and frame_.
  const size_t outgoing = size_t(slotPage_[size_t(physical)]);
  uint8_t* stored = view_ + outgoing * kPageBytes;
  const uint8_t* next = view_ + size_t(incoming) * kPageBytes;
  uint8_t* shown = SlotBytes(physical);
  // Each piece goes back if the program changed it and the new page's piece comes in while
  // the shown one is still in the cache. A piece of zeros in the frame that is zeros in the
  // new page too stays as it is.
  const uint32_t zeroFrom = ExchangePage(shown, stored, next, zeroFrom_[outgoing],
                                         zeroFrom_[size_t(incoming)], pc::HostVectorLevel());
  zeroFrom_[outgoing] = uint16_t(zeroFrom);
}

bool EmsDriver::Show(int physical, Mapping mapping) {
  size_t slot = size_t(physical);
  uint8_t* at = SlotBytes(physical);
  // The logical page is not checked against the handle's list here; Map and Restore check it
  // before they call.
  int32_t page =
      mapping.handle >= 0 ? int32_t(handles_[size_t(mapping.handle)].pages[mapping.logical]) : -1;
  // A page that is shown already is not copied in again, which would overwrite what the program
  // has written in the frame since. Clearing a slot that shows no page ends here too.
  if (page == slotPage_[slot] && (page >= 0 || slotMode_[slot] == SlotMode::Own)) {
    frame_[slot] = mapping;
    return true;
  }

  bool elsewhere = false;
  for (int q = 0; q < kPhysicalPages; ++q) {
    if (q != physical && page >= 0 && slotPage_[size_t(q)] == page) elsewhere = true;
  }
  // Without real mapping two views cannot be one page: the frame stays as it was.
  if (elsewhere && !kCanAlias) return false;
  // The saved memory in ownMemory_ stays untouched: the slot goes from one copy to another, and
  // what lies beneath is the same.
  if (slotMode_[slot] == SlotMode::Copied && page >= 0 && !elsewhere) {
    // One copied page for another, the mixer's common case.
    Exchange(physical, page);
    slotPage_[slot] = page;
    frame_[slot] = mapping;
    return true;
  }

  // Take the old page out of this slot; the PC's own memory shows there again.
  WriteBack(physical);
  bool ok = true;
  if (slotMode_[slot] == SlotMode::Copied) {
    std::memcpy(at, ownMemory_[slot].data(), kPageBytes);
  } else if (slotMode_[slot] == SlotMode::Aliased) {
    ok = MapSlot(physical, machine_.memoryFd(),
                 (long long)(kFrameLinear + uint32_t(physical) * kPageBytes));
  }
  // The slot is recorded as empty before a new page is tried, so a failure further down does not
  // leave it claiming a page.
  slotMode_[slot] = SlotMode::Own;
  slotPage_[slot] = -1;
  frame_[slot] = Mapping{};
  if (!ok) return false;

  if (page < 0) return true;
  // A page is in Copied mode in at most one slot, and then no other slot shows it; pages seen in
  // several slots are aliased in each. Any slot found here therefore tells how the page is shown
  // now.
  int other = -1;
  for (int q = 0; q < kPhysicalPages; ++q) {
    if (q != physical && slotPage_[size_t(q)] == page) other = q;
  }
  if (other < 0) {
    // The bytes beneath are saved before the page covers them; both copies go through the same
    // frame addresses.
    std::memcpy(ownMemory_[slot].data(), at, kPageBytes);
    std::memcpy(at, view_ + size_t(page) * kPageBytes, kPageBytes);
    slotMode_[slot] = SlotMode::Copied;
  } else {
    // The page is visible elsewhere already: both views become the page itself.
    size_t o = size_t(other);
    if (slotMode_[o] == SlotMode::Copied) {
      // The other slot's changes must be in the file before the file is mapped over it, or both
      // views would show the older bytes.
      WriteBack(other);
      if (!MapSlot(other, fd_, (long long)page * kPageBytes)) return false;
      slotMode_[o] = SlotMode::Aliased;
    }
    if (!MapSlot(physical, fd_, (long long)page * kPageBytes)) return false;
    slotMode_[slot] = SlotMode::Aliased;
  }
  slotPage_[slot] = page;
  frame_[slot] = mapping;
  return true;
}

void EmsDriver::Unshow(uint16_t handle, uint16_t fromLogical) {
  for (int p = 0; p < kPhysicalPages; ++p) {
    const Mapping& m = frame_[size_t(p)];
    // Logical pages from fromLogical up are taken out; 0 takes out all of the handle's pages. Call
    // this before the pages are marked free, because Show may still write to them.
    if (m.handle == int32_t(handle) && m.logical >= fromLogical) Show(p, Mapping{});
  }
}

bool EmsDriver::GrowHandle(Handle& h, uint32_t pages) {
  // Takes the lowest free pages, which need not be adjacent: with pages 0 and 2 in use, a new
  // handle of three gets 1, 3 and 4. Pages already held keep their logical numbers. Both callers
  // compare with freePages() first, so the list reaches the wanted size.
  for (uint16_t page = 0; page < totalPages_ && h.pages.size() < pages; ++page) {
    if (pageUsed_[page]) continue;
    pageUsed_[page] = true;
    h.pages.push_back(page);
  }
  return h.pages.size() == pages;
}

// Call searches the rows from the top, so their order is free; a new function needs a row here and
// a member of the same signature.
const EmsDriver::Function EmsDriver::kFunctions[] = {
    {0x40, "get status", &EmsDriver::Status},
    {0x41, "get page frame", &EmsDriver::PageFrame},
    {0x42, "get page counts", &EmsDriver::PageCounts},
    {0x43, "allocate pages", &EmsDriver::Allocate},
    {0x44, "map page", &EmsDriver::Map},
    {0x45, "free pages", &EmsDriver::Free},
    {0x46, "get version", &EmsDriver::Version},
    {0x47, "save mapping", &EmsDriver::Save},
    {0x48, "restore mapping", &EmsDriver::Restore},
    {0x4B, "get handle count", &EmsDriver::HandleCount},
    {0x4C, "get handle pages", &EmsDriver::HandlePages},
    {0x51, "reallocate pages", &EmsDriver::Reallocate},
};

void EmsDriver::Call(pc::Registers& regs) {
  for (const Function& f : kFunctions) {
    if (f.number == regs.ah()) {
      // The function runs first and AH is written last, so a function hands back results in the
      // other registers and its status only by its return value.
      regs.setAh((this->*f.run)(regs));
      return;
    }
  }
  regs.setAh(kUnknownFunction);
}

uint8_t EmsDriver::Status(pc::Registers&) { return 0; }

uint8_t EmsDriver::PageFrame(pc::Registers& regs) {
  regs.setBx(kFrameSegment);
  return 0;
}

uint8_t EmsDriver::PageCounts(pc::Registers& regs) {
  regs.setBx(freePages());
  regs.setDx(totalPages_);
  return 0;
}

uint8_t EmsDriver::Version(pc::Registers& regs) {
  regs.setAl(0x40);  // version 4.0
  return 0;
}

uint8_t EmsDriver::HandleCount(pc::Registers& regs) {
  uint16_t open = 0;
  // Handle 0 is counted as well, so the answer is at least 1.
  for (const Handle& h : handles_) open = uint16_t(open + (h.open ? 1 : 0));
  regs.setBx(open);
  return 0;
}

uint8_t EmsDriver::HandlePages(pc::Registers& regs) {
  const Handle* h = HandleFor(regs.dx());
  if (!h) return kInvalidHandle;
  regs.setBx(uint16_t(h->pages.size()));
  return 0;
}

uint8_t EmsDriver::Allocate(pc::Registers& regs) {
  uint16_t pages = regs.bx();
  if (pages == 0) return kZeroPages;
  // The two refusals differ: with 64 pages in all and 10 free, a request for 65 gets 87h and one
  // for 20 gets 88h. Either way the shortage is noted on the machine and no page or handle is
  // taken.
  if (pages > freePages()) {
    machine_.NoteFailure("the expanded-memory driver could not give " + std::to_string(pages) +
                         (pages == 1 ? " page" : " pages") +
                         " of 16 KB: " + std::to_string(freePages()) + " of its " +
                         std::to_string(totalPages_) + " are free");
    return pages > totalPages_ ? kMorePagesThanExist : kNotEnoughFreePages;
  }
  // Starts at 1 because 0 is the system's. The lowest closed number is used again, and the fresh
  // Handle drops any state left from its last use.
  for (uint16_t id = 1; id <= kHandleCount; ++id) {
    Handle& h = handles_[id];
    if (h.open) continue;
    h = Handle{};
    h.open = true;
    GrowHandle(h, pages);
    regs.setDx(id);
    return 0;
  }
  return kNoHandleFree;
}

uint8_t EmsDriver::Map(pc::Registers& regs) {
  uint16_t id = regs.dx();
  Handle* h = HandleFor(id);
  if (!h) return kInvalidHandle;
  uint8_t physical = regs.al();
  if (physical >= kPhysicalPages) return kPhysicalPageInvalid;
  uint16_t logical = regs.bx();
  Mapping mapping;
  // Unmapping needs a valid handle and physical page too. FFFFh cannot be mistaken for a logical
  // page, since a handle holds at most 7FFFh of them.
  if (logical != kUnmap) {
    if (logical >= h->pages.size()) return kLogicalPageOutOfRange;
    mapping.handle = id;
    mapping.logical = logical;
  }
  return Show(physical, mapping) ? 0 : kInternalError;
}

uint8_t EmsDriver::Free(pc::Registers& regs) {
  uint16_t id = regs.dx();
  Handle* h = HandleFor(id);
  if (!h) return kInvalidHandle;
  // Refused before anything changes; Restore has to use up the saved mapping first.
  if (h->saved) return kMappingSaved;
  // A page given back must not stay visible in the frame, where it could show another
  // handle's data later.
  Unshow(id, 0);
  // Only the ownership ends: the bytes and their zeroFrom_ limit stay with the page, so the next
  // handle to get it finds the old contents.
  for (uint16_t page : h->pages) pageUsed_[page] = false;
  h->pages.clear();
  // The system's handle loses its pages but stays open, so Reallocate can give it pages again.
  if (id != 0) h->open = false;
  return 0;
}

uint8_t EmsDriver::Save(pc::Registers& regs) {
  Handle* h = HandleFor(regs.dx());
  if (!h) return kInvalidHandle;
  if (h->saved) return kSaveAreaInUse;
  // All four slots are saved, whichever handles they belong to, as mappings and not as page
  // contents. There is one save per handle; a second is refused until Restore.
  h->saveArea = frame_;
  h->saved = true;
  return 0;
}

uint8_t EmsDriver::Restore(pc::Registers& regs) {
  Handle* h = HandleFor(regs.dx());
  if (!h) return kInvalidHandle;
  if (!h->saved) return kNoSavedMapping;
  // The save is used up here, even if a page below cannot be shown.
  h->saved = false;
  bool ok = true;
  // Works on a copy, in which mappings that no longer hold are turned into empty ones.
  std::array<Mapping, kPhysicalPages> wanted = h->saveArea;
  for (Mapping& m : wanted) {
    // A page freed or cut off since the save is not shown again.
    if (m.handle >= 0) {
      const Handle& owner = handles_[size_t(m.handle)];
      if (!owner.open || m.logical >= owner.pages.size()) m = Mapping{};
    }
  }
  // Reads frame_ afresh at each call, so the last loop sees what the loop before it has cleared.
  auto differs = [&](int p) {
    return frame_[size_t(p)].handle != wanted[size_t(p)].handle ||
           frame_[size_t(p)].logical != wanted[size_t(p)].logical;
  };
  if (!kCanAlias) {
    // A page that moved must leave its new place before it is shown in its old one.
    for (int p = 0; p < kPhysicalPages; ++p) {
      // If two slots are to swap pages, showing the first would find its page still in the second
      // and be refused; with both emptied first, each page is free to go in. Show stands before
      // `&& ok`, so the remaining slots are still handled after a failure.
      if (differs(p)) ok = Show(p, Mapping{}) && ok;
    }
  }
  for (int p = 0; p < kPhysicalPages; ++p) {
    if (differs(p)) ok = Show(p, wanted[size_t(p)]) && ok;
  }
  return ok ? 0 : kInternalError;
}

uint8_t EmsDriver::Reallocate(pc::Registers& regs) {
  uint16_t id = regs.dx();
  Handle* h = HandleFor(id);
  if (!h) return kInvalidHandle;
  // A size of 0 is allowed and leaves the handle open without pages. With 64 pages in all, 10 held
  // and 20 free, a request for 40 exceeds the 30 within reach and gets 88h, while the handle keeps
  // its 10.
  uint32_t pages = regs.bx();
  uint32_t held = uint32_t(h->pages.size());
  uint8_t status = 0;
  if (pages > totalPages_) {
    status = kMorePagesThanExist;
  } else if (pages > held + freePages()) {
    status = kNotEnoughFreePages;
  } else if (pages > held) {
    GrowHandle(*h, pages);
  } else if (pages < held) {
    // The pages to be cut off leave the frame while they still belong to the handle. The first
    // ones stay, so their logical numbers do not change.
    Unshow(id, uint16_t(pages));
    for (uint32_t i = pages; i < held; ++i) pageUsed_[h->pages[i]] = false;
    h->pages.resize(pages);
  }
  // BX gets the count really held, after a refusal too; only an invalid handle leaves it alone.
  regs.setBx(uint16_t(h->pages.size()));
  return status;
}

}  // namespace zirv::platform
