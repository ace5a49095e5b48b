// Card settings a user of such a PC might write, through the whole start-up and a short show
// of the real zirv on each card kind, with Escape at some moment of the show: a table of
// chosen settings and a seeded random sweep of BLASTER and ULTRASND values. Whatever the
// setting, zirv ends by itself with exit code 0 or a "Runtime error" line, never by a signal
// of the host; after a regular end vectors 8 and 9 hold the BIOS handlers again, the timer
// runs at its standard divisor, the interrupt masks are the start's with only the card's line
// opened, and drive C is empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "zirv_process.h"

namespace zirv::whole_test {
namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

// The masks as the machine powers on: lines 0, 1 and 2 of the first controller open.
constexpr int kMasterAtStart = 0xF8;
constexpr int kSlaveAtStart = 0xFF;

struct Setting {
  std::string card;       // the --card option
  Environment env;        // BLASTER and ULTRASND as the user set them
  std::string dosSwitch;  // the program's switch, or empty for none
  std::string keys;       // a key pressed early (the answer to the prompt), or empty
  double escapeAt = 1;    // virtual seconds
};

std::string Describe(const Setting& s) {
  std::string text = "--card " + s.card;
  for (const auto& [name, value] : s.env) text += " " + name + "=\"" + value + "\"";
  text +=
      " switch \"" + s.dosSwitch + "\" keys \"" + s.keys + "\" esc@" + std::to_string(s.escapeAt);
  return text;
}

// The IRQ of the card line "Port ppp IRQ n DMA m", or -1 when no card line was printed.
int CardLineIrq(const std::string& console) {
  const size_t at = console.find("\nPort ");
  if (at == std::string::npos) return -1;
  const size_t irq = console.find(" IRQ ", at);
  return irq == std::string::npos ? -1 : std::atoi(console.c_str() + irq + 5);
}

// The player opens the card's line and never closes one: the masks at the end are the
// start's less that line (a line of the second controller also opens the cascade, line 2,
// which is open already). A number past 15 names no line and opens nothing.
std::pair<int, int> ExpectedMasks(int irq) {
  if (irq < 0 || irq > 15) return {kMasterAtStart, kSlaveAtStart};
  if (irq <= 7) return {kMasterAtStart & ~(1 << irq), kSlaveAtStart};
  return {kMasterAtStart & ~(1 << 2), kSlaveAtStart & ~(1 << (irq - 8))};
}

// Runs one setting and checks how it ended; gives the console for the caller's own checks.
std::string RunSetting(const Setting& s) {
  const std::string what = Describe(s);
  TempFolder folder;
  std::vector<std::string> args = {"--card", s.card, "--seconds", "12"};
  if (!s.keys.empty()) args.insert(args.end(), {"--press", s.keys + "@0.05"});
  char escape[32];
  std::snprintf(escape, sizeof escape, "esc@%.3f", s.escapeAt);
  args.insert(args.end(), {"--press", escape});
  if (!s.dosSwitch.empty()) args.insert(args.end(), {"--", s.dosSwitch});
  const RunResult r = RunZirv(args, folder.path(), folder.path() / "c", 120, s.env);

  EXPECT_EQ(r.signal, 0) << what << ": ended by a signal\n" << r.err;
  EXPECT_FALSE(r.timedOut) << what;
  // A sanitizer's report, when this is the sanitizer build.
  EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << what << "\n" << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << what << "\n" << r.err;
  if (r.signal != 0 || r.timedOut) return r.out;

  const std::string last = LastLine(r.out);
  if (r.exitCode != 0) {
    // The runtime's own ending: its line last, its number as the exit code.
    EXPECT_EQ(last, "Runtime error " + std::to_string(r.exitCode)) << what;
    return r.out;
  }
  EXPECT_TRUE(r.report.read) << what;
  EXPECT_EQ(r.report.exitCode, 0) << what;
  EXPECT_FALSE(r.report.stopped) << what << ": still running when the PC was switched off";
  EXPECT_TRUE(last == "Insert cool quote here..." || last.ends_with(", aborting..."))
      << what << "\n"
      << r.out;
  EXPECT_EQ(r.report.vectors.at(8), "bios") << what;
  EXPECT_EQ(r.report.vectors.at(9), "bios") << what;
  EXPECT_EQ(r.report.timerDivisor, 65536u) << what;
  const auto [master, slave] = ExpectedMasks(CardLineIrq(r.out));
  EXPECT_EQ(r.report.picMaster, master) << what;
  EXPECT_EQ(r.report.picSlave, slave) << what;
  EXPECT_TRUE(r.report.driveC.empty()) << what;
  EXPECT_TRUE(r.driveCFiles.empty()) << what;
  return r.out;
}

// ---- The chosen settings ----------------------------------------------------------------------

struct TableCase {
  Setting setting;
  std::string cardLine;  // the console's card line, or empty when none is printed
};

const std::string kPlayed = "Insert cool quote here...";

Setting S(std::string card, Environment env, std::string dosSwitch, std::string keys = "") {
  Setting s;
  s.card = std::move(card);
  s.env = std::move(env);
  s.dosSwitch = std::move(dosSwitch);
  s.keys = std::move(keys);
  return s;
}

const TableCase kTable[] = {
    // A 16-bit setting without a usable high channel: the card is not prepared and the show
    // runs silent, as with no card.
    {S("sb16", {{"BLASTER", "A220 I5 D1 T6"}}, "-sb"), "Port 220 IRQ 5 DMA 1"},
    {S("sb16", {{"BLASTER", "A220 I5 D1 T6 H"}}, "-sb"), "Port 220 IRQ 5 DMA 1"},
    {S("sb16", {{"BLASTER", "A220 I5 D1 T6 H0"}}, "-sb"), "Port 220 IRQ 5 DMA 1"},
    {S("sb", {{"BLASTER", "A220 I7 D1 T6"}}, "-sb"), "Port 220 IRQ 7 DMA 1"},
    // Lines of the second controller, from the card's own setting and from the user's.
    {S("sb16:irq=10", {}, "-sb"), "Port 220 IRQ 10 DMA 5"},
    {S("sb16:irq=11", {{"BLASTER", "A220 I11 D1 H5 T6"}}, "-sb"), "Port 220 IRQ 11 DMA 5"},
    {S("sbpro:irq=10", {{"BLASTER", "A220 I10 D1 T3"}}, "-sb"), "Port 220 IRQ 10 DMA 1"},
    {S("sb16", {{"BLASTER", "A220 I10 D1 H5 T6"}}, "-sb"), "Port 220 IRQ 10 DMA 5"},
    // The keyboard's line (a slip: the card itself is on line 7), and the cascade.
    {S("sb", {{"BLASTER", "A220 I1 D1 T1"}}, "-sb"), "Port 220 IRQ 1 DMA 1"},
    {S("sb:irq=2", {{"BLASTER", "A220 I2 D1 T1"}}, "-sb"), "Port 220 IRQ 2 DMA 1"},
    {S("gus", {{"ULTRASND", "240,3,3,1,1"}}, "-gus"), "Port 240 IRQ 1 DMA 0"},
    // Numbers that name no line: the vector number wraps, onto the timer's and the keyboard's.
    {S("sb", {{"BLASTER", "A220 I16 D1 T1"}}, "-sb"), "Port 220 IRQ 16 DMA 1"},
    {S("sb", {{"BLASTER", "A220 I160 D1 T1"}}, "-sb"), "Port 220 IRQ 160 DMA 1"},
    {S("gus", {{"ULTRASND", "240,3,3,160,160"}}, "-gus"), "Port 240 IRQ 160 DMA 0"},
    {S("gus", {{"ULTRASND", "240,3,3,161,161"}}, "-gus"), "Port 240 IRQ 161 DMA 0"},
    // Unusable settings: no card.
    {S("sb", {{"BLASTER", "A220 I0 D1 T1"}}, "-sb"), "Port 000 IRQ 0 DMA 0"},
    {S("sb", {{"BLASTER", "A220 I65536 D1"}}, "-sb"), "Port 000 IRQ 0 DMA 0"},
    {S("sb16", {{"BLASTER", "a220 i5 d1 h5 t6"}}, "-sb"), "Port 000 IRQ 0 DMA 0"},
    {S("gus", {{"ULTRASND", "280,3,3,5,5"}}, "-gus"), "Port 000 IRQ 0 DMA 0"},
    // The PC timer clocks the card: the player owns vector 8 under the show's service.
    {S("gus-pit", {}, "-gus"), "Port 240 IRQ 0 DMA 0"},
    {S("gus", {{"ULTRASND", "240,3,3,0,0"}}, "-gus"), "Port 240 IRQ 0 DMA 0"},
    {S("gus:irq=11", {{"ULTRASND", "240,3,3,11,11"}}, "-gus"), "Port 240 IRQ 11 DMA 0"},
    // Both set and no switch: the prompt's answer chooses.
    {S("sb16", {{"BLASTER", "A220 I5 D1 T6"}, {"ULTRASND", "240,3,3,5,5"}}, "", "s"),
     "Port 220 IRQ 5 DMA 1"},
    {S("gus", {{"BLASTER", "A220 I10 D1 T1"}, {"ULTRASND", "240,3,3,1,1"}}, "", "g"),
     "Port 240 IRQ 1 DMA 0"},
    // The card's switch with no such card set: a silent show.
    {S("none", {}, "-sb"), "Port 000 IRQ 0 DMA 0"},
};

TEST(CardSettings, ChosenSettingsEndCleanly) {
  if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built";
  for (const TableCase& c : kTable) {
    SCOPED_TRACE(Describe(c.setting));
    const std::string out = RunSetting(c.setting);
    EXPECT_NE(out.find("\n" + c.cardLine + "\n"), std::string::npos) << out;
    EXPECT_EQ(LastLine(out), kPlayed) << out;
  }
}

// ---- The seeded sweep -------------------------------------------------------------------------

class Draw {
 public:
  explicit Draw(uint32_t seed) : random_(seed) {}
  template <size_t N>
  std::string From(const char* const (&choices)[N]) {
    return choices[std::uniform_int_distribution<size_t>(0, N - 1)(random_)];
  }
  bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }
  double Between(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }
  template <typename T>
  void Shuffle(std::vector<T>& items) {
    std::shuffle(items.begin(), items.end(), random_);
  }

 private:
  std::mt19937 random_;
};

// Mostly what the cards' manuals show, with the slips users make: missing or empty fields,
// numbers of one digit too many or too few, small letters, other separators.
std::string RandomBlaster(Draw& d) {
  const char* const ports[] = {"220", "220", "240", "260",  "210", "230", "250",
                               "270", "200", "22",  "2200", " 22", "x20"};
  const char* const irqs[] = {"5", "5", "7", "7",  "10", "10", "11", "15", "9",  "2",
                              "1", "3", "0", "16", "99", "",   "x",  " 5", "05", "12"};
  const char* const dmas[] = {"1", "1", "3", "0", "5", "7", "4", "9", "", "x", "01"};
  const char* const highs[] = {"5", "5", "6", "7", "1", "3", "0", "", "x", "4", "05"};
  const char* const types[] = {"1", "2", "3", "4", "5", "6", "6", "6", "0", "", "x", "16"};
  std::vector<std::string> fields;
  if (d.Chance(0.95)) fields.push_back("A" + d.From(ports));
  if (d.Chance(0.92)) fields.push_back("I" + d.From(irqs));
  if (d.Chance(0.92)) fields.push_back("D" + d.From(dmas));
  if (d.Chance(0.6)) fields.push_back("H" + d.From(highs));
  if (d.Chance(0.85)) fields.push_back("T" + d.From(types));
  if (d.Chance(0.3)) fields.push_back("P330");
  if (d.Chance(0.5)) d.Shuffle(fields);
  const char* const separators[] = {" ", " ", " ", "  ", ",", ""};
  const std::string separator = d.From(separators);
  std::string value;
  for (const std::string& f : fields) value += (value.empty() ? "" : separator) + f;
  if (d.Chance(0.05) && !value.empty()) value[0] = char(std::tolower(value[0]));
  return value;
}

std::string RandomUltrasnd(Draw& d) {
  const char* const ports[] = {"240", "240", "220",  "260", "270", "210",
                               "280", "20",  "2400", " 24", "x40"};
  const char* const dmas[] = {"1", "3", "5", "7", "", "x"};
  const char* const irqs[] = {"5", "5", "7", "11", "11", "12", "15", "2", "3",
                              "0", "1", "9", "10", "16", "99", "",   "x", "05"};
  std::vector<std::string> fields = {d.From(ports), d.From(dmas), d.From(dmas), d.From(irqs),
                                     d.From(irqs)};
  if (d.Chance(0.2)) fields.resize(1 + size_t(d.Between(0, 4)));
  std::string value;
  for (const std::string& f : fields) value += (value.empty() ? "" : ",") + f;
  return value;
}

Setting RandomSetting(Draw& d, const std::string& card) {
  const bool wavetable = card.starts_with("gus");
  Setting s;
  s.card = card;
  const bool blaster = wavetable ? d.Chance(0.3) : d.Chance(0.95);
  const bool ultrasnd = wavetable ? d.Chance(0.95) : d.Chance(0.3);
  if (blaster) s.env.emplace_back("BLASTER", RandomBlaster(d));
  if (ultrasnd) s.env.emplace_back("ULTRASND", RandomUltrasnd(d));
  const double which = d.Between(0, 1);
  const std::string own = wavetable ? "-gus" : "-sb";
  const std::string other = wavetable ? "-sb" : "-gus";
  if (which < 0.8) {
    s.dosSwitch = own;
  } else if (which < 0.9) {
    s.dosSwitch = other;
  } else {
    // No switch: the environment chooses, or the answer to the prompt when both are set.
    s.keys = d.Chance(0.5) ? "g" : "s";
  }
  // After the services are installed, anywhere in the first scenes.
  s.escapeAt = d.Between(0.6, 3.0);
  return s;
}

class CardSettingsSweep : public ::testing::TestWithParam<const char*> {};

TEST_P(CardSettingsSweep, RandomSettingsEndCleanly) {
  if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built";
  const std::string card = GetParam();
  // One fixed seed per card kind, so a failure comes back on every run.
  uint32_t seed = 19;
  for (char c : card) seed = seed * 31u + uint8_t(c);
  Draw draw(seed);
  constexpr int kRuns = 64;
  for (int i = 0; i < kRuns; ++i) {
    const Setting s = RandomSetting(draw, card);
    SCOPED_TRACE("run " + std::to_string(i) + " of seed " + std::to_string(seed) + ": " +
                 Describe(s));
    RunSetting(s);
    if (HasFailure()) break;  // the first setting that fails is the one to look at
  }
}

INSTANTIATE_TEST_SUITE_P(EachCardKind, CardSettingsSweep,
                         ::testing::Values("sb", "sbpro", "sb16", "gus", "gus-pit"),
                         [](const auto& test) {
                           std::string name = test.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zirv::whole_test
