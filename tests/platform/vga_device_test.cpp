// The VGA through its ports and memory: retrace timing on 3DAh, the colour table behind
// 3C7h/3C8h/3C9h, mode sets and the monitor's sampling at each retrace.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <vector>

#include "platform/devices/interval_timer.h"
#include "platform/devices/vga.h"
#include "platform/machine/machine.h"
#include "platform/machine/sinks.h"
#include "platform/pc.h"

namespace zirv::platform {
namespace {

constexpr uint16_t kStatus = 0x3DA;

// Retrace k begins with line 412 of frame k; a line is 800 dots of the 25.175 MHz clock.
Ticks ExpectedRetraceStart(uint64_t k) {
  unsigned __int128 dots = (unsigned __int128)(449 * k + 412) * 800;
  return Ticks((dots * 1193182 + 25175000 - 1) / 25175000);
}

void TimerEoi() { pc::Out8(0x20, 0x20); }

struct CapturedFrame {
  Ticks time;
  uint8_t pixel0;
  std::array<uint8_t, 3> colour5;
};

class FrameLog : public FrameSink {
 public:
  void Frame(const Picture& p) override {
    frames.push_back({p.time, p.pixels[0], {p.dac[15], p.dac[16], p.dac[17]}});
  }
  std::vector<CapturedFrame> frames;
};

// The program's own wait: until bit 3 is clear, then until it is set.
void WaitRetrace() {
  while (pc::In8(kStatus) & 0x08) {
  }
  while (!(pc::In8(kStatus) & 0x08)) {
  }
}

class VgaTest : public ::testing::Test {
 protected:
  VgaTest() : machine(MachineConfig{}), timer(machine), vga(machine) {
    SetActiveMachine(&machine);
    machine.AddFrameSink(&frames);
    machine.SetVector(0x08, machine.RegisterRoutine("timer", &TimerEoi));
    // The show's timer rate, so the waits below share the time line with IRQ 0.
    pc::Out8(0x43, 0x34);
    pc::Out8(0x40, 0x95);
    pc::Out8(0x40, 0x42);
  }
  ~VgaTest() override { SetActiveMachine(nullptr); }

  void SelectWrite(uint8_t index) { pc::Out8(0x3C8, index); }
  void SelectRead(uint8_t index) { pc::Out8(0x3C7, index); }
  void WriteColour(uint8_t r, uint8_t g, uint8_t b) {
    pc::Out8(0x3C9, r);
    pc::Out8(0x3C9, g);
    pc::Out8(0x3C9, b);
  }
  std::array<uint8_t, 3> ReadColour(uint8_t index) {
    SelectRead(index);
    return {pc::In8(0x3C9), pc::In8(0x3C9), pc::In8(0x3C9)};
  }

  Machine machine;
  IntervalTimer timer;
  Vga vga;
  FrameLog frames;
};

TEST_F(VgaTest, RetraceScheduleIsExactAndDoesNotDrift) {
  for (uint64_t k : {0ull, 1ull, 2ull, 70ull, 7008ull, 1000000ull, 123456789ull}) {
    EXPECT_EQ(Vga::RetraceStart(k), ExpectedRetraceStart(k)) << k;
  }
  // 25.175 MHz / (800 x 449) = 70.086 Hz: one frame is 17,024.5 ticks on average.
  Ticks span = Vga::RetraceStart(1000000) - Vga::RetraceStart(0);
  EXPECT_NEAR(double(span) / 1e6, 1193182.0 * 800 * 449 / 25175000, 1e-6);
}

TEST_F(VgaTest, RetraceRisesSeventyTimesASecondOnThePort) {
  const Ticks end = 100 * kPitHz;
  uint64_t rises = 0;
  bool previous = (pc::In8(kStatus) & 0x08) != 0;
  std::vector<Ticks> riseTimes;
  while (machine.now() <= end) {
    bool now = (pc::In8(kStatus) & 0x08) != 0;
    if (now && !previous && machine.now() <= end) {
      ++rises;
      if (riseTimes.size() < 4) riseTimes.push_back(machine.now());
    }
    previous = now;
  }
  // Lines up to 100 s: 100 x 25,175,000 / 800 = 3,146,875; retraces begin at lines 449k+412.
  EXPECT_EQ(rises, (3146875u - 412u) / 449u + 1u);
  EXPECT_NEAR(double(rises) / 100.0, 70.086, 0.01);
  for (size_t k = 0; k < riseTimes.size(); ++k) EXPECT_EQ(riseTimes[k], ExpectedRetraceStart(k));
  EXPECT_EQ(timer.edges(), machine.now() / 17045);  // the timer ran all along
}

TEST_F(VgaTest, RetraceLastsTwoScanLines) {
  machine.RunUntil(Vga::RetraceStart(3) - 1);
  EXPECT_EQ(pc::In8(kStatus) & 0x08, 0);
  machine.RunUntil(Vga::RetraceStart(3));
  EXPECT_EQ(pc::In8(kStatus) & 0x08, 0x08);
  machine.RunUntil(Vga::RetraceEnd(3) - 1);
  EXPECT_EQ(pc::In8(kStatus) & 0x08, 0x08);
  machine.RunUntil(Vga::RetraceEnd(3));
  EXPECT_EQ(pc::In8(kStatus) & 0x08, 0);
  // 2 x 800 dots at 25.175 MHz is 63.6 us, 75 or 76 ticks.
  Ticks length = Vga::RetraceEnd(3) - Vga::RetraceStart(3);
  EXPECT_GE(length, 75u);
  EXPECT_LE(length, 76u);
}

TEST_F(VgaTest, DisplayDisabledBitCoversTheVerticalBlank) {
  machine.RunUntil(Vga::RetraceStart(2) + 10);
  EXPECT_EQ(pc::In8(kStatus) & 0x01, 0x01);
  // Half way through the next frame's picture the display is on.
  machine.RunUntil((Vga::RetraceStart(2) + Vga::RetraceStart(3)) / 2);
  EXPECT_EQ(pc::In8(kStatus) & 0x09, 0x00);
}

struct WaitCase {
  const char* name;
  int64_t startFromRetrace;  // ticks after the start of retrace 5 (negative: before)
  bool fromRetraceEnd;       // count from its end instead
  uint64_t endsAtRetrace;
};

// Each case runs with the VGA as the only clock and with the timer's events in between.
class VgaWaitTest : public VgaTest,
                    public ::testing::WithParamInterface<std::tuple<WaitCase, bool>> {};

TEST_P(VgaWaitTest, WaitEndsAtTheStartOfTheNextRetrace) {
  const WaitCase& c = std::get<0>(GetParam());
  if (!std::get<1>(GetParam())) pc::Out8(0x43, 0x30);  // a control word alone stops the timer
  Ticks base = c.fromRetraceEnd ? Vga::RetraceEnd(5) : Vga::RetraceStart(5);
  machine.RunUntil(Ticks(int64_t(base) + c.startFromRetrace));
  WaitRetrace();
  EXPECT_EQ(machine.now(), ExpectedRetraceStart(c.endsAtRetrace));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VgaWaitTest,
    ::testing::Combine(::testing::Values(WaitCase{"wellBefore", -5000, false, 5},
                                         WaitCase{"oneTickBefore", -1, false, 5},
                                         WaitCase{"atTheStart", 0, false, 6},
                                         WaitCase{"inside", 30, false, 6},
                                         WaitCase{"lastTickInside", -1, true, 6},
                                         WaitCase{"atTheEnd", 0, true, 6}),
                       ::testing::Bool()),
    [](const auto& test) {
      return std::string(std::get<0>(test.param).name) +
             (std::get<1>(test.param) ? "WithTimer" : "Alone");
    });

TEST_F(VgaTest, ConsecutiveWaitsSeeEveryRetraceOnce) {
  WaitRetrace();
  for (uint64_t k = 1; k <= 200; ++k) {
    WaitRetrace();
    ASSERT_EQ(machine.now(), ExpectedRetraceStart(k));
  }
}

struct DacCase {
  const char* name;
  uint8_t first;
  std::vector<uint8_t> written;
  // (colour, red, green, blue) expected afterwards
  std::vector<std::array<uint8_t, 4>> expected;
  uint8_t writeIndexAfter;
};

class VgaDacTest : public VgaTest, public ::testing::WithParamInterface<DacCase> {};

TEST_P(VgaDacTest, WritesAdvanceAfterBlue) {
  const DacCase& c = GetParam();
  SelectWrite(c.first);
  for (uint8_t v : c.written) pc::Out8(0x3C9, v);
  for (const auto& e : c.expected) {
    EXPECT_EQ(ReadColour(e[0]), (std::array<uint8_t, 3>{e[1], e[2], e[3]})) << int(e[0]);
  }
  EXPECT_EQ(pc::In8(0x3C8), c.writeIndexAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VgaDacTest,
    ::testing::Values(DacCase{"three",
                              250,
                              {1, 2, 3, 4, 5, 6, 7, 8, 9},
                              {{250, 1, 2, 3}, {251, 4, 5, 6}, {252, 7, 8, 9}},
                              253},
                      DacCase{"wrapsAfter255",
                              255,
                              {10, 11, 12, 13, 14, 15},
                              {{255, 10, 11, 12}, {0, 13, 14, 15}},
                              1},
                      DacCase{"sixBits", 7, {0xFF, 0x40, 0x7F}, {{7, 0x3F, 0x00, 0x3F}}, 8},
                      DacCase{"withoutBlueNothingChanges", 100, {20, 21}, {{100, 0, 0, 0}}, 100}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(VgaTest, ReadIndexIsSeparateAndAdvancesAfterBlue) {
  SelectWrite(40);
  WriteColour(1, 2, 3);
  WriteColour(4, 5, 6);
  SelectRead(40);
  EXPECT_EQ(pc::In8(0x3C7) & 0x03, 0x03);
  EXPECT_EQ(pc::In8(0x3C9), 1);
  SelectWrite(100);  // a write selection between two reads leaves the read position alone
  WriteColour(7, 8, 9);
  EXPECT_EQ(pc::In8(0x3C7) & 0x03, 0x00);
  EXPECT_EQ(pc::In8(0x3C9), 2);
  EXPECT_EQ(pc::In8(0x3C9), 3);
  EXPECT_EQ(pc::In8(0x3C9), 4);  // colour 41
  EXPECT_EQ(ReadColour(100), (std::array<uint8_t, 3>{7, 8, 9}));
}

TEST_F(VgaTest, ModeSetLoadsTheDefaultPaletteAndClearsMemory) {
  std::memset(machine.memory() + 0xA0000, 0x55, 0x10000);
  vga.SetMode(0x13);
  EXPECT_EQ(vga.mode(), 0x13);
  const uint8_t* a = machine.memory() + 0xA0000;
  EXPECT_EQ(std::count(a, a + 0x10000, 0), 0x10000);
  struct Entry {
    uint8_t colour, r, g, b;
  };
  for (Entry e :
       {Entry{0, 0, 0, 0},          Entry{1, 0, 0, 0x2A},         Entry{6, 0x2A, 0x15, 0},
        Entry{7, 0x2A, 0x2A, 0x2A}, Entry{9, 0x15, 0x15, 0x3F},   Entry{15, 0x3F, 0x3F, 0x3F},
        Entry{16, 0, 0, 0},         Entry{23, 0x18, 0x18, 0x18},  Entry{31, 0x3F, 0x3F, 0x3F},
        Entry{32, 0, 0, 0x3F},      Entry{36, 0x3F, 0, 0x3F},     Entry{40, 0x3F, 0, 0},
        Entry{44, 0x3F, 0x3F, 0},   Entry{48, 0, 0x3F, 0},        Entry{52, 0, 0x3F, 0x3F},
        Entry{55, 0, 0x10, 0x3F},   Entry{56, 0x1F, 0x1F, 0x3F},  Entry{104, 0, 0, 0x1C},
        Entry{176, 0, 0, 0x10},     Entry{247, 0x0B, 0x0C, 0x10}, Entry{248, 0, 0, 0},
        Entry{255, 0, 0, 0}}) {
    EXPECT_EQ(ReadColour(e.colour), (std::array<uint8_t, 3>{e.r, e.g, e.b})) << int(e.colour);
  }
}

TEST_F(VgaTest, TextModeBlanksTheTextMemory) {
  vga.SetMode(0x13);
  std::memset(machine.memory() + 0xB8000, 0x41, 4000);
  vga.SetMode(0x03);
  EXPECT_EQ(vga.mode(), 0x03);
  const uint8_t* t = machine.memory() + 0xB8000;
  for (int i = 0; i < 4000; i += 2) {
    ASSERT_EQ(t[i], ' ');
    ASSERT_EQ(t[i + 1], 0x07);
  }
  EXPECT_EQ(ReadColour(7), (std::array<uint8_t, 3>{0x2A, 0x2A, 0x2A}));
}

TEST_F(VgaTest, MonitorSamplesAtEveryRetraceInGraphicsMode) {
  machine.RunUntil(Vga::RetraceEnd(1));
  EXPECT_TRUE(frames.frames.empty());  // text mode shows nothing to the frame sinks
  vga.SetMode(0x13);
  machine.memory()[0xA0000] = 9;
  SelectWrite(5);
  WriteColour(10, 20, 30);
  WaitRetrace();
  ASSERT_EQ(frames.frames.size(), 1u);
  EXPECT_EQ(frames.frames[0].time, ExpectedRetraceStart(2));
  EXPECT_EQ(frames.frames[0].pixel0, 9);
  EXPECT_EQ(frames.frames[0].colour5, (std::array<uint8_t, 3>{10, 20, 30}));
  // A change made during the retrace is seen from the next frame on.
  SelectWrite(5);
  WriteColour(40, 41, 42);
  machine.memory()[0xA0000] = 3;
  WaitRetrace();
  ASSERT_EQ(frames.frames.size(), 2u);
  EXPECT_EQ(frames.frames[1].pixel0, 3);
  EXPECT_EQ(frames.frames[1].colour5, (std::array<uint8_t, 3>{40, 41, 42}));
  machine.RunUntil(Vga::RetraceStart(100));
  EXPECT_EQ(machine.framesSampled(), 99u);
  EXPECT_EQ(vga.retraces(), 101u);
}

}  // namespace
}  // namespace zirv::platform
