/*
 * Builds a virtual PC by attaching its devices and firmware in a fixed order and filling in the
 * machine's service table, then runs a program's entry on it. A program ends by an exception,
 * which carries its exit code back to the caller.
 */
#include "platform/board/power_on.h"

#include "platform/board/cards.h"
#include "platform/devices/debug_port.h"
#include "platform/devices/dma_controller.h"
#include "platform/devices/interval_timer.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/vga.h"
#include "platform/firmware/bios.h"
#include "platform/firmware/dos.h"
#include "platform/firmware/ems_driver.h"
#include "platform/firmware/runtime.h"
#include "platform/firmware/xms_driver.h"

namespace zirv::platform {

std::unique_ptr<Machine> PowerOn(const MachineConfig& config) {
  auto machine = std::make_unique<Machine>(config);
  Machine& m = *machine;
  Machine::Services& s = m.services();
  // The devices first, so that the BIOS finds the VGA to set the text mode on.
  s.timer = &m.Attach(std::make_unique<IntervalTimer>(m));
  s.keyboard = &m.Attach(std::make_unique<KeyboardController>(m));
  s.vga = &m.Attach(std::make_unique<Vga>(m));
  s.dma = &m.Attach(std::make_unique<DmaControllers>(m));
  s.debugPort = &m.Attach(std::make_unique<DebugPort>(m));
  s.bios = &m.Attach(std::make_unique<Bios>(m));
  s.dos = &m.Attach(std::make_unique<Dos>(m, config));
  s.runtime = &m.Attach(std::make_unique<Runtime>(m, config.conventionalKb));
  // Without the option the service pointer is not set here, so code using it has to allow for
  // that.
  if (config.xms) s.xms = &m.Attach(std::make_unique<XmsDriver>(m, config.xmsKb));
  if (config.ems) s.ems = &m.Attach(std::make_unique<EmsDriver>(m, config.emsKb));
  InstallCards(m, config);
  // The machine lives on the heap, so this address still holds after the unique_ptr moves to the
  // caller.
  SetActiveMachine(&m);
  return machine;
}

uint16_t RunProgram(Machine& machine, void (*entry)()) {
  SetActiveMachine(&machine);
  if (Runtime* runtime = machine.services().runtime) runtime->BeginProgram();
  try {
    entry();
    // Returning from the entry is the program's normal end.
    pc::Halt(0);
  } catch (const ProgramEnded& end) {
    // Only ProgramEnded is caught; other exceptions pass on to the caller.
    return end.exitCode;
  }
}

}  // namespace zirv::platform
