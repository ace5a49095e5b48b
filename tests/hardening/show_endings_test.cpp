// The ways a run of the real zirv is ended from outside: Escape at the start of every one of
// the 21 scenes (on the Sound Blaster and on the wavetable card), which must end the show the
// same clean way each time; Ctrl+C and SIGTERM in the live window, which are Escape; and the
// same signals at the card prompt, where Escape is just another key, which end the run at
// once with one line and the terminal as it was found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/exec_program.h"
#include "support/live_window.h"
#include "whole/zirv_process.h"

namespace zirv::whole_test {
namespace {

using namespace std::chrono_literals;

constexpr double kPitHz = 1193182.0;
const std::string kClosingLine = "Insert cool quote here...";

struct CardCase {
  std::string card;
  std::string dosSwitch;
  std::string console;  // all of stdout of a regular end
};

const CardCase kCards[] = {
    {"sb16:port=220,irq=5,dma=1,hdma=5", "-sb",
     "Initializing SoundBlaster...\nPort 220 IRQ 5 DMA 5\nCalculating tables...\n" + kClosingLine +
         "\n"},
    {"gus:port=240,irq=11", "-gus",
     "Initializing GUS...\nPort 240 IRQ 11 DMA 0\nCalculating tables...\n" + kClosingLine + "\n"},
};

struct KeptRun {
  std::unique_ptr<TempFolder> folder = std::make_unique<TempFolder>();
  RunResult result;
};

KeptRun Launch(const std::vector<std::string>& arguments) {
  KeptRun r;
  r.result = RunZirv(arguments, r.folder->path(), r.folder->path() / "c");
  return r;
}

// Runs the launches a few at a time.
std::vector<KeptRun> LaunchAll(const std::vector<std::vector<std::string>>& commands) {
  const size_t atOnce = std::max(2u, std::thread::hardware_concurrency() / 2);
  std::vector<KeptRun> runs;
  for (size_t from = 0; from < commands.size(); from += atOnce) {
    std::vector<std::future<KeptRun>> batch;
    for (size_t i = from; i < commands.size() && i < from + atOnce; ++i) {
      batch.push_back(std::async(std::launch::async, [&, i] { return Launch(commands[i]); }));
    }
    for (auto& f : batch) runs.push_back(f.get());
  }
  return runs;
}

// What the regular end leaves: the console, exit code 0, an empty drive C, the vectors as
// the PC had them, the timer at its standard rate and a time of day that went on at 18.2 Hz.
void ExpectCleanEnd(const RunResult& run, const std::string& console, const Report& untouched) {
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, console);
  EXPECT_TRUE(run.driveCFiles.empty());
  const Report& r = run.report;
  ASSERT_TRUE(r.read);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.vectors, untouched.vectors);
  EXPECT_EQ(r.timerDivisor, 65536u);
  EXPECT_NEAR(double(r.biosTicks), r.virtualSeconds * kPitHz / 65536.0, 2.0);
}

class ShowEndings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
    for (const CardCase& c : kCards) {
      const std::string kind = c.card.substr(0, c.card.find(':'));
      if (!CardKindBuilt(kind)) GTEST_SKIP() << "card kind " << kind << " is not built yet";
    }
  }
};

// Escape a millisecond after each scene began, by the scene log of the run to the end.
TEST_F(ShowEndings, EscapeAtTheStartOfEverySceneEndsTheSameCleanWay) {
  for (const CardCase& card : kCards) {
    SCOPED_TRACE(card.card);
    const std::vector<KeptRun> logged =
        LaunchAll({{"--card", card.card, card.dosSwitch}, {"--card", card.card, "-nosound"}});
    const Report& log = logged[0].result.report;
    const Report& untouched = logged[1].result.report;
    ASSERT_EQ(log.scenes.size(), 21u) << "the run to the end gave no scene log";

    std::vector<std::vector<std::string>> commands;
    for (const Scene& s : log.scenes) {
      commands.push_back({"--card", card.card, "--press",
                          "esc@" + std::to_string(s.seconds + 0.001), card.dosSwitch});
    }
    const std::vector<KeptRun> runs = LaunchAll(commands);
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("Escape at the start of scene " + std::to_string(i + 1));
      const RunResult& run = runs[i].result;
      ExpectCleanEnd(run, card.console, untouched);
      // The scenes up to this one began as in the run to the end, and no later one.
      ASSERT_EQ(run.report.scenes.size(), i + 1);
      for (size_t k = 0; k <= i; ++k) {
        EXPECT_EQ(run.report.scenes[k].seconds, log.scenes[k].seconds);
      }
      const double at = log.scenes[i].seconds + 0.001;
      EXPECT_GE(run.report.virtualSeconds, at);
      EXPECT_LT(run.report.virtualSeconds, at + 0.5);
    }
  }
}

// ---- Signals ------------------------------------------------------------------------------------

// A zirv of its own with stdin on a pseudo terminal, stdout and stderr into files.
class TerminalRun {
 public:
  TerminalRun(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
              const std::vector<std::pair<std::string, std::string>>& env = {})
      : folder_(folder) {
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0;
    if (!ok_) return;
    tcgetattr(slave_, &found_);
    std::filesystem::create_directories(folder / "c");
    std::vector<std::string> args = {ZirvBinary(), "--drive-c", (folder / "c").string(), "--report",
                                     (folder / "report.json").string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    pid_ = fork();
    if (pid_ != 0) return;
    setsid();
    const int o = open((folder / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open((folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(slave_, 0);
    dup2(o, 1);
    dup2(e, 2);
    close(master_);
    unsetenv("BLASTER");
    unsetenv("ULTRASND");
    test_support::ExecProgram(args, env);
  }
  ~TerminalRun() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (ok_) {
      close(master_);
      close(slave_);
    }
  }
  bool ok() const { return ok_ && pid_ > 0; }

  std::string out() const { return ReadFile(folder_ / "stdout.txt"); }
  std::string err() const { return ReadFile(folder_ / "stderr.txt"); }
  Report report() const { return ParseReport(ReadFile(folder_ / "report.json")); }
  std::vector<std::string> driveCFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "c")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // Waits until `ready` holds (checked every 10 ms) or the time is up.
  bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (ready()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return ready();
  }
  void Signal(int number) { kill(pid_, number); }
  // The exit code, -1 when it had to be killed or died of a signal.
  int Wait(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        done_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  // The terminal's modes are what they were before the run.
  bool TerminalAsFound() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_lflag == found_.c_lflag && now.c_iflag == found_.c_iflag &&
           now.c_cc[VMIN] == found_.c_cc[VMIN] && now.c_cc[VTIME] == found_.c_cc[VTIME];
  }

 private:
  std::filesystem::path folder_;
  int master_ = -1, slave_ = -1;
  bool ok_ = false;
  bool done_ = false;
  pid_t pid_ = -1;
  termios found_{};
};

// At the prompt the program waits for G or S and takes Escape as any other key, so a stop
// signal cannot end it the show's way: nothing is set up yet, and the run ends at once, in
// one line, with the terminal back in the modes it was found in.
TEST_F(ShowEndings, SignalsAtTheCardPromptEndTheRunInOneLine) {
  const std::string both = kCards[0].card + "+" + kCards[1].card;
  for (int number : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    TempFolder folder;
    TerminalRun zirv({"--headless", "--card", both}, folder.path());
    if (!zirv.ok()) GTEST_SKIP() << "no pseudo terminal";
    ASSERT_TRUE(zirv.WaitFor([&] { return zirv.out() == "(G)US or (S)oundBlaster?\n"; }, 20s))
        << zirv.out() << zirv.err();
    std::this_thread::sleep_for(200ms);  // well inside the key wait
    zirv.Signal(number);
    // As a process stopped by the signal ends, for the shell: 130 for Ctrl+C.
    EXPECT_EQ(zirv.Wait(20s), 128 + number);
    EXPECT_EQ(zirv.out(), "(G)US or (S)oundBlaster?\n");
    EXPECT_EQ(zirv.err(), "zirv: stopped by a signal while the program was waiting for a key\n");
    EXPECT_TRUE(zirv.TerminalAsFound());
    EXPECT_TRUE(zirv.driveCFiles().empty());
    EXPECT_TRUE(zirv.report().stopped);
  }
}

// An X server of its own on the first free display number from 90 up.
class Xvfb {
 public:
  Xvfb() {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return;
    int n = 90;
    while (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
           std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
      ++n;
    }
    display_ = ":" + std::to_string(n);
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             (char*)nullptr);
      _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(25ms);
    running_ = std::filesystem::exists(socket);
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return running_; }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
  std::string display_;
};

// In the live window a stop signal is Escape: the show ends its one regular way.
TEST_F(ShowEndings, SignalsInTheLiveWindowAreEscape) {
  ZIRV_SKIP_WITHOUT_LIVE_WINDOW();
  Xvfb x;
  if (!x.running()) GTEST_SKIP() << "Xvfb is not installed or would not start";
  const Report untouched = Launch({"--card", kCards[0].card, "-nosound"}).result.report;
  for (int number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(number == SIGINT ? "SIGINT" : "SIGTERM");
    TempFolder folder;
    TerminalRun zirv({"--card", kCards[0].card, kCards[0].dosSwitch}, folder.path(),
                     {{"DISPLAY", x.display()}, {"SDL_AUDIODRIVER", "dummy"}});
    if (!zirv.ok()) GTEST_SKIP() << "no pseudo terminal";
    // The module file is there from the start-up until the end: the show is on.
    ASSERT_TRUE(zirv.WaitFor([&] { return !zirv.driveCFiles().empty(); }, 30s)) << zirv.err();
    std::this_thread::sleep_for(1500ms);
    zirv.Signal(number);
    EXPECT_EQ(zirv.Wait(30s), 0) << zirv.err();
    EXPECT_EQ(zirv.out(), kCards[0].console);
    EXPECT_TRUE(zirv.driveCFiles().empty());
    EXPECT_TRUE(zirv.TerminalAsFound());
    const Report r = zirv.report();
    ASSERT_TRUE(r.read);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.vectors, untouched.vectors);
    EXPECT_EQ(r.timerDivisor, 65536u);
    // Live: paced to the wall clock, so the show had begun and not run far.
    EXPECT_GT(r.virtualSeconds, 1.0);
    EXPECT_LT(r.virtualSeconds, 20.0);
  }
}

}  // namespace
}  // namespace zirv::whole_test
