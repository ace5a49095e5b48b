#include "platform/devices/keyboard_controller.h"

#include <algorithm>

namespace zirv::platform {

KeyboardController::KeyboardController(Machine& machine) : machine_(machine) {
  machine_.MapPorts(kData, kData, this);
  machine_.MapPorts(kPortB, kPortB, this);
  machine_.MapPorts(kStatus, kStatus, this);
  machine_.AddClock(this);
  machine_.services().keyboard = this;
}

KeyboardController::~KeyboardController() {
  if (machine_.services().keyboard == this) machine_.services().keyboard = nullptr;
}

void KeyboardController::QueueScanCode(uint8_t code) {
  queue_.push_back(code);
  if (full_ || nextDelivery_ != kNever) return;  // it waits its turn
  if (readyAt_ <= machine_.now()) {
    LatchNext();
  } else {
    ScheduleNext(readyAt_);
  }
}

bool KeyboardController::idle() const { return queue_.empty() && !full_; }

void KeyboardController::ScheduleNext(Ticks earliest) {
  nextDelivery_ = queue_.empty() ? kNever : std::max(earliest, readyAt_);
}

void KeyboardController::RunEvent(Ticks now) {
  if (nextDelivery_ > now || queue_.empty()) return;
  LatchNext();
}

void KeyboardController::LatchNext() {
  latch_ = queue_.front();
  queue_.pop_front();
  full_ = true;
  nextDelivery_ = kNever;
  machine_.RaiseIrq(1);
}

// The code in the latch has been taken (read from 60h or acknowledged through 61h): the
// keyboard sends the next one a moment later.
void KeyboardController::CodeTaken() {
  if (!full_) return;
  full_ = false;
  readyAt_ = machine_.now() + kCodeGap;
  ScheduleNext(readyAt_);
}

uint8_t KeyboardController::In8(uint16_t port) {
  switch (port) {
    case kData: {
      uint8_t code = latch_;  // the last code stays readable
      CodeTaken();
      return code;
    }
    case kPortB:
      return portB_;
    default:  // 64h: bit 0 output buffer full, bit 2 self-test passed, bit 4 not inhibited
      return uint8_t(0x14 | (full_ ? 0x01 : 0x00));
  }
}

void KeyboardController::Out8(uint16_t port, uint8_t value) {
  if (port != kPortB) return;  // commands to the keyboard or the controller are not modelled
  bool acknowledge = Acknowledges(value);
  portB_ = value;
  if (acknowledge) CodeTaken();
}

void KeyboardController::NameAccess(const BusAccess& access, AccessName& name) const {
  switch (access.port) {
    case kData:
      name.Add("keyboard data");
      return;
    case kPortB:
      name.Add("keyboard port b");
      if (access.write && Acknowledges(uint8_t(access.value))) name.Add(": acknowledge");
      return;
    default:
      name.Add(access.write ? "keyboard command" : "keyboard status");
      return;
  }
}

}  // namespace zirv::platform
