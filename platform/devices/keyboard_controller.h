// The keyboard controller (ports 60h, 61h, 64h): a one-byte latch that receives set-1 scan
// codes one at a time and raises IRQ 1 for each.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/machine/device.h"
#include "platform/machine/machine.h"

namespace zirv::platform {

class KeyboardController : public Component, public PortDevice, public ClockedDevice {
 public:
  // About one millisecond: the time the keyboard takes to send the next code after the
  // previous one was taken.
  static constexpr Ticks kCodeGap = 1193;
  // Its ports: the latched code, the system control port whose bit 7 acknowledges a code,
  // and the controller's status.
  static constexpr uint16_t kData = 0x60;
  static constexpr uint16_t kPortB = 0x61;
  static constexpr uint16_t kStatus = 0x64;

  explicit KeyboardController(Machine& machine);
  ~KeyboardController() override;

  // A host key source (terminal, window, key script) hands in a make code, or make | 80h on
  // release. Codes wait their turn behind those not yet taken by the program.
  void QueueScanCode(uint8_t code);
  // Nothing waits and the latched code (if any) was taken.
  bool idle() const;

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void NameAccess(const BusAccess& access, AccessName& name) const override;
  bool IsStatusPort(uint16_t port) const override { return port == kStatus; }

  Ticks NextEvent() const override { return nextDelivery_; }
  void RunEvent(Ticks now) override;

 private:
  void LatchNext();
  void CodeTaken();
  // Bit 7 of port B set and then cleared acknowledges the latched code.
  bool Acknowledges(uint8_t value) const { return (portB_ & 0x80) && !(value & 0x80); }
  void ScheduleNext(Ticks earliest);

  Machine& machine_;
  std::deque<uint8_t> queue_;
  uint8_t latch_ = 0;
  bool full_ = false;  // a code is latched and not yet taken
  uint8_t portB_ = 0;
  Ticks readyAt_ = 0;  // the keyboard may send its next code from this moment
  Ticks nextDelivery_ = kNever;
};

}  // namespace zirv::platform
