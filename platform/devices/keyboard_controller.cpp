#include "platform/devices/keyboard_controller.h"

#include <algorithm>

namespace zirv::platform {

KeyboardController::KeyboardController(Machine& machine) : machine_(machine) {
  machine_.MapPorts(0x60, 0x60, this);
  machine_.MapPorts(0x61, 0x61, this);
  machine_.MapPorts(0x64, 0x64, this);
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
    case 0x60: {
      uint8_t code = latch_;  // the last code stays readable
      CodeTaken();
      return code;
    }
    case 0x61:
      return portB_;
    default:  // 64h: bit 0 output buffer full, bit 2 self-test passed, bit 4 not inhibited
      return uint8_t(0x14 | (full_ ? 0x01 : 0x00));
  }
}

void KeyboardController::Out8(uint16_t port, uint8_t value) {
  if (port != 0x61) return;  // commands to the keyboard or the controller are not modelled
  bool acknowledge = (portB_ & 0x80) && !(value & 0x80);
  portB_ = value;
  if (acknowledge) CodeTaken();
}

}  // namespace zirv::platform
