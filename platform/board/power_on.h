// Building a whole virtual PC and running a program on it.
#pragma once

#include <memory>

#include "platform/machine/machine.h"

namespace zirv::platform {

// A PC as the BIOS leaves it at power-on: controllers, timer, keyboard, VGA in text mode,
// DMA, the debug port, the BIOS and DOS services, the memory drivers the configuration asks
// for and its sound cards. The machine becomes the active one.
std::unique_ptr<Machine> PowerOn(const MachineConfig& config);

// Runs a program's entry on the active machine until it ends (returning from the entry is
// the end of the program: the termination chain runs). Gives the exit code.
uint16_t RunProgram(Machine& machine, void (*entry)());

}  // namespace zirv::platform
