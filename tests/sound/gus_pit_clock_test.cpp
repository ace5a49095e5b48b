// The one timer shared by the playback's 625 Hz clock (card without IRQ) and a 70.002 Hz
// timer service installed over it, the service following the rules of gus_pit_clock.h as the
// intro's must: the music keeps its tempo, the service its 70.002 Hz, the BIOS its 18.2 Hz, and
// at the end vector 8 and the timer are as they were before the program.
#include <gtest/gtest.h>

#include "gus_fixture.h"

namespace zirv::sound::test {
namespace {

// A timer service of the intro's kind, written to the sharing rules.
struct FrameService {
  static constexpr uint32_t kDivisor = 17045;
  static inline uint16_t frameTicks = 0;
  static inline uint32_t accumulator = 0;
  static inline uint32_t increment = 0;
  static inline bool sharing = false;
  static inline pc::FarPtr saved{};

  static void Interrupt() {
    if (sharing) {
      accumulator += increment;
      if (accumulator >= kDivisor) {
        accumulator -= kDivisor;
        ++frameTicks;
      }
      pc::CallInterruptHandler(saved);  // every interrupt; the EOI is sent down the chain
      return;
    }
    ++frameTicks;
    accumulator += kDivisor;
    if (accumulator >= 65536) {
      accumulator -= 65536;
      pc::CallInterruptHandler(saved);
    } else {
      pc::Out8(0x20, 0x20);
    }
  }
  static pc::FarPtr Address() { return pc::RoutineAddress("FrameService", Interrupt); }

  static void Install() {
    frameTicks = 0;
    accumulator = 0;
    sharing = GusPitClockActive();
    increment = sharing ? GusPitClockDivisor() : kDivisor;
    saved = pc::GetVector(8);
    pc::SetVector(8, Address());
    if (!sharing) {
      pc::Out8(0x43, 0x34);
      pc::Out8(0x40, uint8_t(kDivisor));
      pc::Out8(0x40, uint8_t(kDivisor >> 8));
    }
  }
  static void Remove() {
    if (pc::GetVector(8) == Address()) pc::SetVector(8, saved);
    pc::Out8(0x43, 0x34);
    pc::Out8(0x40, 0);
    pc::Out8(0x40, 0);
  }
};

struct Measured {
  uint16_t frameTicks = 0;
  uint32_t biosTicks = 0;
  SongPosition position{};
};

// A show of `seconds` on the card described by `ultrasnd`, started and ended as the program
// does; gives what the three clocks did.
Measured Show(GusMachine& m, double seconds) {
  Measured out;
  m.PutFile("SONG.MOD", SongModule());
  m.Run([&] {
    BringUpGus();
    player::LoadModule("c:\\song.mod");
    FrameService::Install();
    player::StartPlayer();
    const uint32_t bios = pc::BiosTickCount();
    WaitSeconds(seconds);
    out.frameTicks = FrameService::frameTicks;
    out.biosTicks = pc::BiosTickCount() - bios;
    out.position = SongNow();
    // Shutdown's order: the player first, the timer service later.
    player::StopPlayer();
    player::FreeModule();
    player::ShutdownSoundCard();
    WaitSeconds(0.5);
    FrameService::Remove();
  });
  return out;
}

TEST(GusPitClock, SharedTimerKeepsAllThreeClocks) {
  const std::vector<SongPosition> reference = ReferencePositions(1100);
  for (const char* ultrasnd : {"240,3,3,0,0", "240,3,3,5,5"}) {
    GusMachine m(ultrasnd);
    const pc::FarPtr timerVector = m.machine().GetVector(8);
    const pc::FarPtr keyboardVector = m.machine().GetVector(9);
    const Measured got = Show(m, 20.01);
    // 70.002 and 18.2065 a second; the music at 50 ticks a second.
    EXPECT_NEAR(double(got.frameTicks), 20.01 * 1193182.0 / 17045.0, 1.0) << ultrasnd;
    EXPECT_NEAR(double(got.biosTicks), 20.01 * 1193182.0 / 65536.0, 1.0) << ultrasnd;
    EXPECT_EQ(got.position, reference[1000 - 1]) << ultrasnd;
    EXPECT_EQ(m.machine().GetVector(8), timerVector) << ultrasnd;
    EXPECT_EQ(m.machine().GetVector(9), keyboardVector) << ultrasnd;
    EXPECT_EQ(m.timer().divisor(), 65536u) << ultrasnd;
    // And the time of day runs on at its own rate afterwards.
    uint32_t after = 0;
    m.Run([&] {
      const uint32_t from = pc::BiosTickCount();
      WaitSeconds(10.0);
      after = pc::BiosTickCount() - from;
    });
    EXPECT_NEAR(double(after), 182.065, 1.0) << ultrasnd;
  }
}

TEST(GusPitClock, EndAfterInitPlayerGivesTheTimerBack) {
  GusMachine m("240,3,3,0,0");
  const pc::FarPtr timerVector = m.machine().GetVector(8);
  const uint16_t code = m.Run([] {
    BringUpGus();
    WaitSeconds(0.2);
    pc::Halt(0);  // the "Load error!" end: only the exit hook takes the card down
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(m.machine().GetVector(8), timerVector);
  EXPECT_EQ(m.timer().divisor(), 65536u);
}

}  // namespace
}  // namespace zirv::sound::test
