// The whole show headless under valgrind's memcheck, on the Sound Blaster 16 and on the
// wavetable card: no invalid access, no use of an undefined value, and every block of the
// host's heap given back at the end (any leak of any kind counts as an error). About ten
// seconds a card; skipped when valgrind is not installed, and in sanitizer builds, whose
// binaries valgrind cannot run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "whole/zirv_process.h"

namespace zirv::whole_test {
namespace {

struct Memcheck {
  int exitCode = -1;
  std::string console;
  std::string log;
};

Memcheck RunUnderValgrind(const std::string& card, const std::string& dosSwitch) {
  TempFolder folder;
  const auto log = folder.path() / "memcheck.txt";
  const auto out = folder.path() / "console.txt";
  const std::string command =
      "env -u BLASTER -u ULTRASND valgrind --tool=memcheck --leak-check=full "
      "--show-leak-kinds=all --errors-for-leak-kinds=all --error-exitcode=99 --log-file='" +
      log.string() + "' '" + ZirvBinary() + "' --headless --card " + card + " --drive-c '" +
      (folder.path() / "c").string() + "' -- " + dosSwitch + " >'" + out.string() +
      "' 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  Memcheck m;
  m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m.console = ReadFile(out);
  m.log = ReadFile(log);
  return m;
}

TEST(ValgrindShow, WholeShowHasNoMemoryErrorAndNoLeak) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer build: valgrind cannot run it";
#endif
  if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
  if (std::system("command -v valgrind >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "valgrind is not installed";
  }
  const struct {
    const char* card;
    const char* dosSwitch;
  } cards[] = {{"sb16", "-sb"}, {"gus", "-gus"}};
  std::vector<std::future<Memcheck>> runs;
  for (const auto& c : cards) {
    if (!CardKindBuilt(c.card)) continue;
    runs.push_back(
        std::async(std::launch::async, [c] { return RunUnderValgrind(c.card, c.dosSwitch); }));
  }
  ASSERT_FALSE(runs.empty()) << "no card kind of the show is built";
  for (auto& r : runs) {
    const Memcheck m = r.get();
    EXPECT_EQ(m.exitCode, 0) << m.log;
    EXPECT_EQ(LastLine(m.console), "Insert cool quote here...") << m.console;
    EXPECT_NE(m.log.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos) << m.log;
    EXPECT_NE(m.log.find("All heap blocks were freed -- no leaks are possible"), std::string::npos)
        << m.log;
  }
}

}  // namespace
}  // namespace zirv::whole_test
