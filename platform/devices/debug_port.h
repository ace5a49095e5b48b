// Port E9h: no real device answers there, so a program may write markers to it. Every byte
// is kept with the virtual moment it was written.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/machine/device.h"
#include "platform/machine/machine.h"

namespace zirv::platform {

class DebugPort : public Component, public PortDevice {
 public:
  static constexpr uint16_t kPort = 0xE9;

  explicit DebugPort(Machine& machine);
  ~DebugPort() override;

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void NameAccess(const BusAccess& access, AccessName& name) const override;

  const std::vector<std::pair<Ticks, uint8_t>>& bytes() const { return bytes_; }

 private:
  Machine& machine_;
  std::vector<std::pair<Ticks, uint8_t>> bytes_;
};

}  // namespace zirv::platform
