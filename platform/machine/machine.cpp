#include "platform/machine/machine.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace zirv::platform {

namespace detail {
Machine* activeMachine = nullptr;
void NoActiveMachine() { throw std::logic_error("no virtual PC is running"); }
}  // namespace detail

namespace {

constexpr uint32_t kPortPollKey = 0x00000000u;  // port polls use the port number itself
constexpr size_t kPortCount = 65536;
}  // namespace

void SetActiveMachine(Machine* machine) { detail::activeMachine = machine; }

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      ports_(static_cast<PortDevice**>(std::calloc(kPortCount, sizeof(PortDevice*)))) {
  if (!ports_) throw std::runtime_error("cannot create the virtual PC's port table");
  // The first megabyte lives in a memory file so that the expanded-memory driver can map its
  // pages into the page frame: two views of one page are then one and the same bytes.
  mappedBytes_ = (kMemoryBytes + 0xFFFFu) & ~size_t(0xFFFFu);
#if defined(ZIRV_EMS_PLAIN_MEMORY)
  // Nothing maps pages over it in that build: plain zeroed memory serves.
  memory_ = static_cast<uint8_t*>(std::calloc(mappedBytes_, 1));
  if (!memory_) throw std::runtime_error("cannot create the virtual PC's memory");
#else
  memoryFd_ = memfd_create("zirv-conventional", 0);
  if (memoryFd_ < 0 || ftruncate(memoryFd_, off_t(mappedBytes_)) != 0) {
    throw std::runtime_error("cannot create the virtual PC's memory");
  }
  void* base = mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_SHARED, memoryFd_, 0);
  if (base == MAP_FAILED) throw std::runtime_error("cannot map the virtual PC's memory");
  memory_ = static_cast<uint8_t*>(base);
#endif
  MapPorts(InterruptControllers::kMasterCommand, InterruptControllers::kMasterCommand + 1, &pic_);
  MapPorts(InterruptControllers::kSlaveCommand, InterruptControllers::kSlaveCommand + 1, &pic_);
}

Machine::~Machine() {
  components_.clear();
#if defined(ZIRV_EMS_PLAIN_MEMORY)
  std::free(memory_);
#else
  if (memory_) munmap(memory_, mappedBytes_);
#endif
  if (memoryFd_ >= 0) close(memoryFd_);
  if (detail::activeMachine == this) detail::activeMachine = nullptr;
}

// ---- Time ---------------------------------------------------------------------------------

void Machine::AddClock(ClockedDevice* device) { clocks_.push_back(device); }

void Machine::AdvanceTo(Ticks target) {
  if (target <= now_) return;
  if (target > timeLimit_) {
    for (ClockedDevice* c : clocks_) c->CatchUp(timeLimit_);
    now_ = timeLimit_;
    throw MachineStopped{0, ""};
  }
  if (hostClock_) hostClock_->BeforeAdvance(target);
  for (ClockedDevice* c : clocks_) c->CatchUp(target);
  now_ = target;
}

void Machine::WaitForEvent() {
  // A request raised outside a platform call (a host handing in a key) is taken before
  // time moves on.
  CheckInterrupts();
  Ticks next = kNever;
  for (ClockedDevice* c : clocks_) {
    Ticks t = c->NextEvent();
    if (t < next) next = t;
  }
  if (next == kNever) throw MachineStopped{3, "the virtual PC has nothing left to wait for"};
  if (next > now_) AdvanceTo(next);
  // Events due at this moment run in the order the devices were attached; each may raise
  // lines, and the interrupts they cause are taken once all of them ran.
  for (ClockedDevice* c : clocks_) {
    if (c->NextEvent() <= now_) c->RunEvent(now_);
  }
  pollKey_ = 0xFFFFFFFFu;
  CheckInterrupts();
}

void Machine::RunUntil(Ticks until) {
  CheckInterrupts();
  for (;;) {
    Ticks next = kNever;
    for (ClockedDevice* c : clocks_) {
      Ticks t = c->NextEvent();
      if (t < next) next = t;
    }
    if (next > until) {
      AdvanceTo(until);
      // Time moved: the next status read is a fresh look, not a repeated poll.
      pollKey_ = 0xFFFFFFFFu;
      CheckInterrupts();
      return;
    }
    WaitForEvent();
  }
}

bool Machine::RepeatedPoll(uint32_t key, uint32_t value) {
  bool repeated = pollKey_ == key && pollValue_ == value;
  pollKey_ = key;
  pollValue_ = value;
  return repeated;
}

void Machine::NotePoll(uint32_t key, uint32_t value) {
  if (RepeatedPoll(key, value)) {
    WaitForEvent();
    pollKey_ = key;
    pollValue_ = value;
  }
}

// ---- Port bus -----------------------------------------------------------------------------

void Machine::MapPorts(uint16_t first, uint16_t last, PortDevice* device) {
  for (uint32_t p = first; p <= last; ++p) ports_[p] = device;
}

uint8_t Machine::ReadPort8(uint16_t port, PortDevice* device) {
  return device ? device->In8(port) : uint8_t(0xFF);
}

uint8_t Machine::In8(uint16_t port) {
  CheckInterrupts();
  PortDevice* device = ports_[port];
  if (trace_) NameAccess(device, BusAccess{port, 0, false, false});
  uint8_t value = ReadPort8(port, device);
  if (device && device->IsStatusPort(port)) {
    uint32_t key = kPortPollKey | port;
    if (RepeatedPoll(key, value)) {
      WaitForEvent();
      // The wait ran handlers that may have moved the device on (or opened the trace): the
      // read that counts is the one after it.
      if (trace_) NameAccess(device, BusAccess{port, 0, false, false});
      value = ReadPort8(port, device);
      pollKey_ = key;
      pollValue_ = value;
    }
  } else {
    pollKey_ = 0xFFFFFFFFu;
  }
  if (trace_) TraceAccess("in ", port, value, 2);
  return value;
}

void Machine::Out8(uint16_t port, uint8_t value) {
  pollKey_ = 0xFFFFFFFFu;
  PortDevice* device = ports_[port];
  if (trace_) {
    NameAccess(device, BusAccess{port, value, true, false});
    TraceAccess("out", port, value, 2);
  }
  if (device) device->Out8(port, value);
  CheckInterrupts();
}

uint16_t Machine::In16(uint16_t port) {
  CheckInterrupts();
  pollKey_ = 0xFFFFFFFFu;
  PortDevice* device = ports_[port];
  if (trace_) NameAccess(device, BusAccess{port, 0, false, true});
  uint16_t value = device ? device->In16(port) : uint16_t(0xFFFF);
  if (trace_) TraceAccess("inw", port, value, 4);
  return value;
}

void Machine::Out16(uint16_t port, uint16_t value) {
  pollKey_ = 0xFFFFFFFFu;
  PortDevice* device = ports_[port];
  if (trace_) {
    NameAccess(device, BusAccess{port, value, true, true});
    TraceAccess("outw", port, value, 4);
  }
  if (device) device->Out16(port, value);
  CheckInterrupts();
}

// ---- Interrupts ---------------------------------------------------------------------------

void Machine::RaiseIrq(int line) { pic_.Request(line); }

void Machine::SetFlags(uint16_t flags) {
  flags_ = flags;
  CheckInterrupts();
}

void Machine::EnableInterrupts() {
  flags_ = uint16_t(flags_ | pc::kInterruptFlag);
  CheckInterrupts();
}

void Machine::DeliverInterrupts() {
  while (flags_ & pc::kInterruptFlag) {
    int line = pic_.Deliverable();
    if (line < 0) return;
    uint8_t vector = pic_.Acknowledge(line);
    if (trace_) Trace("irq %d vector %02X", line, vector);
    ++delivered_;
    Deliver(vector);
  }
}

void Machine::Deliver(uint8_t vector) {
  // The CPU pushes the flags, clears the interrupt flag and calls through the vector; the
  // handler's IRET brings the flags back.
  uint16_t saved = flags_;
  flags_ = uint16_t(flags_ & ~pc::kInterruptFlag);
  pollKey_ = 0xFFFFFFFFu;
  pc::Registers regs;
  regs.flags = saved;
  ++dispatchDepth_;
  try {
    CallRoutine(GetVector(vector), regs);
  } catch (...) {
    --dispatchDepth_;
    throw;
  }
  --dispatchDepth_;
  flags_ = saved;
  pollKey_ = 0xFFFFFFFFu;
}

// ---- Vectors and routines -----------------------------------------------------------------

pc::FarPtr Machine::Register(Routine routine) {
  const void* key = routine.interrupt ? reinterpret_cast<const void*>(routine.interrupt)
                                      : reinterpret_cast<const void*>(routine.service);
  if (auto it = routineHomes_.find(key); it != routineHomes_.end()) return it->second;
  pc::FarPtr at{uint16_t(0x0100 + nextRoutineOffset_), kProgramCodeSegment};
  nextRoutineOffset_ = uint16_t(nextRoutineOffset_ + 0x10);
  PlaceRoutine(at, std::move(routine));
  return at;
}

pc::FarPtr Machine::RegisterRoutine(const std::string& name, pc::InterruptRoutine routine) {
  Routine r;
  r.name = name;
  r.interrupt = routine;
  return Register(std::move(r));
}

pc::FarPtr Machine::RegisterService(const std::string& name, pc::ServiceRoutine routine) {
  Routine r;
  r.name = name;
  r.service = routine;
  return Register(std::move(r));
}

void Machine::PlaceRoutine(pc::FarPtr at, Routine routine) {
  const void* key = routine.interrupt ? reinterpret_cast<const void*>(routine.interrupt)
                                      : reinterpret_cast<const void*>(routine.service);
  if (key) routineHomes_[key] = at;
  routines_[pc::LinearAddress(at)] = std::move(routine);
}

pc::FarPtr Machine::GetVector(uint8_t number) const {
  const uint8_t* entry = memory_ + uint32_t(number) * 4u;
  pc::FarPtr p;
  p.offset = uint16_t(entry[0] | (entry[1] << 8));
  p.segment = uint16_t(entry[2] | (entry[3] << 8));
  return p;
}

void Machine::SetVector(uint8_t number, pc::FarPtr handler) {
  uint8_t* entry = memory_ + uint32_t(number) * 4u;
  entry[0] = uint8_t(handler.offset);
  entry[1] = uint8_t(handler.offset >> 8);
  entry[2] = uint8_t(handler.segment);
  entry[3] = uint8_t(handler.segment >> 8);
  if (trace_) Trace("vector %02X = %s", number, RoutineName(handler).c_str());
}

std::string Machine::RoutineName(pc::FarPtr address) const {
  if (auto it = routines_.find(pc::LinearAddress(address)); it != routines_.end()) {
    return it->second.name;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", address.segment, address.offset);
  return text;
}

void Machine::CallRoutine(pc::FarPtr address, pc::Registers& regs) {
  auto it = routines_.find(pc::LinearAddress(address));
  if (it == routines_.end()) return;  // nothing there: as good as an IRET
  // Copy the pointers: the routine may change the table.
  pc::InterruptRoutine interrupt = it->second.interrupt;
  pc::ServiceRoutine service = it->second.service;
  if (interrupt) {
    interrupt();
  } else if (service) {
    service(regs);
  }
}

void Machine::CallInterruptHandler(pc::FarPtr handler) {
  uint16_t saved = flags_;
  flags_ = uint16_t(flags_ & ~pc::kInterruptFlag);
  pc::Registers regs;
  regs.flags = saved;
  CallRoutine(handler, regs);
  flags_ = saved;
}

void Machine::SoftwareInterrupt(uint8_t number, pc::Registers& regs) {
  uint16_t saved = flags_;
  flags_ = uint16_t(flags_ & ~pc::kInterruptFlag);
  regs.flags = saved;
  CallRoutine(GetVector(number), regs);
  // The service's carry comes back to the caller; the interrupt flag is the caller's own.
  flags_ = uint16_t((saved & ~pc::kCarryFlag) | (regs.flags & pc::kCarryFlag));
  regs.flags = flags_;
  CheckInterrupts();
}

// ---- Output -------------------------------------------------------------------------------

void Machine::EmitFrame(uint64_t index, const uint8_t* pixels, const uint8_t* dac) {
  ++framesSampled_;
  const Picture picture{index, now_, pixels, dac};
  // By index: a sink may add sinks (outputs that begin at this picture), which get it too.
  for (size_t i = 0; i < frameSinks_.size(); ++i) frameSinks_[i]->Frame(picture);
}

void Machine::EmitAudio(const Sound& sound) {
  audioFrames_ += sound.frames;
  for (AudioSink* sink : audioSinks_) sink->Audio(sound);
}

// ---- Trace --------------------------------------------------------------------------------

void Machine::NameAccess(PortDevice* device, const BusAccess& access) {
  accessName_.Clear();
  if (device) device->NameAccess(access, accessName_);
}

void Machine::TraceAccess(const char* kind, uint16_t port, unsigned value, int digits) {
  // A port no device answers has no name; the line is the bare access then.
  const char* space = accessName_.empty() ? "" : " ";
  Trace("%s %04X %0*X%s%s", kind, port, digits, value, space, accessName_.text());
}

void Machine::Trace(const char* format, ...) {
  if (!trace_) return;
  std::fprintf(trace_, "%12" PRIu64 " %.6f ", now_, TicksToSeconds(now_));
  va_list args;
  va_start(args, format);
  std::vfprintf(trace_, format, args);
  va_end(args);
  std::fputc('\n', trace_);
}

}  // namespace zirv::platform
