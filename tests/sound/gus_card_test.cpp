// The card access layer on a virtual PC with the card: ULTRASND, reset, active voices, the
// voice operations and the card's timer.
#include <gtest/gtest.h>

#include "gus_fixture.h"

namespace zirv::sound::test {
namespace {

using player::soundCard;

TEST(GusCard, UltrasndGivesPortAndIrq) {
  struct Case {
    const char* ultrasnd;  // nullptr: not set
    uint16_t port;
    uint16_t irq;
  };
  // The port must be three digits from 210 to 270. Anything else gives port 0, and the interrupt
  // is then not taken either. A bad or unfinished interrupt field costs the interrupt alone:
  // "220,1,1,5" has no comma after the 5, so the port stands and the interrupt is 0.
  const Case cases[] = {
      {"220,1,1,5,5", 0x220, 5},
      {"240,3,3,11,11", 0x240, 11},
      {"220,1,1,0,0", 0x220, 0},
      {"220,1,1,x,5", 0x220, 0},
      {"220,1,1,5", 0x220, 0},
      {"220", 0x220, 0},
      {"280,1,1,5,5", 0, 0},
      {"20,1,1,5,5", 0, 0},
      {"210,1,1,7,7", 0x210, 7},
      {"270,1,1,12,12", 0x270, 12},
      {" 22,1,1,5,5", 0, 0},
      {"2a0,1,1,5,5", 0, 0},
      {"", 0, 0},
      {nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    GusMachine m(c.ultrasnd ? c.ultrasnd : "");
    // Begins at a value no case expects, so the port compared below has to come from
    // ParseUltrasnd.
    uint16_t port = 0xFFFF;
    m.Run([&] { port = ParseUltrasnd(); });
    EXPECT_EQ(port, c.port) << (c.ultrasnd ? c.ultrasnd : "(unset)");
    EXPECT_EQ(soundCard.cardPort, c.port) << (c.ultrasnd ? c.ultrasnd : "(unset)");
    EXPECT_EQ(soundCard.cardIrq, c.irq) << (c.ultrasnd ? c.ultrasnd : "(unset)");
  }
}

TEST(GusCard, AnIrqFoundEarlierIsKept) {
  GusMachine m("220,1,1,5,5");
  m.Run([] {
    soundCard.cardIrq = 7;
    EXPECT_EQ(ParseUltrasnd(), 0x220);
    EXPECT_EQ(soundCard.cardIrq, 7);
  });
  // 290 is outside the accepted ports, and a refused variable must not disturb the interrupt found
  // earlier either.
  GusMachine bad("290,1,1,5,5");
  bad.Run([] {
    soundCard.cardIrq = 3;
    EXPECT_EQ(ParseUltrasnd(), 0);
    EXPECT_EQ(soundCard.cardIrq, 3);
  });
}

TEST(GusCard, LatchCodes) {
  const uint16_t lines[] = {2, 5, 3, 7, 11, 12, 15, 0, 1, 4, 9, 10, 14};
  const uint8_t codes[] = {1, 2, 3, 4, 5, 6, 7, 5, 5, 5, 5, 5, 5};
  for (size_t i = 0; i < std::size(lines); ++i) EXPECT_EQ(GusLatchCode(lines[i]), codes[i]);
}

TEST(GusCard, InitLeavesTheCardRunningWithFourteenSilentVoices) {
  GusMachine m;
  m.Run([&] {
    ASSERT_EQ(ParseUltrasnd(), 0x240);
    GusInit();
    EXPECT_EQ(soundCard.driverFamily, player::FamilyGus);
    // The card's second group of ports lies 100h above its base: 240h gives 342h for the voice
    // select and 347h for the DRAM data.
    EXPECT_EQ(gusPorts.voiceSelect, 0x342);
    EXPECT_EQ(gusPorts.dramData, 0x347);
    // Goes through all 32 voices, although 14 are active after the reset, because a later song may
    // switch the others on.
    for (uint8_t v = 0; v < 32; ++v) {
      EXPECT_EQ(ReadVoice8(v, 0x80) & 0x03, 0x02) << int(v);
      EXPECT_EQ(ReadVoice8(v, 0x8D) & 0x03, 0x02) << int(v);
      EXPECT_EQ(ReadVoice16(v, 0x89), 0) << int(v);
    }
  });
  EXPECT_TRUE(m.gus->running());
  EXPECT_TRUE(m.gus->dacEnabled());
  EXPECT_EQ(m.gus->activeVoices(), 14);
  EXPECT_EQ(m.gus->outputRate(), 44100u);
  EXPECT_EQ(m.gus->irqLine(), -1);  // the latch is set by playback, not by the reset
}

TEST(GusCard, ActiveVoicesAreAtLeastFourteen) {
  GusMachine m;
  const int16_t lasts[] = {-1, 0, 7, 13, 14, 19, 31};
  // The argument is the number of the last voice, so the count is one more, with 14 as the floor:
  // 13 gives 14 and 14 gives 15.
  const int voices[] = {14, 14, 14, 14, 15, 20, 32};
  for (size_t i = 0; i < std::size(lasts); ++i) {
    m.Run([&] {
      ParseUltrasnd();
      GusInit();
      GusSetActiveVoices(lasts[i]);
      EXPECT_TRUE(pc::InterruptsEnabled());
    });
    EXPECT_EQ(m.gus->activeVoices(), voices[i]) << lasts[i];
  }
}

TEST(GusCard, PeekPokeReachAllOfDram) {
  GusMachine m;
  m.Run([&] {
    ParseUltrasnd();
    GusInit();
    // Includes both sides of the 64 KB boundary, where the upper part of the address changes, and
    // the last byte of 1 MB.
    const uint32_t addresses[] = {0, 1, 0xFFFF, 0x10000, 0x7FFFF, 0xFFFFF};
    for (uint32_t a : addresses) GusPoke(a, uint8_t(a * 7 + 1));
    for (uint32_t a : addresses) EXPECT_EQ(GusPeek(a), uint8_t(a * 7 + 1)) << a;
    EXPECT_TRUE(pc::InterruptsEnabled());
  });
  // Looks into the card model itself, so that GusPoke is checked without relying on GusPeek.
  EXPECT_EQ(m.gus->dram()[0x10000], uint8_t(0x10000 * 7 + 1));
}

TEST(GusCard, VoiceOperationsSetTheirRegisters) {
  GusMachine m;
  m.Run([&] {
    ParseUltrasnd();
    GusInit();
    GusStartVoice(3, kGusModeLoop, 0x12345, 0x12300, 0x15000, 0x1234, 0x8000);
    EXPECT_EQ(VoiceAddress(3, 0x8A), 0x12345u);
    EXPECT_EQ(VoiceAddress(3, 0x82), 0x12300u);
    EXPECT_EQ(VoiceAddress(3, 0x84), 0x15000u);
    EXPECT_EQ(ReadVoice16(3, 0x81), 0x1234);
    EXPECT_EQ(ReadVoice16(3, 0x89), 0x8000);
    EXPECT_EQ(ReadVoice8(3, 0x80), 0x08);
    EXPECT_EQ(ReadVoice8(3, 0x8D) & 0x03, 0x02);  // its ramp stays stopped

    GusSetPosition(3, 0x13000);
    EXPECT_EQ(VoiceAddress(3, 0x8A), 0x13000u);
    GusSetPan(3, 12);
    EXPECT_EQ(ReadVoice8(3, 0x8C), 12);

    GusRampVolume(3, 0x40, 0xC0, 0x1F);
    EXPECT_EQ(ReadVoice16(3, 0x89), 0x4000);
    EXPECT_EQ(ReadVoice8(3, 0x87), 0x40);
    EXPECT_EQ(ReadVoice8(3, 0x88), 0xC0);
    EXPECT_EQ(ReadVoice8(3, 0x86), 0x1F);
    EXPECT_EQ(ReadVoice8(3, 0x8D), 0x00);
    // The ramp's start and end registers hold the lower and the higher level whichever way it
    // goes; bit 40h of the control gives the direction. Going down from C0h to 40h thus leaves
    // both registers as they were.
    GusRampVolume(3, 0xC0, 0x40, 0x1F);
    EXPECT_EQ(ReadVoice8(3, 0x87), 0x40);
    EXPECT_EQ(ReadVoice8(3, 0x88), 0xC0);
    EXPECT_EQ(ReadVoice8(3, 0x8D), 0x40);

    GusStopVoice(3);
    EXPECT_EQ(ReadVoice8(3, 0x80), 0x0B);  // loop kept, stopped and stop requested
    EXPECT_EQ(ReadVoice16(3, 0x89), 0);
    EXPECT_EQ(ReadVoice8(3, 0x8D) & 0x02, 0x02);

    GusSetVoiceAddresses(4, kGusModeOnce, 0, 0, 1);
    EXPECT_EQ(ReadVoice8(4, 0x80), 0x00);
    EXPECT_EQ(VoiceAddress(4, 0x84), 1u);
    EXPECT_TRUE(pc::InterruptsEnabled());
  });
}

TEST(GusCard, RampToTheSameLevelEndsAtOnce) {
  GusMachine m;
  m.Run([&] {
    ParseUltrasnd();
    GusInit();
    GusRampVolume(5, 0x80, 0x80, 0x1F);
    EXPECT_EQ(ReadVoice8(5, 0x8D), 0x40);  // downward, over no distance
    // The ramp is ended by the card as it produces frames, so some time must pass: 0.0001 s is
    // about 4 frames at 44,100 Hz.
    WaitSeconds(0.0001);                   // a few output frames
    EXPECT_EQ(ReadVoice8(5, 0x8D), 0x41);
    EXPECT_EQ(ReadVoice16(5, 0x89), 0x8000);
  });
}

struct TimerLog {
  static inline std::vector<platform::Ticks> times;
  static void Handler() {
    times.push_back(platform::ActiveMachine().now());
    // Reads the card's interrupt status at base + 6. Writing 0 and then 4 to the timer settings
    // drops timer 1's request and enables it again, and the last write ends the interrupt at the
    // PC's controller. Without these steps the next timer interrupt would not arrive.
    pc::In8(0x246);
    GusSelectRegister(kGusTimerSettings);
    pc::Out8(gusPorts.dataHigh, 0);
    pc::Out8(gusPorts.dataHigh, 4);
    pc::Out8(0x20, 0x20);
  }
};

TEST(GusCard, StartTimerGivesTimer1At625HzAndStopTimersEndsIt) {
  GusMachine m;
  TimerLog::times.clear();
  m.Run([&] {
    ParseUltrasnd();
    GusInit();
    pc::SetVector(0x0D, pc::RoutineAddress("timer log", TimerLog::Handler));
    // IRQ 5 arrives at vector 0Dh (8 + 5) and is let through by clearing bit 5 of the interrupt
    // mask.
    pc::Out8(0x21, uint8_t(pc::In8(0x21) & ~0x20));
    pc::Out8(0x240, kGusMixSelectIrqLatch);
    pc::Out8(0x24B, GusLatchCode(5));
    pc::DisableInterrupts();
    // Timer 1 counts in steps of 80 microseconds: 20 of them are 1.6 ms, or 625 interrupts a
    // second.
    GusStartTimer(20);
    EXPECT_FALSE(pc::InterruptsEnabled());  // the state found is given back
    pc::EnableInterrupts();
    WaitSeconds(1.0);
    GusStopTimers();
    const size_t ticks = TimerLog::times.size();
    // Long enough for about 62 more interrupts if the timer were still running.
    WaitSeconds(0.1);
    EXPECT_EQ(TimerLog::times.size(), ticks);
  });
  ASSERT_GE(TimerLog::times.size(), 624u);
  EXPECT_LE(TimerLog::times.size(), 626u);
  for (size_t i = 1; i < TimerLog::times.size(); ++i) {
    // 1,193,182 / 625 = 1,909.09 ticks of the PC timer; the times are whole ticks, hence the
    // tolerance of 1.
    EXPECT_NEAR(double(TimerLog::times[i] - TimerLog::times[i - 1]), 1909.09, 1.0);
  }
}

}  // namespace
}  // namespace zirv::sound::test
