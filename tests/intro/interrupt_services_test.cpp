// The show's timer and keyboard services on a virtual PC: what installation and removal
// leave in the vectors and the timer, the counters, the 18.2 Hz chain to the previous timer
// handler, the key table, and sharing the timer with a player clock that owns it.
#include "intro/internal/interrupt_services.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "intro_machine_test.h"
#include "platform/devices/interval_timer.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/firmware/bios.h"
#include "platform/pc.h"
#include "sound/internal/gus_playback_steps.h"

namespace zirv::intro::test {
namespace {

class InterruptServicesTest : public IntroMachineTest {
 protected:
  platform::IntervalTimer& timer() { return *machine().services().timer; }
  platform::KeyboardController& keyboard() { return *machine().services().keyboard; }

  // Waits in the program until the show's clock has ticked `ticks` times since installation.
  static void WaitForTicks(uint32_t ticks) {
    uint32_t seen = 0;
    uint16_t last = introClock.frameTicks;
    while (seen < ticks) {
      pc::BiosTickCount();
      seen += uint16_t(introClock.frameTicks - last);
      last = introClock.frameTicks;
    }
  }
};

TEST_F(InterruptServicesTest, InstallationAndRemovalGiveVectorsAndTimerBack) {
  pc::FarPtr timerBefore, keyboardBefore;
  Run([&] {
    timerBefore = pc::GetVector(8);
    keyboardBefore = pc::GetVector(9);
    InstallServices();
    EXPECT_EQ(machine().RoutineName(pc::GetVector(8)), "TimerService");
    EXPECT_EQ(machine().RoutineName(pc::GetVector(9)), "KeyboardService");
    EXPECT_EQ(introClock.savedTimerVector, timerBefore);
    EXPECT_EQ(introClock.savedKeyboardVector, keyboardBefore);
    EXPECT_EQ(timer().divisor(), 17045u);
    EXPECT_EQ(timer().mode(), 2u);
    EXPECT_EQ(introClock.tickIncrement, 17045u);
    RemoveServices();
  });
  EXPECT_EQ(machine().GetVector(8), timerBefore);
  EXPECT_EQ(machine().GetVector(9), keyboardBefore);
  EXPECT_EQ(timer().divisor(), 65536u);
}

// The previous handler keeps its average rate: floor(17045 x ticks / 65536) calls, 4433
// after 17045 ticks (about 243.5 s); the counters move as the show expects at every tick.
TEST_F(InterruptServicesTest, PreviousTimerHandlerRunsAt18Point2HzAndCountersFollowTheTicks) {
  const uint32_t checkpoints[] = {1, 3, 4, 7, 8, 100, 17045};
  std::vector<uint32_t> biosCalls;
  bool countersRight = true;
  Run([&] {
    introClock.phaseSlow = 0;
    introClock.phaseSlowDown = 10;
    InstallServices();
    const uint32_t start = pc::BiosTickCount();
    uint32_t ticks = 0;
    for (uint32_t target : checkpoints) {
      while (ticks < target) {
        WaitForTicks(1);
        ++ticks;
        const IntroClock& c = introClock;
        countersRight = countersRight && uint8_t(c.phaseSlow + c.phaseSlowDown) == 10 &&
                        c.phaseSlow == uint8_t((ticks + 1) / 2) && c.phaseFast == uint8_t(ticks) &&
                        c.frameTicks == uint16_t(ticks);
      }
      biosCalls.push_back(pc::BiosTickCount() - start);
    }
    RemoveServices();
  });
  EXPECT_TRUE(countersRight);
  ASSERT_EQ(biosCalls.size(), std::size(checkpoints));
  for (size_t i = 0; i < biosCalls.size(); ++i) {
    EXPECT_EQ(biosCalls[i], uint32_t(uint64_t(17045) * checkpoints[i] / 65536)) << checkpoints[i];
  }
  EXPECT_EQ(biosCalls.back(), 4433u);
}

TEST_F(InterruptServicesTest, SlowCountersMoveOnTheFirstTickAfterTheShowResetsFrameTicks) {
  uint8_t slowAfterOne = 0, slowAfterTwo = 0, slowAfterThree = 0;
  Run([&] {
    InstallServices();
    WaitForTicks(5);  // frameTicks odd now
    introClock.frameTicks = 0;
    const uint8_t slow = introClock.phaseSlow;
    WaitForTicks(1);
    slowAfterOne = uint8_t(introClock.phaseSlow - slow);
    WaitForTicks(1);
    slowAfterTwo = uint8_t(introClock.phaseSlow - slow);
    WaitForTicks(1);
    slowAfterThree = uint8_t(introClock.phaseSlow - slow);
    RemoveServices();
  });
  EXPECT_EQ(slowAfterOne, 1);
  EXPECT_EQ(slowAfterTwo, 1);
  EXPECT_EQ(slowAfterThree, 2);
}

// Keys other than Escape only change the table; the previous handler never sees them, so
// nothing reaches the BIOS keyboard buffer. An extended key counts as its plain twin, and its
// prefix byte E0h is kept like any code: with bit 7 set, it clears entry 60h.
TEST_F(InterruptServicesTest, KeyTableFollowsMakeAndBreakCodesAndKeysReachNoBuffer) {
  struct Step {
    std::vector<uint8_t> codes;
    std::vector<std::pair<uint8_t, uint8_t>> expect;  // entry, value
  };
  const std::vector<Step> steps = {
      {{0x1E}, {{0x1E, 1}}},                   // a down
      {{0x9E}, {{0x1E, 0}}},                   // a up
      {{0x60}, {{0x60, 1}}},                   // a code whose entry the prefix shares
      {{0xE0, 0x48}, {{0x60, 0}, {0x48, 1}}},  // extended up arrow down: E0 is a break
      {{0xE0, 0xC8}, {{0x60, 0}, {0x48, 0}}},  // and up
      {{0x39, 0x2A}, {{0x39, 1}, {0x2A, 1}}},  // space and shift held together
      {{0x80}, {{0x00, 0}}},                   // low bits 0: entry 0 only
  };
  std::vector<std::vector<uint8_t>> seen;
  bool shutdownBegun = false;
  Run([&] {
    InstallServices();
    for (const Step& step : steps) {
      for (uint8_t code : step.codes) keyboard().QueueScanCode(code);
      while (!keyboard().idle()) pc::BiosTickCount();
      WaitForTicks(2);
      std::vector<uint8_t> values;
      for (const auto& [entry, value] : step.expect) values.push_back(introClock.keyDown[entry]);
      seen.push_back(values);
    }
    shutdownBegun = ShutdownBegun();
    RemoveServices();
  });
  ASSERT_EQ(seen.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    for (size_t j = 0; j < steps[i].expect.size(); ++j) {
      EXPECT_EQ(seen[i][j], steps[i].expect[j].second)
          << "step " << i << " entry " << int(steps[i].expect[j].first);
    }
  }
  EXPECT_FALSE(shutdownBegun);
  uint16_t key = 0;
  EXPECT_FALSE(machine().services().bios->TakeKey(key));
}

// Stands in for a player clock that owns the timer at 625 Hz: counts its interrupts and ends
// each one itself.
uint32_t playerClockCalls = 0;
void PlayerClock() {
  ++playerClockCalls;
  pc::Out8(0x20, 0x20);
}

// With the player's clock on the timer, the divisor stays the player's, every interrupt
// reaches the player's handler, and the show still ticks 70.002 times a second on average.
TEST_F(InterruptServicesTest, SharingTheTimerKeepsThePlayersRateAndDerivesTheShowTicks) {
  playerClockCalls = 0;
  uint32_t divisorWhileShared = 0;
  uint16_t ticksAfter = 0;
  uint32_t interrupts = 0;
  pc::FarPtr vectorAfterRemoval{}, playerAddress{};
  Run([&] {
    playerAddress = pc::RoutineAddress("PlayerClock", PlayerClock);
    pc::SetVector(8, playerAddress);
    pc::Out8(0x43, 0x36);
    pc::Out8(0x40, uint8_t(sound::kGusPitDivisor & 0xFF));
    pc::Out8(0x40, uint8_t(sound::kGusPitDivisor >> 8));
    sound::gusPlayback.pitClockRunning = 1;
    InstallServices();
    divisorWhileShared = timer().divisor();
    const uint32_t start = playerClockCalls;
    while (playerClockCalls - start < 17045) pc::BiosTickCount();
    interrupts = playerClockCalls - start;
    ticksAfter = introClock.frameTicks;
    // The player's take-down has not happened here, so the removal gives the player's
    // handler back.
    RemoveServices();
    vectorAfterRemoval = pc::GetVector(8);
  });
  EXPECT_EQ(divisorWhileShared, uint32_t(sound::kGusPitDivisor));
  EXPECT_EQ(interrupts, 17045u);
  // 17045 interrupts of 1909 clocks each are 1909 periods of 17045 clocks.
  EXPECT_EQ(ticksAfter, 1909);
  EXPECT_EQ(vectorAfterRemoval, playerAddress);
  EXPECT_EQ(timer().divisor(), 65536u);
}

TEST_F(InterruptServicesTest, SharingTheTimerRemovalLeavesAVectorThePlayerGaveBack) {
  pc::FarPtr bios{}, after{};
  Run([&] {
    bios = pc::GetVector(8);
    pc::SetVector(8, pc::RoutineAddress("PlayerClock", PlayerClock));
    sound::gusPlayback.pitClockRunning = 1;
    InstallServices();
    // What the player's take-down does: its saved vector back, the clock stopped.
    pc::SetVector(8, bios);
    sound::gusPlayback.pitClockRunning = 0;
    RemoveServices();
    after = pc::GetVector(8);
  });
  EXPECT_EQ(after, bios);
  EXPECT_EQ(timer().divisor(), 65536u);
}

void CardService() {}

// A card on the keyboard's or the timer's line was hooked before the services: its handler
// is what they saved. The player's take-down runs first and puts back the handler found
// before the card; the services' removal must leave that in place instead of bringing the
// card's handler back.
TEST_F(InterruptServicesTest, RemovalLeavesAVectorTheCardsTakeDownGaveBack) {
  for (const uint8_t vector : {uint8_t(9), uint8_t(8)}) {
    SCOPED_TRACE(int(vector));
    pc::FarPtr bios{}, after{}, other{};
    Run([&] {
      bios = pc::GetVector(vector);
      other = pc::GetVector(uint8_t(17 - vector));
      pc::SetVector(vector, pc::RoutineAddress("CardService", CardService));
      InstallServices();
      pc::SetVector(vector, bios);
      RemoveServices();
      after = pc::GetVector(vector);
      EXPECT_EQ(pc::GetVector(uint8_t(17 - vector)), other);
    });
    EXPECT_EQ(after, bios);
    EXPECT_EQ(timer().divisor(), 65536u);
  }
}

}  // namespace
}  // namespace zirv::intro::test
