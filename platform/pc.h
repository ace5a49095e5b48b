// The program's view of the PC it runs on: ports, the interrupt flag, the vector table,
// memory, the BIOS, DOS and the language runtime. This is the only platform header that
// program code (intro/, graphics/, player/, sound/, memory/) includes; nothing here shows
// how a device is modelled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zirv::pc {

// A real-mode address as the vector table and the drivers store it.
struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;
  friend bool operator==(FarPtr, FarPtr) = default;
};

constexpr uint32_t LinearAddress(FarPtr p) { return uint32_t(p.segment) * 16u + p.offset; }

// The processor registers a driver call or a software interrupt takes and gives.
struct Registers {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
  uint16_t ds = 0, es = 0;
  uint16_t flags = 0;

  uint16_t ax() const { return uint16_t(eax); }
  uint16_t bx() const { return uint16_t(ebx); }
  uint16_t cx() const { return uint16_t(ecx); }
  uint16_t dx() const { return uint16_t(edx); }
  uint16_t si() const { return uint16_t(esi); }
  uint16_t di() const { return uint16_t(edi); }
  uint8_t al() const { return uint8_t(eax); }
  uint8_t ah() const { return uint8_t(eax >> 8); }
  uint8_t bl() const { return uint8_t(ebx); }
  uint8_t bh() const { return uint8_t(ebx >> 8); }
  void setAx(uint16_t v) { eax = (eax & 0xFFFF0000u) | v; }
  void setBx(uint16_t v) { ebx = (ebx & 0xFFFF0000u) | v; }
  void setCx(uint16_t v) { ecx = (ecx & 0xFFFF0000u) | v; }
  void setDx(uint16_t v) { edx = (edx & 0xFFFF0000u) | v; }
  void setSi(uint16_t v) { esi = (esi & 0xFFFF0000u) | v; }
  void setDi(uint16_t v) { edi = (edi & 0xFFFF0000u) | v; }
  void setAl(uint8_t v) { eax = (eax & 0xFFFFFF00u) | v; }
  void setAh(uint8_t v) { eax = (eax & 0xFFFF00FFu) | (uint32_t(v) << 8); }
  void setBl(uint8_t v) { ebx = (ebx & 0xFFFFFF00u) | v; }
  void setBh(uint8_t v) { ebx = (ebx & 0xFFFF00FFu) | (uint32_t(v) << 8); }
};

constexpr uint16_t kInterruptFlag = 0x0200;
constexpr uint16_t kCarryFlag = 0x0001;

// A hardware interrupt handler of the program. It keeps nothing of the interrupted code's
// registers because the C++ around it keeps them; returning is the IRET.
using InterruptRoutine = void (*)();
// A routine entered with registers: a software interrupt service or a driver's far entry.
using ServiceRoutine = void (*)(Registers&);

// ---- Ports -------------------------------------------------------------------------------
uint8_t In8(uint16_t port);
void Out8(uint16_t port, uint8_t value);
uint16_t In16(uint16_t port);
void Out16(uint16_t port, uint16_t value);

// ---- Interrupt flag ----------------------------------------------------------------------
void DisableInterrupts();           // CLI
void EnableInterrupts();            // STI: interrupts that are due are taken here
uint16_t SaveFlags();               // PUSHF
void RestoreFlags(uint16_t flags);  // POPF
bool InterruptsEnabled();

// ---- Vector table ------------------------------------------------------------------------
// The far address of a program routine. The name is what reports and traces show; the same
// routine always gets the same address.
FarPtr RoutineAddress(const char* name, InterruptRoutine routine);
FarPtr ServiceAddress(const char* name, ServiceRoutine routine);
FarPtr GetVector(uint8_t number);
void SetVector(uint8_t number, FarPtr handler);
// Calls a handler as the hardware would: flags pushed, interrupts disabled, far call; the
// flags come back with the IRET. Used to chain to a saved previous handler.
void CallInterruptHandler(FarPtr handler);
// A software interrupt (INT n) with registers in and out.
void Interrupt(uint8_t number, Registers& regs);
// A far call into a driver entry point (the XMS driver).
void CallFar(FarPtr entry, Registers& regs);

// ---- Memory ------------------------------------------------------------------------------
// Host pointers into the PC's first megabyte (and the 64 KB above it that segment:offset can
// reach). A block from the heap starts at offset 0 of its segment, so 16-bit offsets into it
// wrap at 65,536 exactly as the program computes them.
uint8_t* Memory(FarPtr address);
uint8_t* MemoryLinear(uint32_t linear);
inline uint8_t* SegmentBase(uint16_t segment) { return Memory(FarPtr{0, segment}); }
constexpr uint16_t kDisplaySegment = 0xA000;

// ---- Runtime heap (conventional memory, paragraph granular) -------------------------------
// A request that cannot be met ends the program with runtime error 203.
FarPtr GetMem(uint32_t bytes);
void FreeMem(FarPtr block, uint32_t bytes);
uint32_t MemAvail();  // bytes free in all
uint32_t MaxAvail();  // largest free block

// ---- BIOS --------------------------------------------------------------------------------
// The 32-bit count at 0040:006C. Reading it in a loop is a wait: time passes between reads
// whose answer could not have changed.
uint32_t BiosTickCount();

// ---- DOS: command line, environment, console ----------------------------------------------
int ParamCount();
std::string ParamStr(int index);            // 1-based, as DOS programs count them
std::string GetEnv(std::string_view name);  // empty when absent
void WriteChar(char c);                     // one character through DOS output
void WriteText(std::string_view text);
void WriteLine(std::string_view text);  // text and a line break
// Waits for a key in the BIOS keyboard buffer and returns its character, unechoed.
char ReadKey();

// ---- DOS: files on drive C (error numbers as DOS gives them; 0 = success) ----------------
constexpr uint16_t kDosFileNotFound = 2;
constexpr uint16_t kDosPathNotFound = 3;
constexpr uint16_t kDosTooManyOpenFiles = 4;
constexpr uint16_t kDosAccessDenied = 5;
constexpr uint16_t kDosInvalidHandle = 6;
constexpr uint16_t kDosInvalidDrive = 15;

enum class SeekOrigin : uint8_t { Start = 0, Current = 1, End = 2 };

uint16_t DosCreate(std::string_view path, uint16_t& handle);
uint16_t DosOpen(std::string_view path, uint16_t& handle);
uint16_t DosClose(uint16_t handle);
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
uint16_t DosSeek(uint16_t handle, int32_t offset, SeekOrigin origin, uint32_t& position);
uint16_t DosDelete(std::string_view path);

// ---- Runtime: checked file access, exit chain, fatal errors --------------------------------
// Runtime error numbers of input/output failures.
constexpr uint16_t kRuntimeDiskRead = 100;   // read past the end
constexpr uint16_t kRuntimeDiskWrite = 101;  // short write, disk full
constexpr uint16_t kRuntimeOutOfMemory = 203;
// The processor's divide error, which the runtime turns into this error.
constexpr uint16_t kRuntimeDivisionByZero = 200;

// The checked forms end the program with a runtime error on failure: the DOS error number
// for create, open, seek, close and delete failures, 100 for a short read, 101 for a short
// write.
uint16_t CheckedCreate(std::string_view path);
uint16_t CheckedOpen(std::string_view path);
void CheckedRead(uint16_t handle, void* buffer, uint16_t count);
void CheckedWrite(uint16_t handle, const void* buffer, uint16_t count);
void CheckedSeek(uint16_t handle, uint32_t position);
void CheckedClose(uint16_t handle);
void CheckedDelete(std::string_view path);

// ---- Processor ---------------------------------------------------------------------------
// The widest vector instructions the fast loops may use: what the host processor offers,
// lowered by the environment variable ZIRV_VECTORS (portable, sse2, avx2 or avx512) or by
// LimitVectorLevel. Every level gives the same bytes; the lower ones exist to prove that.
// Avx512 stands for the 512-bit integer forms with byte permutes (F, BW, VL, VBMI).
// The hand-written vector forms are built on x86-64 with GCC or clang, unless the build asks for
// the plain loops alone (a portable build, as for a processor of another kind).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ZIRV_PORTABLE)
#define ZIRV_X86_VECTORS 1
#endif
// WebAssembly has one vector level, its 128-bit SIMD, fixed when the module is built
// (-msimd128): a browser without it cannot load the module at all, so there is nothing to ask
// at run time. Simd128 is that level; it ranks below the x86 levels only so that one order
// serves both kinds, as a build has the levels of its own kind alone.
#if defined(__wasm_simd128__) && !defined(ZIRV_PORTABLE)
#define ZIRV_WASM_VECTORS 1
#endif
enum class VectorLevel : uint8_t { Portable = 0, Simd128 = 1, Sse2 = 2, Avx2 = 3, Avx512 = 4 };
VectorLevel HostVectorLevel();
// The level the processor itself offers, whatever the limit.
VectorLevel ProcessorVectorLevel();
// A limit set here replaces the environment's; the level is the lower of it and the
// processor's.
void LimitVectorLevel(VectorLevel limit);

// The termination chain: at every end of the program the runtime takes the head, clears it
// and calls it, until the head is empty. A procedure that joins puts itself at the head and
// puts the previous head back when it runs.
using ExitProcedure = void (*)();
ExitProcedure ExitProc();
void SetExitProc(ExitProcedure procedure);

// Ends the program with an exit code after running the termination chain. Never returns,
// whichever context (main flow or interrupt handler) calls it.
[[noreturn]] void Halt(uint16_t exitCode);
// A fatal runtime error: the chain runs, then "Runtime error <n>" is printed and n is the
// exit code.
[[noreturn]] void RunError(uint16_t code);

// An unsigned division as the processor's DIV makes it: a divisor of 0 is the divide error,
// which ends the program with runtime error 200 like any fatal error of the runtime.
inline uint32_t Divide(uint32_t dividend, uint32_t divisor) {
  if (divisor == 0) RunError(kRuntimeDivisionByZero);
  return dividend / divisor;
}

}  // namespace zirv::pc
