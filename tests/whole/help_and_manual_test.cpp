// What a user reads: -h and --help, --version, and the manual pages the build makes, which
// must name every option the programs take and every key of the window.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "hardening/shell_run.h"

namespace zirv::hardening {
namespace {

using HelpAndManual = ShellFolder;

// The project's version, from the one place it is written.
std::string ProjectVersion() {
  const std::string top = Slurp(std::string(ZIRV_SOURCE_DIR) + "/CMakeLists.txt");
  std::smatch found;
  return std::regex_search(top, found, std::regex(R"(project\(zirv VERSION ([0-9.]+))"))
             ? found[1].str()
             : "";
}

// A built manual page as text to search: roff's escaped minus is a plain one.
std::string ManualPage(const std::string& name) {
  std::string page = Slurp(std::string(ZIRV_BINARY_DIR) + "/dist/" + name);
  for (size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at)) {
    page.erase(at, 1);
  }
  return page;
}

// The options a help text lists: its lines that begin with two spaces and "--".
std::set<std::string> ListedOptions(const std::string& help) {
  std::set<std::string> options;
  const std::regex option(R"(^  (--[a-z-]+))");
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    std::smatch found;
    if (std::regex_search(line, found, option)) options.insert(found[1]);
  }
  return options;
}

TEST_F(HelpAndManual, DashHIsHelpInBothProgramsAndOnlyFirstForZirv) {
  const ShellResult help = Shell("$ZIRV --help");
  ASSERT_EQ(help.code, 0) << help.err;
  EXPECT_EQ(Shell("$ZIRV -h").out, help.out);
  EXPECT_NE(help.out.find("Keys in the window:"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("zirv -- -h"), std::string::npos) << help.out;
  const ShellResult playHelp = Shell("$PLAY --help");
  ASSERT_EQ(playHelp.code, 0) << playHelp.err;
  EXPECT_EQ(Shell("$PLAY -h").out, playHelp.out);
  EXPECT_EQ(Shell("$PLAY --info -h \"$MOD\"").out, playHelp.out);

  // Anywhere but first, -h is the program's: it takes it as no switch and asks for the card.
  for (const char* command :
       {"$ZIRV --headless --seconds 5 -- -h", "$ZIRV --headless --seconds 5 -h"}) {
    SCOPED_TRACE(command);
    const ShellResult asked = Shell(command);
    EXPECT_EQ(asked.out, "(G)US or (S)oundBlaster?\n");
    EXPECT_NE(asked.err.find("console input ended"), std::string::npos) << asked.err;
  }
  // After a bare --, zirv-play takes -h as a file.
  const ShellResult file = Shell("$PLAY -- -h");
  EXPECT_EQ(file.code, 1);
  EXPECT_EQ(file.err.rfind("zirv-play: -h: ", 0), 0u) << file.err;
}

TEST_F(HelpAndManual, VersionIsTheProjectsInBothProgramsAndTheManualPages) {
  const std::string version = ProjectVersion();
  ASSERT_FALSE(version.empty());
  for (const char* program : {"zirv", "zirv-play"}) {
    SCOPED_TRACE(program);
    const ShellResult r =
        Shell(std::string(program) == "zirv" ? "$ZIRV --version" : "$PLAY --version");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::regex_match(
        r.out, std::regex(std::string(program) + " " + version + R"(( \(git [^)]+\))?\n)")))
        << r.out;
    EXPECT_NE(ManualPage(std::string(program) + ".1").find("\"zirv " + version + "\""),
              std::string::npos);
  }
}

TEST_F(HelpAndManual, TheManualPagesNameEveryOptionAndKey) {
  const struct {
    const char* command;
    const char* page;
  } programs[] = {{"$ZIRV --help", "zirv.1"}, {"$PLAY --help", "zirv-play.1"}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.page);
    const std::string help = Shell(p.command).out;
    const std::string page = ManualPage(p.page);
    ASSERT_FALSE(page.empty()) << "the page is not built";
    const std::set<std::string> options = ListedOptions(help);
    EXPECT_GT(options.size(), 8u) << help;
    for (const std::string& option : options) {
      EXPECT_NE(page.find(option), std::string::npos) << option << " is not in " << p.page;
    }
    for (const char* section : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "ENVIRONMENT",
                                "FILES", "EXIT STATUS", "EXAMPLES"}) {
      EXPECT_NE(page.find(std::string(".SH ") + section), std::string::npos) << section;
    }
  }
  // The window's keys, as zirv --help lists them: the first column of its key lines.
  const std::string help = Shell("$ZIRV --help").out;
  const std::string page = ManualPage("zirv.1");
  const size_t keys = help.find("Keys in the window:\n");
  ASSERT_NE(keys, std::string::npos);
  std::istringstream lines(help.substr(keys));
  std::string line;
  std::getline(lines, line);
  int named = 0;
  while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
    const std::string first = line.substr(2, line.find("  ", 2) - 2);
    if (first.empty() || first[0] == ' ') continue;  // a line that goes on from the last
    std::istringstream names(first);
    for (std::string name; std::getline(names, name, ',');) {
      name.erase(0, name.find_first_not_of(' '));
      EXPECT_NE(page.find(name), std::string::npos) << "the key " << name << " is not in zirv.1";
      ++named;
    }
  }
  EXPECT_GE(named, 12);
  for (const char* variable : {"BLASTER", "ULTRASND", "TMPDIR", "SDL_VIDEODRIVER", "DISPLAY"}) {
    EXPECT_NE(page.find(variable), std::string::npos) << variable;
  }
}

}  // namespace
}  // namespace zirv::hardening
