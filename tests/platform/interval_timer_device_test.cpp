// The interval timer through its ports: divisor and mode from the control word, IRQ 0 once
// per period, exact over long runs.
#include <gtest/gtest.h>

#include "platform/devices/interval_timer.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace zirv::platform {
namespace {

// Tests that drive the interval timer through port writes while RunUntil moves virtual time by
// hand. TimerHandler, installed on vector 08h, is a plain function, so it reports through the
// global timerLog, which the fixture clears for each test. A test programs channel 0, runs to a
// chosen tick and compares the logged count and times with the divisor. Unless eoi is cleared, the
// handler ends its own interrupt so that the next can be taken.
struct TimerLog {
  uint64_t count = 0;
  Ticks first = kNever;
  Ticks last = 0;
  bool eoi = true;
};
TimerLog timerLog;

void TimerHandler() {
  Ticks now = ActiveMachine().now();
  // Tested before the increment below, so only the first interrupt sets this; until then it stays
  // kNever.
  if (timerLog.count == 0) timerLog.first = now;
  timerLog.last = now;
  ++timerLog.count;
  if (timerLog.eoi) pc::Out8(0x20, 0x20);
}

class TimerTest : public ::testing::Test {
 protected:
  TimerTest() : machine(MachineConfig{}), timer(machine) {
    SetActiveMachine(&machine);
    timerLog = TimerLog{};
    machine.SetVector(0x08, machine.RegisterRoutine("timer", &TimerHandler));
  }
  ~TimerTest() override { SetActiveMachine(nullptr); }

  // The control word goes first, then the count with its low byte ahead: 17045 is 4295h, sent as
  // 95h and 42h. The count takes effect with the second byte.
  void Program(uint8_t control, uint16_t count) {
    pc::Out8(0x43, control);
    pc::Out8(0x40, uint8_t(count));
    pc::Out8(0x40, uint8_t(count >> 8));
  }

  Machine machine;
  // Declared after machine, which it refers to, so it is built later and destroyed earlier.
  IntervalTimer timer;
};

TEST_F(TimerTest, PowerOnRateIsTheFullDivisor) {
  EXPECT_EQ(timer.divisor(), 65536u);
  machine.RunUntil(65536 * 10);
  EXPECT_EQ(timerLog.count, 10u);
  EXPECT_EQ(timerLog.first, 65536u);
}

TEST_F(TimerTest, ShowRateIsExactOverAThousandSeconds) {
  // 12,345 is short of the first power-on edge at 65,536, so the log is still empty when the new
  // count is loaded.
  machine.RunUntil(12345);  // load the count at an odd moment
  Ticks loaded = machine.now();
  Program(0x34, 17045);
  EXPECT_EQ(timer.divisor(), 17045u);
  EXPECT_EQ(timer.mode(), 2);
  Ticks end = loaded + 1000 * kPitHz;
  machine.RunUntil(end);
  EXPECT_EQ(timerLog.count, (end - loaded) / 17045);  // 70,002
  EXPECT_EQ(timerLog.first, loaded + 17045);
  EXPECT_EQ((timerLog.last - loaded) % 17045, 0u);
}

struct RateCase {
  uint8_t control;
  uint16_t count;
  uint8_t mode;
  uint32_t divisor;
};

class TimerRateTest : public TimerTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(TimerRateTest, OneRequestPerPeriod) {
  const RateCase& c = GetParam();
  Program(c.control, c.count);
  EXPECT_EQ(timer.mode(), c.mode);
  EXPECT_EQ(timer.divisor(), c.divisor);
  // 196,615 ticks: the division below rounds down to 3 requests at divisor 65,536, 11 at 17,045
  // and 98,307 at 2.
  Ticks span = 3 * 65536 + 7;
  machine.RunUntil(span);
  EXPECT_EQ(timerLog.count, span / c.divisor);
  EXPECT_EQ(timerLog.first, c.divisor);
}

INSTANTIATE_TEST_SUITE_P(Modes, TimerRateTest,
                         ::testing::Values(RateCase{0x34, 17045, 2, 17045},
                                           RateCase{0x36, 17045, 3, 17045},
                                           RateCase{0x34, 0, 2, 65536},  // 0 means 65,536
                                           RateCase{0x36, 0, 3, 65536},
                                           RateCase{0x3C, 1193, 2, 1193},  // mode 6 is 2
                                           RateCase{0x34, 2, 2, 2}));

TEST_F(TimerTest, PeriodStartsWhenTheHighByteIsWritten) {
  pc::Out8(0x43, 0x34);
  pc::Out8(0x40, 0x95);
  machine.RunUntil(50000);  // the counter is stopped while the count is half written
  EXPECT_EQ(timerLog.count, 0u);
  pc::Out8(0x40, 0x42);
  machine.RunUntil(50000 + 17045 * 3);
  EXPECT_EQ(timerLog.count, 3u);
  EXPECT_EQ(timerLog.first, 50000u + 17045);
}

TEST_F(TimerTest, RewritingTheCountRestartsThePeriod) {
  Program(0x34, 17045);
  machine.RunUntil(10000);
  pc::Out8(0x40, 0x95);
  pc::Out8(0x40, 0x42);
  // The old period would have ended at 17,045. The rewrite at 10,000 moves the next edge to
  // 27,045, so one tick earlier there must be none.
  machine.RunUntil(17045 + 10000 - 1);
  EXPECT_EQ(timerLog.count, 0u);
  machine.RunUntil(17045 + 10000);
  EXPECT_EQ(timerLog.count, 1u);
}

TEST_F(TimerTest, LatchedCountReadsDownTheCurrentPeriod) {
  Program(0x34, 17045);
  machine.RunUntil(1000);
  pc::Out8(0x43, 0x00);    // latch channel 0
  machine.RunUntil(2000);  // the latch holds while time moves on
  uint16_t latched = uint16_t(pc::In8(0x40) | (pc::In8(0x40) << 8));
  // The latch holds 16,045 from tick 1,000. Reading it releases it, so the next pair of reads
  // gives the live 15,045.
  EXPECT_EQ(latched, 17045 - 1000);
  uint16_t live = uint16_t(pc::In8(0x40) | (pc::In8(0x40) << 8));
  EXPECT_EQ(live, 17045 - 2000);
}

TEST_F(TimerTest, MaskedLineKeepsOneEdgeUntilUnmasked) {
  Program(0x34, 1000);
  pc::Out8(0x21, 0xF9);  // mask line 0
  machine.RunUntil(10500);
  EXPECT_EQ(timerLog.count, 0u);
  // Edges at 1,000 to 10,000 make ten, but the request register has one bit per line, so they
  // merge into one request.
  EXPECT_EQ(timer.edges(), 10u);
  pc::Out8(0x21, 0xF8);  // the latched request is taken at once, once
  EXPECT_EQ(timerLog.count, 1u);
  EXPECT_EQ(timerLog.first, 10500u);
}

TEST_F(TimerTest, WithoutEoiNoFurtherRequestIsTaken) {
  timerLog.eoi = false;
  Program(0x34, 1000);
  machine.RunUntil(5500);
  // The edge at 1,000 is still in service; the one at 2,000 waits as a request and those up to
  // 5,000 merge with it.
  EXPECT_EQ(timerLog.count, 1u);
  pc::Out8(0x20, 0x20);  // the pending edge follows the EOI
  EXPECT_EQ(timerLog.count, 2u);
}

TEST_F(TimerTest, OneShotModeGivesOneEdge) {
  Program(0x30, 1000);  // mode 0: interrupt on terminal count
  machine.RunUntil(100000);
  EXPECT_EQ(timerLog.count, 1u);
  EXPECT_EQ(timerLog.first, 1000u);
}

}  // namespace
}  // namespace zirv::platform
