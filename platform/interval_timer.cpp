/*
 * Models a down counter without ticking it: the count is worked out from the clock callback and
 * the start of the current period, and only the rising edges are events. A control write to port
 * 43h sets the byte access and mode; writes to port 40h then load a divisor, which restarts the
 * period at once. Reads of port 40h return the running count or a latched copy.
 */
#include "platform/interval_timer.h"

#include <utility>

namespace zirv::platform {

IntervalTimer::IntervalTimer(std::function<Ticks()> now, std::function<void()> raiseIrq0)
    : now_(std::move(now)), raiseIrq0_(std::move(raiseIrq0)) {}

void IntervalTimer::StartPeriod() {
  periodStart_ = now_();
  nextEdge_ = periodStart_ + divisor_;
}

uint16_t IntervalTimer::CurrentCount() const {
  Ticks elapsed = (now_() - periodStart_) % divisor_;
  return uint16_t(divisor_ - elapsed);  // 65,536 reads as 0
}

void IntervalTimer::RunEvent(Ticks now) {
  // Steps from the edge that was due, not from `now`, so a late call catches up without drift:
  // with divisor 100 and an edge due at 500, a call at 650 raises two edges and leaves the next at
  // 700.
  while (nextEdge_ <= now) {
    periodStart_ = nextEdge_;
    nextEdge_ += divisor_;
    ++edges_;
    raiseIrq0_();
  }
}

uint8_t IntervalTimer::In8(uint16_t port) {
  if (port != 0x40) return 0xFF;  // channels 1 and 2 are not wired to anything here
  uint16_t value = latched_ ? latch_ : CurrentCount();
  uint8_t result;
  if (access_ == 1) {
    result = uint8_t(value);
    latched_ = false;
  } else if (access_ == 2) {
    result = uint8_t(value >> 8);
    latched_ = false;
  } else if (!readHigh_) {
    result = uint8_t(value);
    readHigh_ = true;
  } else {
    result = uint8_t(value >> 8);
    readHigh_ = false;
    // The latch is held until the high byte is read, so both halves come from one count.
    latched_ = false;
  }
  return result;
}

void IntervalTimer::Out8(uint16_t port, uint8_t value) {
  if (port == 0x43) {
    if ((value >> 6) != 0) return;  // another channel
    uint8_t access = uint8_t((value >> 4) & 3);
    if (access == 0) {  // counter latch
      latch_ = CurrentCount();
      latched_ = true;
      readHigh_ = false;
      return;
    }
    access_ = access;
    mode_ = uint8_t((value >> 1) & 7);
    if (mode_ > 5) mode_ = uint8_t(mode_ - 4);  // 6 and 7 are modes 2 and 3
    lowWritten_ = false;
    readHigh_ = false;
    return;
  }
  if (port != 0x40) return;
  auto load = [this](uint16_t count) {
    divisor_ = count == 0 ? 65536u : count;
    StartPeriod();
  };
  if (access_ == 1) {
    load(value);
  } else if (access_ == 2) {
    load(uint16_t(value) << 8);
  } else if (!lowWritten_) {
    pending_ = value;
    lowWritten_ = true;
  } else {
    lowWritten_ = false;
    load(uint16_t(pending_ | (uint16_t(value) << 8)));
  }
}

}  // namespace zirv::platform
