#include "platform/devices/debug_port.h"

namespace zirv::platform {

DebugPort::DebugPort(Machine& machine) : machine_(machine) {
  // Room for a good many markers up front, so a write from an interrupt handler does not
  // have to grow the list.
  bytes_.reserve(4096);
  machine_.MapPorts(kPort, kPort, this);
  machine_.services().debugPort = this;
}

DebugPort::~DebugPort() {
  if (machine_.services().debugPort == this) machine_.services().debugPort = nullptr;
}

uint8_t DebugPort::In8(uint16_t) { return uint8_t(kPort); }

void DebugPort::Out8(uint16_t, uint8_t value) { bytes_.emplace_back(machine_.now(), value); }

void DebugPort::NameAccess(const BusAccess&, AccessName& name) const { name.Add("debug port"); }

}  // namespace zirv::platform
