// The BIOS after power-on: its handlers in the vector table, the tick count and its
// midnight roll-over, the keyboard buffer filled by its keyboard handler, the video service.
#include "platform/firmware/bios.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/devices/keyboard_controller.h"
#include "platform/devices/vga.h"
#include "platform/face.h"
#include "platform/pc.h"
#include "support/machine_fixture.h"

namespace zirv {
namespace {

using platform::Bios;
using platform::Ticks;
using test_support::MachineFixture;

Bios& TheBios(MachineFixture& pc) { return *pc.machine->services().bios; }

pc::Registers Video(uint16_t ax) {
  pc::Registers regs;
  regs.setAx(ax);
  pc::Interrupt(0x10, regs);
  return regs;
}

TEST(Bios, EveryVectorHoldsABiosHandlerAtPowerOn) {
  platform::MachineConfig config = test_support::DefaultTestConfig();
  config.xms = false;
  config.ems = false;
  MachineFixture pc(config);
  for (int v = 0; v < 256; ++v) {
    if (v == 0x21) continue;  // DOS's own
    EXPECT_EQ(pc.machine->RoutineName(pc::GetVector(uint8_t(v))), "bios") << "vector " << v;
  }
  EXPECT_EQ(pc.machine->RoutineName(pc::GetVector(0x21)), "dos");
}

TEST(Bios, VideoServiceSetsAndReportsTheMode) {
  MachineFixture pc;
  uint8_t* data = pc::SegmentBase(Bios::kDataSegment);
  EXPECT_EQ(data[Bios::kVideoMode], 0x03);
  pc::Registers q = Video(0x0F00);
  EXPECT_EQ(q.al(), 0x03);
  EXPECT_EQ(q.ah(), 80);
  EXPECT_EQ(q.bh(), 0);

  Video(0x0013);
  EXPECT_EQ(pc.machine->services().vga->mode(), 0x13);
  EXPECT_EQ(data[Bios::kVideoMode], 0x13);
  q = Video(0x0F00);
  EXPECT_EQ(q.al(), 0x13);
  EXPECT_EQ(q.ah(), 40);

  // Back to the text mode that was found at the start, as the program's end does.
  Video(0x0003);
  EXPECT_EQ(pc.machine->services().vga->mode(), 0x03);
  EXPECT_EQ(Video(0x0F00).al(), 0x03);
}

TEST(Bios, TickCountFollowsTheTimerThroughARun) {
  MachineFixture pc;
  // Eighteen full timer periods of 65,536 clocks, and a little.
  pc.machine->RunUntil(Ticks(18) * 65536 + 100);
  EXPECT_EQ(TheBios(pc).tickCount(), 18u);
  EXPECT_EQ(pc::BiosTickCount(), 18u);
  // With interrupts disabled the count stands still.
  pc::DisableInterrupts();
  pc.machine->RunUntil(Ticks(30) * 65536);
  EXPECT_EQ(TheBios(pc).tickCount(), 18u);
  pc::EnableInterrupts();  // the request that waited is taken now
  EXPECT_EQ(TheBios(pc).tickCount(), 19u);
}

TEST(Bios, PollingTheTickCountWaitsForTheNextTick) {
  MachineFixture pc;
  Ticks changedAt{};
  uint32_t reached{};
  pc.Run([&] {
    uint32_t start = pc::BiosTickCount();
    while (pc::BiosTickCount() == start) {
    }
    reached = pc::BiosTickCount();
    changedAt = platform::ActiveMachine().now();
  });
  EXPECT_EQ(reached, 1u);
  // The poll jumped straight to the timer's first edge; it did not run past it.
  EXPECT_EQ(changedAt, 65536u);
}

TEST(Bios, TickCountRollsOverAtMidnight) {
  MachineFixture pc;
  uint8_t* data = pc::SegmentBase(Bios::kDataSegment);
  TheBios(pc).SetTickCount(Bios::kTicksPerDay - 2);
  pc.machine->RunUntil(65536 + 10);
  EXPECT_EQ(TheBios(pc).tickCount(), Bios::kTicksPerDay - 1);
  EXPECT_EQ(data[Bios::kMidnight], 0);
  pc.machine->RunUntil(2 * 65536 + 10);
  EXPECT_EQ(TheBios(pc).tickCount(), 0u);
  EXPECT_EQ(data[Bios::kMidnight], 1);
  pc.machine->RunUntil(3 * 65536 + 10);
  EXPECT_EQ(TheBios(pc).tickCount(), 1u);
}

TEST(Bios, TimerHandlerEndsItsInterruptAndCallsTheTickHook) {
  MachineFixture pc;
  static int hooks;
  hooks = 0;
  pc::SetVector(0x1C, pc::RoutineAddress("tick hook", [] { ++hooks; }));
  pc.machine->RunUntil(5 * 65536 + 1);
  EXPECT_EQ(hooks, 5);
  EXPECT_EQ(pc.machine->pic().inService(0), 0);
}

// Unclaimed hardware lines still end their interrupt, on both controllers for a slave line.
TEST(Bios, DefaultHandlersOfOtherLinesSendTheEndOfInterrupt) {
  MachineFixture pc;
  pc::Out8(0x21, 0x00);
  pc::Out8(0xA1, 0x00);
  for (int line : {3, 5, 7, 10, 15}) {
    pc.machine->RaiseIrq(line);
    pc.machine->CheckInterrupts();
    EXPECT_EQ(pc.machine->pic().inService(0), 0) << "line " << line;
    EXPECT_EQ(pc.machine->pic().inService(1), 0) << "line " << line;
    EXPECT_EQ(pc.machine->pic().requests(0) & (1 << (line < 8 ? line : 2)), 0);
  }
}

// ---- Keyboard ---------------------------------------------------------------------------------

void Press(MachineFixture& pc, std::initializer_list<uint8_t> codes) {
  for (uint8_t code : codes) pc.machine->services().keyboard->QueueScanCode(code);
}

std::vector<uint16_t> BufferedKeys(MachineFixture& pc) {
  // Let every queued code arrive through IRQ 1.
  pc.machine->RunUntil(pc.machine->now() + 200 * platform::KeyboardController::kCodeGap);
  std::vector<uint16_t> keys;
  uint16_t key;
  while (TheBios(pc).TakeKey(key)) keys.push_back(key);
  return keys;
}

struct KeyCase {
  const char* name;
  std::vector<uint8_t> codes;  // make and break codes as the keyboard sends them
  std::vector<uint16_t> keys;  // scan code << 8 | character
};

const KeyCase kKeyCases[] = {
    {"Escape", {0x01, 0x81}, {0x011B}},
    {"Enter", {0x1C, 0x9C}, {0x1C0D}},
    {"Space", {0x39, 0xB9}, {0x3920}},
    {"LettersGAndS", {0x22, 0xA2, 0x1F, 0x9F}, {0x2267, 0x1F73}},
    {"Digits", {0x02, 0x82, 0x0B, 0x8B}, {0x0231, 0x0B30}},
    {"ShiftMakesCapitals", {0x2A, 0x22, 0xA2, 0xAA, 0x22, 0xA2}, {0x2247, 0x2267}},
    {"CapsLockTogglesLetters",
     {0x3A, 0xBA, 0x1E, 0x9E, 0x02, 0x82, 0x3A, 0xBA, 0x1E, 0x9E},
     {0x1E41, 0x0231, 0x1E61}},
    {"CtrlLetterIsAControlCharacter", {0x1D, 0x2E, 0xAE, 0x9D}, {0x2E03}},
    {"FunctionKeyIsExtended", {0x3B, 0xBB}, {0x3B00}},
    {"GreyArrowIsExtended", {0xE0, 0x48, 0xE0, 0xC8}, {0x4800}},
    {"ReleaseAloneGivesNothing", {0x9E, 0xAA}, {}},
    {"PauseLeavesNumLockAlone", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x47, 0xC7}, {0x4700}},
    {"NumLockTurnsTheKeypadToDigits", {0x45, 0xC5, 0x47, 0xC7}, {0x4737}},
};

class BiosKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BiosKeys, KeyboardHandlerFillsTheBuffer) {
  MachineFixture pc;
  std::vector<uint8_t> codes = GetParam().codes;
  for (uint8_t code : codes) pc.machine->services().keyboard->QueueScanCode(code);
  EXPECT_EQ(BufferedKeys(pc), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Bios, BiosKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Bios, FullKeyboardBufferDropsFurtherKeys) {
  MachineFixture pc;
  // Sixteen slots, one of which always stays empty: fifteen keys fit.
  for (int i = 0; i < 20; ++i) Press(pc, {0x1E, 0x9E});
  std::vector<uint16_t> keys = BufferedKeys(pc);
  EXPECT_EQ(keys.size(), 15u);
  // The buffer goes round: after taking them all, new keys fit again.
  Press(pc, {0x30, 0xB0});
  EXPECT_EQ(BufferedKeys(pc), std::vector<uint16_t>{0x3062});
}

TEST(Bios, ReadKeyTakesKeysFromTheBufferAndSplitsExtendedKeys) {
  MachineFixture pc;
  Press(pc, {0x22, 0xA2, 0x3B, 0xBB, 0x01, 0x81});
  std::string got;
  pc.Run([&] {
    for (int i = 0; i < 4; ++i) got += pc::ReadKey();
  });
  EXPECT_EQ(got, std::string("g\0\x3B\x1B", 4));
}

// ---- The teletype: DOS's console on the text screen ------------------------------------------

// Row `row` of the text screen as text, without the blanks at its end.
std::string ScreenRow(const platform::TextScreen& screen, int row) {
  std::string text;
  for (int c = 0; c < screen.columns; ++c) text += char(screen.character(c, row));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(Bios, ConsoleOutputReachesTheTextScreenAsTheTeletypeWritesIt) {
  std::string eightyOne(80, 'x');
  eightyOne += 'y';
  std::string lines;
  for (int i = 0; i < 26; ++i) lines += "line " + std::to_string(i) + "\n";
  const struct {
    const char* name;
    std::string text;
    int row;  // the row looked at, and what it holds
    std::string shows;
    int cursorColumn, cursorRow;
  } cases[] = {
      {"a line", "(G)US or (S)oundBlaster?\n", 0, "(G)US or (S)oundBlaster?", 0, 1},
      {"carriage return", "abc\rX", 0, "Xbc", 1, 0},
      {"backspace", "ab\bX", 0, "aX", 2, 0},
      {"tab", "a\tb", 0, "a       b", 9, 0},
      {"wrap at the last column", eightyOne, 1, "y", 1, 1},
      {"scroll at the last row: the first line went", lines, 0, "line 2", 0, 24},
      {"scroll at the last row: the last line", lines, 23, "line 25", 0, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MachineFixture pc;
    pc.Run([&] { pc::WriteText(c.text); });
    platform::TextScreen screen;
    ASSERT_TRUE(platform::ReadTextScreen(*pc.machine, screen));
    EXPECT_EQ(screen.columns, 80);
    EXPECT_EQ(screen.rows, 25);
    EXPECT_EQ(ScreenRow(screen, c.row), c.shows);
    EXPECT_EQ(screen.cursorColumn, c.cursorColumn);
    EXPECT_EQ(screen.cursorRow, c.cursorRow);
    // The console still has the text as written.
    EXPECT_EQ(pc.transcript(), c.text);
  }
}

TEST(Bios, TheTeletypeKeepsTheCellsColoursAndLeavesTheGraphicsModeAlone) {
  MachineFixture pc;
  uint8_t* text = pc.machine->At(Bios::kTextScreen);
  text[1] = 0x1E;  // yellow on blue under the first character
  pc.Run([&] { pc::WriteText("A"); });
  platform::TextScreen screen;
  ASSERT_TRUE(platform::ReadTextScreen(*pc.machine, screen));
  EXPECT_EQ(screen.character(0, 0), 'A');
  EXPECT_EQ(screen.attribute(0, 0), 0x1E);
  EXPECT_EQ(screen.attribute(1, 0), 0x07);
  // The attribute colours as the registers hold them: light grey, and brown's halved green.
  EXPECT_EQ(std::vector<uint8_t>(&screen.colours[7 * 3], &screen.colours[8 * 3]),
            (std::vector<uint8_t>{0x2A, 0x2A, 0x2A}));
  EXPECT_EQ(std::vector<uint8_t>(&screen.colours[6 * 3], &screen.colours[7 * 3]),
            (std::vector<uint8_t>{0x2A, 0x15, 0x00}));

  Video(0x0013);
  std::vector<uint8_t> before(text, text + 4000);
  pc.Run([&] { pc::WriteText("in graphics\n"); });
  EXPECT_EQ(std::vector<uint8_t>(text, text + 4000), before);
  EXPECT_FALSE(platform::ReadTextScreen(*pc.machine, screen));
}

}  // namespace
}  // namespace zirv
