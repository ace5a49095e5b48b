#include "platform/devices/interval_timer.h"

namespace zirv::platform {

IntervalTimer::IntervalTimer(Machine& machine) : machine_(machine) {
  machine_.MapPorts(kChannel0, kControl, this);
  machine_.AddClock(this);
  machine_.services().timer = this;
}

IntervalTimer::~IntervalTimer() {
  if (machine_.services().timer == this) machine_.services().timer = nullptr;
}

void IntervalTimer::LoadCount(uint16_t count) {
  divisor_ = count == 0 ? 65536u : count;
  periodStart_ = machine_.now();
  counting_ = true;
  // Modes 2 and 3 repeat; modes 0 and 4 give one edge when the count runs out; modes 1 and 5
  // wait for a rising gate, and channel 0's gate never rises, so they stay silent.
  nextEdge_ = (mode_ == 1 || mode_ == 5) ? kNever : periodStart_ + divisor_;
}

uint16_t IntervalTimer::CurrentCount() const {
  if (!counting_) return uint16_t(divisor_);
  Ticks elapsed = machine_.now() - periodStart_;
  if (mode_ == 2 || mode_ == 3)
    elapsed %= divisor_;
  else if (elapsed >= divisor_)
    return uint16_t(0x10000u - (elapsed - divisor_) % 0x10000u);
  return uint16_t(divisor_ - elapsed);  // 65,536 reads as 0
}

void IntervalTimer::RunEvent(Ticks now) {
  if (nextEdge_ > now) return;
  if (mode_ == 2 || mode_ == 3) {
    // Edges that fell due together make one request: the controller latches an edge, not a
    // count of them. The period keeps its phase all the same.
    while (nextEdge_ <= now) {
      periodStart_ = nextEdge_;
      nextEdge_ += divisor_;
      ++edges_;
    }
  } else {
    nextEdge_ = kNever;
    ++edges_;
  }
  machine_.RaiseIrq(0);
}

uint8_t IntervalTimer::In8(uint16_t port) {
  if (port != kChannel0) return 0xFF;  // channels 1 and 2 are not wired to anything here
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
    latched_ = false;
  }
  return result;
}

void IntervalTimer::Out8(uint16_t port, uint8_t value) {
  if (port == kControl) {
    if ((value >> 6) != 0) return;  // another channel (or the read-back command)
    uint8_t access = uint8_t((value >> 4) & 3);
    if (access == 0) {  // counter latch
      if (!latched_) {
        latch_ = CurrentCount();
        latched_ = true;
        readHigh_ = false;
      }
      return;
    }
    access_ = access;
    mode_ = uint8_t((value >> 1) & 7);
    if (mode_ > 5) mode_ = uint8_t(mode_ - 4);  // 6 and 7 are modes 2 and 3
    lowWritten_ = false;
    readHigh_ = false;
    latched_ = false;
    // A control word stops the counter until its new count is written.
    counting_ = false;
    nextEdge_ = kNever;
    return;
  }
  if (port != kChannel0) return;
  if (access_ == 1) {
    LoadCount(value);
  } else if (access_ == 2) {
    LoadCount(uint16_t(uint16_t(value) << 8));
  } else if (!lowWritten_) {
    pendingLow_ = value;
    lowWritten_ = true;
  } else {
    lowWritten_ = false;
    LoadCount(uint16_t(pendingLow_ | (uint16_t(value) << 8)));
  }
}

void IntervalTimer::NameAccess(const BusAccess& access, AccessName& name) const {
  if (access.port == kControl) {
    name.Add("pit control");
    if (access.write) NameControlWord(uint8_t(access.value), name);
    return;
  }
  const int channel = access.port - kChannel0;
  name.Format("pit channel %d count", channel);
  if (channel != 0) {
    name.Add(", not wired");
    return;
  }
  // Which byte the access takes: the access mode's one, or the next of a low-high pair.
  const bool high = access_ == 2 || (access_ == 3 && (access.write ? lowWritten_ : readHigh_));
  name.Add(high ? ", high byte" : ", low byte");
  if (!access.write && latched_) name.Add(", latched");
}

void IntervalTimer::NameControlWord(uint8_t value, AccessName& name) {
  static constexpr const char* kAccess[4] = {"latch the count", "low byte", "high byte",
                                             "low then high byte"};
  const int channel = value >> 6;
  if (channel == 3) {
    name.Add(": read-back");
    return;
  }
  const int access = (value >> 4) & 3;
  name.Format(": channel %d, %s", channel, kAccess[access]);
  if (access == 0) return;
  int mode = (value >> 1) & 7;
  if (mode > 5) mode -= 4;  // 6 and 7 are modes 2 and 3
  name.Format(", mode %d", mode);
}

}  // namespace zirv::platform
