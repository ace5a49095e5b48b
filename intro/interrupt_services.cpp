#include "intro/internal/interrupt_services.h"

#include "intro/internal/shutdown.h"
#include "sound/gus_pit_clock.h"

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

pc::FarPtr TimerServiceAddress() { return pc::RoutineAddress("TimerService", TimerService); }
pc::FarPtr KeyboardServiceAddress() {
  return pc::RoutineAddress("KeyboardService", KeyboardService);
}

// Puts back the handler a vector held at installation, unless something else holds it now.
// A card on the same line (its IRQ 0 or 1, or a number that wraps onto the vector) was hooked
// before the service, and the player's take-down, which runs first, has already given the
// vector back the handler found before the card; the handler saved here is then the card's,
// whose card is gone, and must not come back.
void RestoreIfStillOurs(uint8_t vector, pc::FarPtr ours, pc::FarPtr saved) {
  if (pc::GetVector(vector) == ours) pc::SetVector(vector, saved);
}

// One tick of the show's clock.
void AdvanceCounters() {
  IntroClock& c = introClock;
  c.frameTicks = uint16_t(c.frameTicks + 1u);
  // The slow counters move on the ticks after which frameTicks is odd: every second tick,
  // starting with the first one after the show resets the count.
  if (c.frameTicks & 1u) {
    c.phaseSlow = uint8_t(c.phaseSlow + 1u);
    c.phaseSlowDown = uint8_t(c.phaseSlowDown - 1u);
  }
  c.phaseFast = uint8_t(c.phaseFast + 1u);
}

// The timer runs at the player's rate: a tick of the show each time the interrupts add up to
// 17045 clocks of the timer's input, and every interrupt goes on to the player's handler,
// which ends it (itself or through the handler it chains to).
void SharedTimerInterrupt() {
  IntroClock& c = introClock;
  c.tickAccumulator += int32_t(c.sharedTimerDivisor);
  if (c.tickAccumulator >= int32_t(c.tickIncrement)) {
    c.tickAccumulator -= int32_t(c.tickIncrement);
    AdvanceCounters();
  }
  pc::CallInterruptHandler(c.savedTimerVector);
}

}  // namespace

void InstallServices() {
  IntroClock& c = introClock;
  c.keyDown.fill(0);
  c.savedKeyboardVector = pc::GetVector(kKeyboardVector);
  pc::SetVector(kKeyboardVector, KeyboardServiceAddress());
  c.tickAccumulator = 0;
  c.tickIncrement = kShowTimerDivisor;
  c.sharedTimerDivisor = sound::GusPitClockActive() ? sound::GusPitClockDivisor() : uint16_t(0);
  c.savedTimerVector = pc::GetVector(kTimerVector);
  pc::SetVector(kTimerVector, TimerServiceAddress());
  // The player's clock needs its own rate; the show's ticks are counted from it instead.
  if (c.sharedTimerDivisor == 0) ProgramChannel0(uint16_t(kShowTimerDivisor));
  c.installed = 1;
}

void RemoveServices() {
  IntroClock& c = introClock;
  RestoreIfStillOurs(kKeyboardVector, KeyboardServiceAddress(), c.savedKeyboardVector);
  // Sharing the timer with the player's clock is the usual case of this: the player's
  // take-down has given vector 8 back to the handler found at start, which took both
  // services out of the chain at once.
  RestoreIfStillOurs(kTimerVector, TimerServiceAddress(), c.savedTimerVector);
  // A count of 0 is the full 65536.
  ProgramChannel0(0);
  c.installed = 0;
}

void TimerService() {
  IntroClock& c = introClock;
  if (c.sharedTimerDivisor != 0) {
    SharedTimerInterrupt();
    return;
  }
  AdvanceCounters();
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

}  // namespace zirv::intro
