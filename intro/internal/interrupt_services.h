// The show's clock and its one control: the timer service, which runs the timer at 70 ticks
// a second for the animation while the system's own timer handler still gets its 18.2 calls
// a second, and the keyboard service, which keeps the key table and ends the show on Escape.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace zirv::intro {

// The divisor that gives 1193182 / 17045 = 70.002 ticks a second; it is also the step of
// the accumulator that decides when the previous handler is due.
constexpr uint32_t kShowTimerDivisor = 17045;
constexpr uint8_t kEscapeScanCode = 1;

struct IntroClock {
  // Written by TimerService only (frameTicks is also set to 0 by the show).
  uint16_t frameTicks = 0;
  uint8_t phaseFast = 0;
  uint8_t phaseSlow = 0;
  uint8_t phaseSlowDown = 0;
  int32_t tickAccumulator = 0;
  uint32_t tickIncrement = 0;
  // Not 0 while the player's 625 Hz clock owns the timer (a wavetable card without IRQ):
  // the divisor it runs the timer at, which the service then counts its ticks from.
  uint16_t sharedTimerDivisor = 0;
  pc::FarPtr savedTimerVector{};
  pc::FarPtr savedKeyboardVector{};
  // Written by KeyboardService only; 1 while the key with that scan code (low 7 bits) is down.
  std::array<uint8_t, 128> keyDown{};
  uint8_t installed = 0;
};
extern IntroClock introClock;

// Installation, in this order: key table cleared, vector 9, accumulator, vector 8, the
// timer's channel 0 at 70 Hz. When the player already runs its clock from the timer, the
// timer keeps the player's rate and the service sits in front of the player's handler,
// deriving its own 70 Hz ticks from that rate and passing every interrupt on.
void InstallServices();
// Removal: vector 9, vector 8, then the timer's standard divisor 65536. Sharing the timer
// with the player, vector 8 is put back only if it still holds the service (the player's
// take-down has already given it back to the handler found at start).
void RemoveServices();

// The handlers; only the hardware interrupts enter them.
void TimerService();
void KeyboardService();

}  // namespace zirv::intro
