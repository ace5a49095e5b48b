// The host around the program: the command line split, and a whole run through RunZirv with
// its report and trace, which scripts rely on being exact and repeatable.
#include "front/native/host_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "front/core/options.h"
#include "platform/board/cards.h"
#include "platform/pc.h"

namespace zirv::host {
namespace {

// dosArguments is compared only when ok is true; a rejected line must leave a message in error
// instead.
struct CommandLineCase {
  std::vector<std::string> args;
  bool ok;
  std::vector<std::string> dosArguments;
};

TEST(CommandLine, SplitsVirtualPcOptionsFromTheDosCommandLine) {
  // The first word that is not an option ends the split: after "-sb" even "--headless" goes to the
  // DOS program. A bare "--" ends it too and is itself dropped, so "--gus" after it passes through
  // unread.
  const CommandLineCase cases[] = {
      {{"--headless", "-sb"}, true, {"-sb"}},
      {{"-sb", "--headless"}, true, {"-sb", "--headless"}},
      {{"--headless", "--", "--gus", "x"}, true, {"--gus", "x"}},
      {{}, true, {}},
      {{"--bogus"}, false, {}},
      {{"--press"}, false, {}},
      {{"--press", "q@x"}, false, {}},
      {{"--press", "f1@2"}, false, {}},
      {{"--xms-kb", "12k"}, false, {}},
      {{"--headless=1"}, false, {}},
      {{"--card", "sb16:speed=3"}, false, {}},
  };
  for (const CommandLineCase& c : cases) {
    std::string error;
    auto options = ParseCommandLine(c.args, error);
    // ASSERT, not EXPECT: the next step dereferences options.
    ASSERT_EQ(options.has_value(), c.ok) << (c.args.empty() ? "" : c.args[0]) << " " << error;
    if (c.ok) {
      EXPECT_EQ(options->machine.dosArguments, c.dosArguments);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(CommandLine, ReadsKeysCardsAndSizes) {
  std::string error;
  // Both spellings of an option are covered, the value as the next word and after "=". In the card
  // list "+" starts another card, and port is read as hexadecimal, so 240 becomes 0x240.
  auto options = ParseCommandLine(
      {"--press", "esc@1.5", "--press=g@0", "--card", "sb16:port=240,irq=5,hdma=7+gus", "--no-ems",
       "--xms-kb", "1024", "--seconds", "3"},
      error);
  ASSERT_TRUE(options) << error;
  ASSERT_EQ(options->presses.size(), 2u);
  // Keys are held as scan codes: 01h is Esc, 22h is G.
  EXPECT_EQ(options->presses[0].key.code, 0x01);
  EXPECT_DOUBLE_EQ(options->presses[0].seconds, 1.5);
  EXPECT_EQ(options->presses[1].key.code, 0x22);
  ASSERT_EQ(options->machine.cards.size(), 2u);
  EXPECT_EQ(options->machine.cards[0].kind, "sb16");
  EXPECT_EQ(options->machine.cards[0].settings.at("port"), 0x240u);
  EXPECT_EQ(options->machine.cards[0].settings.at("irq"), 5u);
  EXPECT_EQ(options->machine.cards[1].kind, "gus");
  EXPECT_FALSE(options->machine.ems);
  EXPECT_EQ(options->machine.xmsKb, 1024u);
  EXPECT_DOUBLE_EQ(options->seconds, 3.0);
}

// Each card variable comes from the first card it describes, in a fixed order, and the
// host's own BLASTER or ULTRASND takes the place of the cards' value.
TEST(RunEnvironment, CardsDescribeThemselvesAndTheHostOverrides) {
  using platform::CardConfig;
  using platform::Environment;
  // The comparison is of whole sequences, so these must come first and in this order.
  const Environment base = {{"COMSPEC", "C:\\COMMAND.COM"}, {"PATH", "C:\\"}};
  struct Case {
    std::vector<CardConfig> cards;
    const char* hostBlaster;  // nullptr: not set
    Environment cardVariables;
  };
  // BLASTER precedes ULTRASND even when the gus is listed first. With an sb16 ahead of an sbpro
  // there is one BLASTER, the sb16's: port 0x240 and irq 10 give "A240 I10".
  const Case cases[] = {
      {{}, nullptr, {}},
      {{{"gus", {}}, {"sbpro", {{"irq", 5}}}},
       nullptr,
       {{"BLASTER", "A220 I5 D1 T3"}, {"ULTRASND", "240,3,3,5,5"}}},
      {{{"sb16", {{"port", 0x240}, {"irq", 10}, {"dma", 3}, {"hdma", 7}}}, {"sbpro", {}}},
       nullptr,
       {{"BLASTER", "A240 I10 D3 H7 T6"}}},
      {{{"gus-pit", {}}}, "A280 I9", {{"BLASTER", "A280 I9"}, {"ULTRASND", "240,3,3,0,0"}}},
      {{{"sb16", {}}}, "", {{"BLASTER", ""}}},
  };
  // A value from the shell that runs the tests would replace the expected one.
  unsetenv("ULTRASND");
  for (const Case& c : cases) {
    if (c.hostBlaster) {
      setenv("BLASTER", c.hostBlaster, 1);
    } else {
      unsetenv("BLASTER");
    }
    Environment want = base;
    want.insert(want.end(), c.cardVariables.begin(), c.cardVariables.end());
    EXPECT_EQ(RunEnvironment(c.cards), want) << c.cards.size() << " cards";
    // CardsEnvironment is compared only where cardVariables holds nothing from the host.
    if (!c.hostBlaster) {
      EXPECT_EQ(platform::CardsEnvironment(c.cards), c.cardVariables);
    }
  }
  unsetenv("BLASTER");
}

int markerCount = 0;
void CountingTimer() {
  ++markerCount;
  pc::Out8(0x20, 0x20);
}

// A small program: marks the debug port, takes the timer over for a while, waits on the
// BIOS tick count, gives the vector back and ends with exit code 7.
void SmallProgram() {
  // Three bytes make one marker: scene, order position, pattern row. This one is scene 1; the
  // later 2, 3, 4 gives the "orderPos" 3 and "patternRow" 4 looked for in the report.
  for (uint8_t b : {uint8_t(1), uint8_t(0), uint8_t(0)}) pc::Out8(0xE9, b);
  pc::FarPtr saved = pc::GetVector(8);
  pc::SetVector(8, pc::RoutineAddress("CountingTimer", &CountingTimer));
  // Channel 0, low byte then high byte, mode 2. The divisor 0x4295 is 17045, and 1193182 / 17045
  // is about 70 ticks a second.
  pc::Out8(0x43, 0x34);
  pc::Out8(0x40, 0x95);
  pc::Out8(0x40, 0x42);
  // The port reads give due timer interrupts a place to be taken; markerCount stays 0 if none
  // arrives here.
  for (int i = 0; i < 70; ++i) pc::In8(0x3DA), pc::In8(0x3DA), pc::In8(0x3DA);
  // The vector goes back before the wait below, since CountingTimer does not chain to the BIOS
  // handler. The report also expects vector 8 to be "bios".
  pc::SetVector(8, saved);
  pc::Out8(0x43, 0x34);
  // A divisor written as 0 counts as 65536, the value the report must show.
  pc::Out8(0x40, 0);
  pc::Out8(0x40, 0);
  uint32_t start = pc::BiosTickCount();
  while (pc::BiosTickCount() - start < 5) {
  }
  for (uint8_t b : {uint8_t(2), uint8_t(3), uint8_t(4)}) pc::Out8(0xE9, b);
  pc::Halt(7);
}

// A file that cannot be opened reads as an empty string, so two missing files would compare equal.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TempFolder {
  TempFolder() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/zirv-host-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::string path;
};

// Returns the exit code the program passed to Halt. The tag keeps the two runs' outputs apart,
// while both share one drive C folder.
int RunSmallProgram(const std::string& folder, const std::string& tag) {
  std::string report = folder + "/report-" + tag + ".json";
  std::string trace = folder + "/trace-" + tag + ".txt";
  std::string driveC = folder + "/c";
  std::filesystem::create_directories(driveC);
  std::vector<std::string> args = {"zirv", "--headless", "--card", "none",      "--report",
                                   report, "--trace",    trace,    "--drive-c", driveC};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until RunZirv returns.
  for (std::string& a : args) argv.push_back(a.data());
  markerCount = 0;
  return RunZirv(int(argv.size()), argv.data(), &SmallProgram);
}

TEST(HostRun, ReportHoldsTheMachineStateAndRepeatsExactly) {
  TempFolder folder;
  ASSERT_EQ(RunSmallProgram(folder.path, "a"), 7);
  EXPECT_GT(markerCount, 0);
  ASSERT_EQ(RunSmallProgram(folder.path, "b"), 7);
  std::string report = ReadAll(folder.path + "/report-a.json");
  EXPECT_EQ(report, ReadAll(folder.path + "/report-b.json"));
  EXPECT_EQ(ReadAll(folder.path + "/trace-a.txt"), ReadAll(folder.path + "/trace-b.txt"));
  // Rules out two traces that are equal only because both are empty or missing.
  EXPECT_FALSE(ReadAll(folder.path + "/trace-a.txt").empty());

  // The masks are the power-on ones, F8h and FFh, as the program never writes them.
  for (const char* expected :
       {"\"exitCode\": 7", "\"8\": \"bios\"", "\"9\": \"bios\"", "\"divisor\": 65536",
        "\"picMask\": {\"master\": 248, \"slave\": 255}", "\"driveC\": []", "{\"scene\": 1, ",
        "\"orderPos\": 3, \"patternRow\": 4}", "\"audioFrames\": 0"}) {
    EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
  }
  // Only the presence of these keys is checked; their values are covered by the comparison of the
  // two reports.
  EXPECT_NE(report.find("\"biosTicks\": "), std::string::npos);
  EXPECT_NE(report.find("\"virtualSeconds\": "), std::string::npos);
}

}  // namespace
}  // namespace zirv::host
