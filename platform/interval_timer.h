// Channel 0 of the interval timer (ports 40h and 43h): a divisor of the 1,193,182 Hz clock,
// a rising edge on IRQ 0 once per period in modes 2 and 3.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/device.h"

namespace zirv::platform {

class IntervalTimer : public PortDevice, public ClockedDevice {
 public:
  // `now` tells the device the machine's time; `raiseIrq0` makes the rising edge.
  IntervalTimer(std::function<Ticks()> now, std::function<void()> raiseIrq0);

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;

  Ticks NextEvent() const override { return nextEdge_; }
  void RunEvent(Ticks now) override;

  // The divisor in use (65,536 for a count of 0) and the mode of channel 0.
  uint32_t divisor() const { return divisor_; }
  uint8_t mode() const { return mode_; }
  uint64_t edges() const { return edges_; }

 private:
  void StartPeriod();
  uint16_t CurrentCount() const;

  std::function<Ticks()> now_;
  std::function<void()> raiseIrq0_;
  uint32_t divisor_ = 65536;
  uint8_t mode_ = 3;
  uint8_t access_ = 3;
  bool lowWritten_ = false;
  bool readHigh_ = false;
  uint16_t pending_ = 0;
  bool latched_ = false;
  uint16_t latch_ = 0;
  Ticks periodStart_ = 0;
  Ticks nextEdge_ = 65536;
  uint64_t edges_ = 0;
};

}  // namespace zirv::platform
