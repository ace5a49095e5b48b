// Channel 0 of the interval timer (ports 40h-43h): a divisor of the 1,193,182 Hz clock and a
// rising edge on IRQ 0 once per period in modes 2 and 3.
#pragma once

#include <cstdint>

#include "platform/machine/device.h"
#include "platform/machine/machine.h"

namespace zirv::platform {

class IntervalTimer : public Component, public PortDevice, public ClockedDevice {
 public:
  explicit IntervalTimer(Machine& machine);
  ~IntervalTimer() override;

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void NameAccess(const BusAccess& access, AccessName& name) const override;

  Ticks NextEvent() const override { return nextEdge_; }
  void RunEvent(Ticks now) override;

  // The divisor in use (65,536 for a count of 0) and the mode of channel 0.
  uint32_t divisor() const { return divisor_; }
  uint8_t mode() const { return mode_; }
  // Rising edges of the output since power-on (each one a request on IRQ 0).
  uint64_t edges() const { return edges_; }

 private:
  // Its ports: the counts of channels 0-2 and the control word.
  static constexpr uint16_t kChannel0 = 0x40;
  static constexpr uint16_t kControl = 0x43;

  void LoadCount(uint16_t count);
  // The trace's words for a control word.
  static void NameControlWord(uint8_t value, AccessName& name);
  uint16_t CurrentCount() const;

  Machine& machine_;
  uint32_t divisor_ = 65536;
  uint8_t mode_ = 3;
  uint8_t access_ = 3;
  bool lowWritten_ = false;
  bool readHigh_ = false;
  bool counting_ = true;
  uint8_t pendingLow_ = 0;
  bool latched_ = false;
  uint16_t latch_ = 0;
  Ticks periodStart_ = 0;
  Ticks nextEdge_ = 65536;
  uint64_t edges_ = 0;
};

}  // namespace zirv::platform
