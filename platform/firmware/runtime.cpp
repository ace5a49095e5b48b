#include "platform/firmware/runtime.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/firmware/dos.h"

namespace zirv::platform {

namespace {
Runtime& TheRuntime() { return *ActiveMachine().services().runtime; }
}  // namespace

Runtime::Runtime(Machine& machine, uint32_t conventionalKb) : machine_(machine) {
  if (conventionalKb < 128 || conventionalKb > 640) {
    throw std::invalid_argument("conventional memory must be 128..640 KB, not " +
                                std::to_string(conventionalKb));
  }
  heapEnd_ = uint16_t(conventionalKb * 64u);
  free_[kHeapStart] = uint32_t(heapEnd_ - kHeapStart);
  machine_.services().runtime = this;
}

Runtime::~Runtime() {
  if (machine_.services().runtime == this) machine_.services().runtime = nullptr;
}

// ---- Heap -----------------------------------------------------------------------------------

uint32_t Runtime::Paragraphs(uint32_t bytes) {
  uint64_t paragraphs = (uint64_t(bytes) + 15u) / 16u;
  return uint32_t(std::max<uint64_t>(paragraphs, 1));  // even an empty request gets a segment
}

pc::FarPtr Runtime::GetMem(uint32_t bytes) {
  uint32_t need = Paragraphs(bytes);
  // First fit: the lowest free block that is large enough gives its beginning.
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second < need) continue;
    uint32_t segment = it->first;
    uint32_t rest = it->second - need;
    free_.erase(it);
    if (rest) free_[segment + need] = rest;
    return pc::FarPtr{0, uint16_t(segment)};
  }
  machine_.NoteFailure("the program asked for " + std::to_string(bytes) +
                       " bytes of conventional memory, and the largest free block holds " +
                       std::to_string(MaxAvail()) + " of the " +
                       std::to_string(uint32_t(heapEnd_) * 16u / 1024u) + " KB the PC has");
  RunError(pc::kRuntimeOutOfMemory);
}

void Runtime::FreeMem(pc::FarPtr block, uint32_t bytes) {
  uint32_t size = Paragraphs(bytes);
  uint32_t first = block.segment;
  uint32_t end = first + size;
  // A block that is not wholly inside the heap, or that overlaps free memory, was never
  // handed out: the invalid pointer operation.
  if (block.offset != 0 || first < kHeapStart || end > heapEnd_) RunError(kInvalidPointer);
  auto next = free_.lower_bound(first);
  if (next != free_.end() && next->first < end) RunError(kInvalidPointer);
  if (next != free_.begin()) {
    auto previous = std::prev(next);
    if (previous->first + previous->second > first) RunError(kInvalidPointer);
    if (previous->first + previous->second == first) {
      first = previous->first;
      size += previous->second;
      free_.erase(previous);
    }
  }
  if (next != free_.end() && next->first == end) {
    size += next->second;
    free_.erase(next);
  }
  free_[first] = size;
}

uint32_t Runtime::MemAvail() const {
  uint32_t total = 0;
  for (const auto& [segment, paragraphs] : free_) total += paragraphs * 16u;
  return total;
}

uint32_t Runtime::MaxAvail() const {
  uint32_t largest = 0;
  for (const auto& [segment, paragraphs] : free_) largest = std::max(largest, paragraphs * 16u);
  return largest;
}

// ---- Termination ----------------------------------------------------------------------------

void Runtime::RunExitChain() {
  // Each procedure is taken off the head before it runs; one that joined the chain puts the
  // previous head back, so the chain unwinds in the reverse order of joining.
  while (exitProc_) {
    pc::ExitProcedure procedure = exitProc_;
    exitProc_ = nullptr;
    procedure();
  }
}

void Runtime::Halt(uint16_t exitCode) {
  // Halt from inside the chain ends at once: the chain never runs twice.
  if (!ending_) {
    ending_ = true;
    RunExitChain();
  }
  throw ProgramEnded{exitCode};
}

void Runtime::RunError(uint16_t code) {
  if (!ending_) {
    ending_ = true;
    RunExitChain();
  }
  std::string line = "Runtime error " + std::to_string(code) + "\n";
  if (Dos* dos = machine_.services().dos) dos->Write(line);
  throw ProgramEnded{code};
}

}  // namespace zirv::platform

// ---- The program's calls ----------------------------------------------------------------------

namespace zirv::pc {

using platform::TheRuntime;

FarPtr GetMem(uint32_t bytes) { return TheRuntime().GetMem(bytes); }
void FreeMem(FarPtr block, uint32_t bytes) { TheRuntime().FreeMem(block, bytes); }
uint32_t MemAvail() { return TheRuntime().MemAvail(); }
uint32_t MaxAvail() { return TheRuntime().MaxAvail(); }

ExitProcedure ExitProc() { return TheRuntime().exitProc(); }
void SetExitProc(ExitProcedure procedure) { TheRuntime().SetExitProc(procedure); }
void Halt(uint16_t exitCode) { TheRuntime().Halt(exitCode); }
void RunError(uint16_t code) { TheRuntime().RunError(code); }

namespace {

// A file call of the program's that failed: the runtime error, with what it was doing and
// the host's reason noted for the host's side. `hostError` is errno just after the call.
[[noreturn]] void FileRunError(uint16_t code, std::string what, int hostError) {
  platform::Machine& machine = platform::ActiveMachine();
  if (platform::Dos* dos = machine.services().dos) {
    what += " on drive C (" + dos->driveC().folder() + ")";
  }
  if (hostError != 0) what += ": " + std::string(std::strerror(hostError));
  machine.NoteFailure(std::move(what));
  RunError(code);
}

}  // namespace

uint16_t CheckedCreate(std::string_view path) {
  uint16_t handle = 0;
  errno = 0;
  if (uint16_t error = DosCreate(path, handle)) {
    FileRunError(error, "creating " + std::string(path), errno);
  }
  return handle;
}

uint16_t CheckedOpen(std::string_view path) {
  uint16_t handle = 0;
  errno = 0;
  if (uint16_t error = DosOpen(path, handle)) {
    FileRunError(error, "opening " + std::string(path), errno);
  }
  return handle;
}

void CheckedRead(uint16_t handle, void* buffer, uint16_t count) {
  uint16_t done = 0;
  errno = 0;
  if (uint16_t error = DosRead(handle, buffer, count, done)) {
    FileRunError(error, "reading a file", errno);
  }
  if (done < count) FileRunError(kRuntimeDiskRead, "reading past the end of a file", 0);
}

void CheckedWrite(uint16_t handle, const void* buffer, uint16_t count) {
  uint16_t done = 0;
  errno = 0;
  if (uint16_t error = DosWrite(handle, buffer, count, done)) {
    FileRunError(error, "writing a file", errno);
  }
  if (done < count) FileRunError(kRuntimeDiskWrite, "writing a file", errno);
}

void CheckedSeek(uint16_t handle, uint32_t position) {
  uint32_t reached = 0;
  // A position past 2 GB does not fit one signed offset: two steps reach it.
  uint32_t first = position > 0x7FFFFFFFu ? 0x7FFFFFFFu : position;
  errno = 0;
  if (uint16_t error = DosSeek(handle, int32_t(first), SeekOrigin::Start, reached)) {
    FileRunError(error, "positioning in a file", errno);
  }
  if (position != first) {
    if (uint16_t error = DosSeek(handle, int32_t(position - first), SeekOrigin::Current, reached)) {
      FileRunError(error, "positioning in a file", errno);
    }
  }
}

void CheckedClose(uint16_t handle) {
  errno = 0;
  if (uint16_t error = DosClose(handle)) FileRunError(error, "closing a file", errno);
}

void CheckedDelete(std::string_view path) {
  errno = 0;
  if (uint16_t error = DosDelete(path)) {
    FileRunError(error, "deleting " + std::string(path), errno);
  }
}

}  // namespace zirv::pc
