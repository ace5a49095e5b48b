// The language runtime of the program: the heap in conventional memory (paragraph granular,
// so every block starts at offset 0 of its own segment), the termination chain, Halt and
// the fatal runtime errors.
#pragma once

#include <cstdint>
#include <map>

#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace zirv::platform {

class Runtime : public Component {
 public:
  // The heap begins above the program's code and data.
  static constexpr uint16_t kHeapStart = 0x1000;
  static constexpr uint16_t kInvalidPointer = 204;

  // The heap reaches from kHeapStart to the end of conventional memory (conventionalKb x 64
  // paragraphs). Throws std::invalid_argument for a size outside 128..640 KB.
  Runtime(Machine& machine, uint32_t conventionalKb);
  ~Runtime() override;

  // ---- Heap ----
  pc::FarPtr GetMem(uint32_t bytes);               // runtime error 203 when it cannot be met
  void FreeMem(pc::FarPtr block, uint32_t bytes);  // runtime error 204 for a block not held
  uint32_t MemAvail() const;
  uint32_t MaxAvail() const;
  uint16_t heapEnd() const { return heapEnd_; }

  // ---- Termination ----
  pc::ExitProcedure exitProc() const { return exitProc_; }
  void SetExitProc(pc::ExitProcedure procedure) { exitProc_ = procedure; }
  [[noreturn]] void Halt(uint16_t exitCode);
  [[noreturn]] void RunError(uint16_t code);
  // The termination has begun (the chain is running or has run).
  bool ending() const { return ending_; }
  // A program starts on this PC: nothing has ended yet.
  void BeginProgram() { ending_ = false; }

 private:
  static uint32_t Paragraphs(uint32_t bytes);
  void RunExitChain();

  Machine& machine_;
  uint16_t heapEnd_;
  // Free blocks: first segment -> length in paragraphs. Neighbours are always merged.
  std::map<uint32_t, uint32_t> free_;
  pc::ExitProcedure exitProc_ = nullptr;
  bool ending_ = false;
};

}  // namespace zirv::platform
