// What a user sees of the start-up: the card choice from the switch, the environment or the
// prompt, the card line, the abort lines, and the ending, each a run of the real zirv.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zirv_process.h"

namespace zirv::whole_test {
namespace {

// The cards each case installs, with their settings spelled out so that the card lines do
// not depend on the default set.
const std::string kSb16 = "sb16:port=220,irq=5,dma=1,hdma=5";
const std::string kGus = "gus:port=240,irq=11";
const std::string kBoth = kSb16 + "+" + kGus;

const std::string kClosing = "Insert cool quote here...\n";
const std::string kTables = "Calculating tables...\n";
const std::string kSbLines = "Initializing SoundBlaster...\nPort 220 IRQ 5 DMA 5\n" + kTables;
const std::string kGusLines = "Initializing GUS...\nPort 240 IRQ 11 DMA 0\n" + kTables;
const std::string kPrompt = "(G)US or (S)oundBlaster?\n";
const std::string kNoCardLine = "Port 000 IRQ 0 DMA 0\n";

struct ConsoleCase {
  const char* name;
  std::vector<std::string> arguments;  // zirv options, then the DOS command line
  std::string console;                 // all of stdout
};

// A show that starts is ended by Escape a virtual second later (or after the prompt's keys);
// every run ends with exit code 0 and leaves drive C empty.
const ConsoleCase kCases[] = {
    {"NoSoundLower", {"--card", kBoth, "-nosound"}, "No soundcard detected, aborting...\n"},
    {"NoSoundMixed", {"--card", kBoth, "-NoSound"}, "No soundcard detected, aborting...\n"},
    {"NoSoundUpper", {"--card", kBoth, "-NOSOUND"}, "No soundcard detected, aborting...\n"},
    {"NoXmsComesFirst",
     {"--no-xms", "--card", kBoth, "-nosound"},
     "No XMS available, aborting...\n"},
    {"NoXmsBeforeAnySwitch",
     {"--no-xms", "--card", kBoth, "-sb"},
     "No XMS available, aborting...\n"},
    {"NoXmsNoArgument", {"--no-xms", "--card", kBoth}, "No XMS available, aborting...\n"},
    {"SecondArgumentIgnored",
     {"--card", kBoth, "--press", "esc@1", "--", "-SB", "-GUS"},
     kSbLines + kClosing},
    {"SwitchInLowerCase", {"--card", kBoth, "--press", "esc@1", "-gus"}, kGusLines + kClosing},
    {"PromptChoosesGusAfterSwallowingOtherKeys",
     {"--card", kBoth, "--press", "x@0.1", "--press", "esc@0.2", "--press", "enter@0.3", "--press",
      "space@0.4", "--press", "g@0.5", "--press", "esc@2"},
     kPrompt + kGusLines + kClosing},
    {"PromptChoosesSoundBlaster",
     {"--card", kBoth, "--press", "q@0.1", "--press", "s@0.2", "--press", "esc@2"},
     kPrompt + kSbLines + kClosing},
    {"OnlyBlasterNoPrompt", {"--card", kSb16, "--press", "esc@1"}, kSbLines + kClosing},
    {"OnlyUltrasndNoPrompt", {"--card", kGus, "--press", "esc@1"}, kGusLines + kClosing},
    {"NoCardNoArgument", {"--card", "none"}, "No soundcard detected, aborting...\n"},
    {"GusSwitchWithOnlyBlaster",
     {"--card", kSb16, "--press", "esc@1", "-GUS"},
     "Initializing GUS...\n" + kNoCardLine + kTables + kClosing},
    {"SbSwitchWithNoCard",
     {"--card", "none", "--press", "esc@1", "-sb"},
     "Initializing SoundBlaster...\n" + kNoCardLine + kTables + kClosing},
    {"NoEmsOnTheSoundBlasterPath",
     {"--no-ems", "--card", kBoth, "-sb"},
     "No EMS available, aborting...\n"},
    {"NoEmsNeededOnTheGusPath",
     {"--no-ems", "--card", kBoth, "--press", "esc@1", "-gus"},
     kGusLines + kClosing},
    {"CardLineOfAnOldBlaster",
     {"--card", "sb:port=220,irq=7,dma=1", "--press", "esc@1", "-sb"},
     "Initializing SoundBlaster...\nPort 220 IRQ 7 DMA 1\n" + kTables + kClosing},
    // None of the three switches: taken as if there were no argument.
    {"OtherArgumentLikeNoneWithOneCard",
     {"--card", kSb16, "--press", "esc@1", "/GUS"},
     kSbLines + kClosing},
    {"OtherArgumentLikeNoneWithBothCards",
     {"--card", kBoth, "--press", "g@0.1", "--press", "esc@1", "-GUS2"},
     kPrompt + kGusLines + kClosing},
};

class StartUpConsole : public ::testing::TestWithParam<ConsoleCase> {
 protected:
  void SetUp() override {
    if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
    for (const std::string& kind : CardKindsOf(GetParam().arguments)) {
      if (!CardKindBuilt(kind)) GTEST_SKIP() << "card kind " << kind << " is not built yet";
    }
  }
  TempFolder folder_;
};

TEST_P(StartUpConsole, PrintsItsLinesAndEndsCleanly) {
  const ConsoleCase& c = GetParam();
  const RunResult run = RunZirv(c.arguments, folder_.path(), folder_.path() / "c");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, c.console);
  EXPECT_TRUE(run.driveCFiles.empty());
  ASSERT_TRUE(run.report.read);
  EXPECT_FALSE(run.report.stopped);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartUpConsole, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A file of the same name left by an earlier run is replaced at start and deleted at the end.
TEST(StartUpModuleFile, ReplacesALeftoverFileAndDeletesIt) {
  if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
  if (!CardKindBuilt("sb16")) GTEST_SKIP() << "card kind sb16 is not built yet";
  TempFolder folder;
  const auto driveC = folder.path() / "c";
  std::filesystem::create_directories(driveC);
  { std::ofstream(driveC / "$$ZIRV$$.MOD") << "an old file"; }
  const RunResult run =
      RunZirv({"--card", kSb16, "--press", "esc@1", "-sb"}, folder.path(), driveC);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(LastLine(run.out), "Insert cool quote here...");
  EXPECT_TRUE(run.driveCFiles.empty());
}

// The module file cannot be created (a folder of that name is in the way): the runtime's
// fatal-error path ends the program with the DOS error as exit code, and the intro prints
// nothing of its own after the tables line.
TEST(StartUpModuleFile, ACreateFailureEndsWithItsRuntimeError) {
  if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
  if (!CardKindBuilt("sb16")) GTEST_SKIP() << "card kind sb16 is not built yet";
  TempFolder folder;
  const auto driveC = folder.path() / "c";
  std::filesystem::create_directories(driveC / "$$ZIRV$$.MOD");
  const RunResult run = RunZirv({"--card", kSb16, "-sb"}, folder.path(), driveC);
  const std::string prefix = kSbLines + "Runtime error ";
  ASSERT_EQ(run.out.rfind(prefix, 0), 0u) << run.out;
  const int number = std::stoi(run.out.substr(prefix.size()));
  EXPECT_GT(number, 0);
  EXPECT_EQ(run.exitCode, number);
  EXPECT_EQ(run.out, prefix + std::to_string(number) + "\n");
}

}  // namespace
}  // namespace zirv::whole_test
