// The virtual PC: one virtual clock, the port bus, the interrupt controllers and the CPU's
// interrupt flag, the vector table with the routines behind it, and the first megabyte of
// memory. Devices and services attach to it; program code reaches it only through pc.h.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/devices/interrupt_controller.h"
#include "platform/machine/device.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/sinks.h"
#include "platform/pc.h"

namespace zirv::platform {

class IntervalTimer;
class KeyboardController;
class Vga;
class DmaControllers;
class DebugPort;
class Gf1;
class SoundBlaster;
class Bios;
class Dos;
class Runtime;
class XmsDriver;
class EmsDriver;

// Thrown to end the program from wherever it stands (main flow or a nested interrupt
// handler); the machine catches it at its top and powers off.
struct ProgramEnded {
  uint16_t exitCode;
};

// Thrown when the virtual PC has to stop the program from outside: the time limit, a host
// window closed without a keyboard path, or console input that ended during a key wait.
struct MachineStopped {
  int hostExitCode;
  std::string message;
};

// Something that lives as long as the machine (a device model or a service).
class Component {
 public:
  virtual ~Component() = default;
};

// What the machine asks of the host while time passes (pacing in live mode, host input).
class HostClock {
 public:
  virtual ~HostClock() = default;
  // Called before virtual time moves to `target`; a live host waits for the wall clock and
  // feeds key presses in meanwhile.
  virtual void BeforeAdvance(Ticks target) = 0;
};

// A routine the vector table can point at.
struct Routine {
  std::string name;
  pc::InterruptRoutine interrupt = nullptr;
  pc::ServiceRoutine service = nullptr;
};

class Machine {
 public:
  static constexpr uint32_t kMemoryBytes = 0x110000;  // 1 MB and the 64 KB above it

  explicit Machine(MachineConfig config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }

  // ---- Time ----
  Ticks now() const { return now_; }
  // Moves time to the next event (devices catch up first), runs that event and delivers the
  // interrupts that became due. This is what every wait of the program comes down to.
  void WaitForEvent();
  // Runs events until `until` (used by device tests and by hosts).
  void RunUntil(Ticks until);
  void AddClock(ClockedDevice* device);
  void SetHostClock(HostClock* host) { hostClock_ = host; }
  void SetTimeLimit(Ticks limit) { timeLimit_ = limit; }

  // ---- Port bus ----
  void MapPorts(uint16_t first, uint16_t last, PortDevice* device);
  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);
  uint16_t In16(uint16_t port);
  void Out16(uint16_t port, uint16_t value);
  // A read that only time can change, from a service (the BIOS tick count): the same poll
  // rule as a status port.
  void NotePoll(uint32_t key, uint32_t value);

  // ---- Interrupts ----
  InterruptControllers& pic() { return pic_; }
  void RaiseIrq(int line);
  uint16_t flags() const { return flags_; }
  void SetFlags(uint16_t flags);
  void DisableInterrupts() { flags_ = uint16_t(flags_ & ~pc::kInterruptFlag); }
  void EnableInterrupts();
  // Delivers every interrupt that the flag, the masks and the in-service bits allow. Every
  // port access asks, and nearly always nothing is deliverable: that answer is inline.
  void CheckInterrupts() {
    if ((flags_ & pc::kInterruptFlag) && pic_.Deliverable() >= 0) DeliverInterrupts();
  }
  uint64_t deliveredInterrupts() const { return delivered_; }

  // ---- Vectors and routines ----
  pc::FarPtr RegisterRoutine(const std::string& name, pc::InterruptRoutine routine);
  pc::FarPtr RegisterService(const std::string& name, pc::ServiceRoutine routine);
  // Places a routine at a chosen address (the BIOS and the drivers have fixed homes).
  void PlaceRoutine(pc::FarPtr at, Routine routine);
  pc::FarPtr GetVector(uint8_t number) const;
  void SetVector(uint8_t number, pc::FarPtr handler);
  // The name of the routine at an address ("bios" for the power-on handlers), or the address
  // written as SSSS:OOOO when nothing known lives there.
  std::string RoutineName(pc::FarPtr address) const;
  void CallInterruptHandler(pc::FarPtr handler);
  void CallRoutine(pc::FarPtr address, pc::Registers& regs);
  void SoftwareInterrupt(uint8_t number, pc::Registers& regs);

  // ---- Memory ----
  uint8_t* memory() { return memory_; }
  uint8_t* At(uint32_t linear) { return memory_ + (linear % kMemoryBytes); }
  int memoryFd() const { return memoryFd_; }

  // ---- Components and services ----
  template <class T>
  T& Attach(std::unique_ptr<T> component) {
    T& ref = *component;
    components_.push_back(std::move(component));
    return ref;
  }
  struct Services {
    IntervalTimer* timer = nullptr;
    KeyboardController* keyboard = nullptr;
    Vga* vga = nullptr;
    DmaControllers* dma = nullptr;
    DebugPort* debugPort = nullptr;
    // The first card of each family, for the readings of the face.
    Gf1* gf1 = nullptr;
    SoundBlaster* soundBlaster = nullptr;
    Bios* bios = nullptr;
    Dos* dos = nullptr;
    Runtime* runtime = nullptr;
    XmsDriver* xms = nullptr;
    EmsDriver* ems = nullptr;
  };
  Services& services() { return services_; }

  // ---- Output ----
  // A frame sink may add frame sinks from its Frame call; they get that frame too.
  void AddFrameSink(FrameSink* sink) { frameSinks_.push_back(sink); }
  void AddAudioSink(AudioSink* sink) { audioSinks_.push_back(sink); }
  // Never from inside a sink's own call.
  void RemoveAudioSink(AudioSink* sink) { std::erase(audioSinks_, sink); }
  // Called by the monitor at every retrace it samples (its number since power-on), and by the
  // cards with their output.
  void EmitFrame(uint64_t index, const uint8_t* pixels, const uint8_t* dac);
  // `samples` may be null when audioWanted() is false: the frames are counted, nobody hears them.
  void EmitAudio(const Sound& sound);
  // Numbers a sound card as it is installed (0 for the first), so that its sound says whose it
  // is.
  uint8_t AddSoundCard() { return soundCards_++; }
  // Whether anything takes the cards' sound; a card may skip making samples when nothing does.
  bool audioWanted() const { return !audioSinks_.empty(); }
  uint64_t framesSampled() const { return framesSampled_; }
  uint64_t audioFramesEmitted() const { return audioFrames_; }

  // ---- Failures ----
  // What the firmware last refused the program, in words (a file it could not write, memory
  // it could not give), so that a program that ends with a bare "Runtime error 101" or an
  // exit code can be told of on the host's side.
  void NoteFailure(std::string why) { failure_ = std::move(why); }
  const std::string& failure() const { return failure_; }

  // ---- Trace ----
  // When a trace file is open, port accesses, interrupt deliveries and vector changes are
  // logged there with their virtual time.
  void OpenTrace(std::FILE* file) { trace_ = file; }
  bool tracing() const { return trace_ != nullptr; }
  void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  // A traced access's line: its kind, port and value, and the device's name for it.
  void NameAccess(PortDevice* device, const BusAccess& access);
  void TraceAccess(const char* kind, uint16_t port, unsigned value, int digits);
  void AdvanceTo(Ticks target);
  // Gives a routine its far address in the program's code segment, once.
  pc::FarPtr Register(Routine routine);
  void Deliver(uint8_t vector);
  void DeliverInterrupts();
  uint8_t ReadPort8(uint16_t port, PortDevice* device);
  bool RepeatedPoll(uint32_t key, uint32_t value);

  MachineConfig config_;
  Ticks now_ = 0;
  Ticks timeLimit_ = kNever;
  std::vector<ClockedDevice*> clocks_;
  HostClock* hostClock_ = nullptr;

  // Who answers each of the 65,536 ports. Taken zeroed from the system rather than cleared
  // here: a short run (zirv-play --info) then touches only the few pages of ports in use.
  struct FreeTable {
    void operator()(PortDevice** table) const { std::free(table); }
  };
  std::unique_ptr<PortDevice*[], FreeTable> ports_;
  InterruptControllers pic_;
  uint16_t flags_ = pc::kInterruptFlag;
  uint64_t delivered_ = 0;
  int dispatchDepth_ = 0;

  // The last platform call that was a status read, so a repeated identical read is a wait.
  uint32_t pollKey_ = 0xFFFFFFFFu;
  uint32_t pollValue_ = 0;

  std::unordered_map<uint32_t, Routine> routines_;
  std::unordered_map<const void*, pc::FarPtr> routineHomes_;
  uint16_t nextRoutineOffset_ = 0;

  uint8_t* memory_ = nullptr;
  int memoryFd_ = -1;
  size_t mappedBytes_ = 0;

  std::vector<std::unique_ptr<Component>> components_;
  Services services_;
  std::FILE* trace_ = nullptr;
  // The name of the access being traced, taken before the device sees it.
  AccessName accessName_;
  std::vector<FrameSink*> frameSinks_;
  std::vector<AudioSink*> audioSinks_;
  uint64_t framesSampled_ = 0;
  uint64_t audioFrames_ = 0;
  uint8_t soundCards_ = 0;
  std::string failure_;
};

// The machine the program is running on; pc.h reaches it through this, on every port access,
// so the look-up is inline.
namespace detail {
extern Machine* activeMachine;
[[noreturn]] void NoActiveMachine();
}  // namespace detail
inline Machine& ActiveMachine() {
  if (!detail::activeMachine) [[unlikely]]
    detail::NoActiveMachine();
  return *detail::activeMachine;
}
void SetActiveMachine(Machine* machine);

// Where program routines get their far addresses: a code segment below the heap.
constexpr uint16_t kProgramCodeSegment = 0x0700;
// Where the power-on handlers live.
constexpr uint16_t kBiosSegment = 0xF000;

}  // namespace zirv::platform
