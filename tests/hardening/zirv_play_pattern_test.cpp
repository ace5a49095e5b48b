// zirv-play --pattern as a person meets it on terminals of 80 and 120 columns: the pattern's
// rows under the status line, the row heard marked and moving on, the channels that fit
// across and the count of those left out, nothing past the last column, and the lines gone
// when it ends. Off a terminal or into a WAV it says so once and plays the same sound.
#include <sys/ioctl.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "player/module_builder.h"
#include "player_on_terminal.h"
#include "shell_run.h"
#include "support/terminal_screen.h"

namespace zirv::hardening {
namespace {

// A pattern of 64 rows with a note in every channel of every row, played once.
void WriteModule(const std::string& path, uint16_t channels) {
  const std::string tag = channels == 4 ? "M.K." : std::to_string(channels) + "CH";
  player::test::ModuleBuilder b(tag, channels);
  b.Sample(1, {"tone", 400, 0, 64, 0, 400});
  for (uint16_t row = 0; row < 64; ++row) {
    for (uint16_t c = 0; c < channels; ++c) b.Cell(0, row, c, c % 2 ? 320 : 428, 1);
  }
  const std::vector<uint8_t> bytes = b.Build();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class PatternOnTerminal : public PlayerOnTerminal {};

struct Fit {
  unsigned short columns;
  uint16_t channels;
  int shown;
  int leftOut;
};
constexpr Fit kFits[] = {{80, 4, 4, 0}, {80, 12, 8, 4}, {120, 12, 12, 0}};

TEST_F(PatternOnTerminal, RowsUnderTheStatusLineMoveOnAndFitTheWidth) {
  for (const Fit& fit : kFits) {
    SCOPED_TRACE(std::to_string(fit.columns) + " columns, " + std::to_string(fit.channels) +
                 " channels");
    const std::string name = std::to_string(fit.channels) + ".mod";
    WriteModule(Path(name), fit.channels);
    shown_.clear();
    exited_ = false;
    Start({"--pattern", name}, fit.columns);
    if (WaitFor("pos|no audio device").str().find("no audio") != std::string::npos) {
      GTEST_SKIP() << "no audio device, not even the dummy one";
    }
    test_support::TerminalScreen screen(fit.columns, 24);
    size_t played = 0;
    std::vector<int> marked;  // the row numbers marked, as they changed
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (marked.size() < 4 && std::chrono::steady_clock::now() < deadline) {
      Read(50);
      screen.Play(shown_.substr(played));
      played = shown_.size();
      ASSERT_EQ(screen.Row(0).rfind(name + "  pos ", 0), 0u) << screen.Row(0);
      head = screen.Row(1);
      for (int r = 2; r < screen.rows(); ++r) {
        std::smatch m;
        const std::string row = screen.Row(r);
        if (!std::regex_search(row, m, std::regex(R"(^>(\d\d) \|)"))) continue;
        EXPECT_TRUE(screen.Reversed(r, 0) && screen.Reversed(r, int(row.size()) - 1)) << row;
        const int number = std::stoi(m[1].str());
        if (marked.empty() || marked.back() != number) marked.push_back(number);
      }
    }
    ASSERT_GE(marked.size(), 4u) << "the marked row did not move on\n" << shown_;
    for (size_t i = 1; i < marked.size(); ++i) EXPECT_GT(marked[i], marked[i - 1]);
    // The head line: one column a channel shown, and the count of those left out.
    EXPECT_EQ(head.rfind(" ch |1", 0), 0u) << head;
    EXPECT_EQ(int(std::count(head.begin(), head.end(), '|')), fit.shown) << head;
    const size_t plus = head.find(" +");
    EXPECT_EQ(plus == std::string::npos ? 0 : std::stoi(head.substr(plus + 2)), fit.leftOut)
        << head;
    EXPECT_FALSE(screen.overflowed()) << "written past the last column";
    for (int r = 0; r < screen.rows(); ++r) {
      EXPECT_LT(screen.Row(r).size(), size_t(fit.columns)) << screen.Row(r);
    }
    Type("q");
    EXPECT_EQ(Exit(), 0) << shown_;
    screen.Play(shown_.substr(played));
    for (int r = 1; r < screen.rows(); ++r) EXPECT_EQ(screen.Row(r), "") << "left behind";
    EXPECT_TRUE(Cooked());
    close(master_);
    master_ = -1;
  }
}

// A terminal made narrower while it plays gets the view drawn anew to its new width; a stop
// signal ends it as q does, the view's lines cleared and the terminal as it was.
TEST_F(PatternOnTerminal, FollowsAResizeAndASignalClearsIt) {
  WriteModule(Path("twelve.mod"), 12);
  Start({"--pattern", "twelve.mod"}, 120);
  if (WaitFor("pos|no audio device").str().find("no audio") != std::string::npos) {
    GTEST_SKIP() << "no audio device, not even the dummy one";
  }
  WaitFor(R"(row +[1-9])");
  winsize narrower{};
  narrower.ws_row = 24;
  narrower.ws_col = 80;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &narrower), 0);
  // After the resize the view starts again from the status line, which clears what is under
  // it: a new terminal of the new width shows what follows that clearing.
  const std::string clearing = "\r\033[J";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string head;
  size_t from = std::string::npos;
  while (std::chrono::steady_clock::now() < deadline) {
    Read(50);
    from = shown_.rfind(clearing);
    if (from == std::string::npos) continue;
    test_support::TerminalScreen screen(80, 24);
    screen.Play(shown_.substr(from));
    head = screen.Row(1);
    if (head.find(" +4") == std::string::npos || screen.Row(11).rfind("lvl |", 0) != 0) continue;
    EXPECT_FALSE(screen.overflowed());
    for (int r = 0; r < screen.rows(); ++r) EXPECT_LT(screen.Row(r).size(), 80u) << screen.Row(r);
    break;
  }
  ASSERT_NE(from, std::string::npos) << "never drawn anew\n" << shown_;
  EXPECT_NE(head.find(" +4"), std::string::npos) << head;
  const size_t before = shown_.size();
  kill(pid_, SIGTERM);
  EXPECT_NE(Exit(), -1) << shown_;
  test_support::TerminalScreen screen(80, 24);
  screen.Play(shown_.substr(from));
  EXPECT_GT(shown_.size(), before);
  for (int r = 1; r < screen.rows(); ++r) EXPECT_EQ(screen.Row(r), "") << "left behind";
  EXPECT_TRUE(Cooked());
}

using PatternOffTerminal = ShellFolder;

// Without a terminal the view is not drawn, and the sound into a WAV is the same bytes with
// --pattern as without.
TEST_F(PatternOffTerminal, SaysSoOnceAndPlaysTheSameSound) {
  WriteModule(Path("four.mod"), 4);
  const ShellResult live =
      Shell("SDL_AUDIODRIVER=dummy \"$PLAY\" --pattern --seconds 0.5 four.mod four.mod");
  if (live.err.find("no audio device") == std::string::npos) {
    EXPECT_EQ(live.code, 0) << live.err;
    EXPECT_NE(live.err.find("zirv-play: --pattern needs a terminal"), std::string::npos)
        << live.err;
    EXPECT_EQ(Lines(live.err), 1u) << live.err;
    EXPECT_EQ(live.err.find('\033'), std::string::npos) << live.err;
  }
  for (const char* card : {"gus", "sb16"}) {
    SCOPED_TRACE(card);
    const ShellResult wav =
        Shell(std::string("\"$PLAY\" --card ") + card +
              " --seconds 4 --wav plain.wav four.mod && \"$PLAY\" --card " + card +
              " --pattern --seconds 4 --wav shown.wav four.mod && " + "cmp plain.wav shown.wav");
    EXPECT_EQ(wav.code, 0) << wav.out << wav.err;
    EXPECT_NE(wav.err.find("--pattern is shown only while playing to the speakers"),
              std::string::npos)
        << wav.err;
  }
}

}  // namespace
}  // namespace zirv::hardening
