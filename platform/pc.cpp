// The program-facing calls that the machine itself answers: ports, the interrupt flag, the
// vector table and memory. The BIOS, DOS and runtime calls live with their services.
#include "platform/pc.h"

#include "platform/machine/machine.h"

namespace zirv::pc {

using platform::ActiveMachine;

// The active machine is looked up anew on each call, so program code follows SetActiveMachine
// without holding a machine of its own.
uint8_t In8(uint16_t port) { return ActiveMachine().In8(port); }
void Out8(uint16_t port, uint8_t value) { ActiveMachine().Out8(port, value); }
uint16_t In16(uint16_t port) { return ActiveMachine().In16(port); }
void Out16(uint16_t port, uint16_t value) { ActiveMachine().Out16(port, value); }

void DisableInterrupts() { ActiveMachine().DisableInterrupts(); }
void EnableInterrupts() { ActiveMachine().EnableInterrupts(); }
uint16_t SaveFlags() { return ActiveMachine().flags(); }
// Puts back the saved interrupt state, so a nested section entered with interrupts disabled leaves
// them disabled, where EnableInterrupts would turn them on.
void RestoreFlags(uint16_t flags) { ActiveMachine().SetFlags(flags); }
// Tests bit 9: flags 0x0202 leave 0x0200, so true; flags 0x0002 leave 0, so false.
bool InterruptsEnabled() { return (ActiveMachine().flags() & kInterruptFlag) != 0; }

FarPtr RoutineAddress(const char* name, InterruptRoutine routine) {
  return ActiveMachine().RegisterRoutine(name, routine);
}
FarPtr ServiceAddress(const char* name, ServiceRoutine routine) {
  return ActiveMachine().RegisterService(name, routine);
}
FarPtr GetVector(uint8_t number) { return ActiveMachine().GetVector(number); }
void SetVector(uint8_t number, FarPtr handler) { ActiveMachine().SetVector(number, handler); }
void CallInterruptHandler(FarPtr handler) { ActiveMachine().CallInterruptHandler(handler); }
void Interrupt(uint8_t number, Registers& regs) { ActiveMachine().SoftwareInterrupt(number, regs); }
void CallFar(FarPtr entry, Registers& regs) { ActiveMachine().CallRoutine(entry, regs); }

// A000:0010 becomes 0xA0000 + 0x10 = 0xA0010; the highest pair, FFFF:FFFF, gives 0x10FFEF, which
// lies above the first megabyte.
uint8_t* Memory(FarPtr address) { return ActiveMachine().At(LinearAddress(address)); }
uint8_t* MemoryLinear(uint32_t linear) { return ActiveMachine().At(linear); }

}  // namespace zirv::pc
