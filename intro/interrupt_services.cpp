#include "intro/interrupt_services.h"

#include "intro/shutdown.h"

namespace zirv::intro {

IntroClock introClock;

namespace {

constexpr uint8_t kTimerVector = 8;
constexpr uint8_t kKeyboardVector = 9;
constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kPitChannel0 = 0x40;
// Channel 0, low byte then high byte, mode 2 (rate generator), binary count.
constexpr uint8_t kPitChannel0Mode2 = 0x34;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint16_t kKeyboardData = 0x60;
constexpr uint16_t kKeyboardControl = 0x61;
constexpr uint8_t kKeyboardAckBit = 0x80;
constexpr uint8_t kBreakBit = 0x80;
constexpr int32_t kBiosTimerPeriod = 65536;

void ProgramChannel0(uint16_t divisor) {
  pc::Out8(kPitControl, kPitChannel0Mode2);
  pc::Out8(kPitChannel0, uint8_t(divisor & 0xFFu));
  pc::Out8(kPitChannel0, uint8_t(divisor >> 8));
}

}  // namespace

void InstallServices() {
  IntroClock& c = introClock;
  c.keyDown.fill(0);
  c.savedKeyboardVector = pc::GetVector(kKeyboardVector);
  pc::SetVector(kKeyboardVector, pc::RoutineAddress("KeyboardService", KeyboardService));
  c.tickAccumulator = 0;
  c.tickIncrement = kShowTimerDivisor;
  c.savedTimerVector = pc::GetVector(kTimerVector);
  pc::SetVector(kTimerVector, pc::RoutineAddress("TimerService", TimerService));
  ProgramChannel0(uint16_t(kShowTimerDivisor));
  c.installed = 1;
}

void RemoveServices() {
  IntroClock& c = introClock;
  pc::SetVector(kKeyboardVector, c.savedKeyboardVector);
  pc::SetVector(kTimerVector, c.savedTimerVector);
  // A count of 0 is the full 65536.
  ProgramChannel0(0);
  c.installed = 0;
}

void TimerService() {
  IntroClock& c = introClock;
  c.frameTicks = uint16_t(c.frameTicks + 1u);
  // The slow counters move on the ticks after which frameTicks is odd: every second tick,
  // starting with the first one after the show resets the count.
  if (c.frameTicks & 1u) {
    c.phaseSlow = uint8_t(c.phaseSlow + 1u);
    c.phaseSlowDown = uint8_t(c.phaseSlowDown - 1u);
  }
  c.phaseFast = uint8_t(c.phaseFast + 1u);
  // The previous handler keeps its own average rate: one call per 65536 clocks of the
  // timer's input, however fast the timer now runs. It ends the interrupt itself.
  c.tickAccumulator += int32_t(c.tickIncrement);
  if (c.tickAccumulator >= kBiosTimerPeriod) {
    c.tickAccumulator -= kBiosTimerPeriod;
    pc::CallInterruptHandler(c.savedTimerVector);
  } else {
    pc::Out8(kPicCommand, kEndOfInterrupt);
  }
}

void KeyboardService() {
  // Timer ticks go on while a key is handled.
  pc::EnableInterrupts();
  IntroClock& c = introClock;
  const uint8_t code = pc::In8(kKeyboardData);
  // Prefix bytes of extended keys are kept like any code, so an extended key counts as its
  // plain twin.
  c.keyDown[code & 0x7Fu] = (code & kBreakBit) ? 0 : 1;
  const uint8_t control = pc::In8(kKeyboardControl);
  pc::Out8(kKeyboardControl, uint8_t(control | kKeyboardAckBit));
  pc::Out8(kKeyboardControl, control);
  pc::DisableInterrupts();
  pc::Out8(kPicCommand, kEndOfInterrupt);
  if (c.keyDown[kEscapeScanCode] != 0 && !ShutdownBegun()) {
    // The stop sequence of the sound card waits for timer ticks, so they must come.
    pc::EnableInterrupts();
    Shutdown();
  }
  // The previous keyboard handler is never called: keys pressed during the show reach no
  // keyboard buffer.
}

void ResetIntroClock() { introClock = IntroClock{}; }

}  // namespace zirv::intro
