#include "front/native/terminal_mode.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "front/core/stop_signals.h"
#include "mini_pc.h"

namespace zirv::host {
namespace {

class Pty {
 public:
  Pty() { ok_ = openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0; }
  ~Pty() {
    if (ok_) {
      close(master_);
      close(slave_);
    }
  }
  bool ok() const { return ok_; }
  int slave() const { return slave_; }
  tcflag_t lflag() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t.c_lflag;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  bool ok_ = false;
};

TEST(RawTerminal, RawWhileItLivesAndAsFoundAfter) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo terminal";
  tcflag_t found = pty.lflag();
  ASSERT_TRUE(found & ECHO);
  ASSERT_TRUE(found & ICANON);
  {
    RawTerminal raw(pty.slave());
    EXPECT_TRUE(raw.active());
    EXPECT_FALSE(pty.lflag() & ECHO);
    EXPECT_FALSE(pty.lflag() & ICANON);
    EXPECT_TRUE(pty.lflag() & ISIG);  // Ctrl+C stays a signal
    {
      RawTerminal again(pty.slave());
      EXPECT_TRUE(again.active());
    }
    EXPECT_FALSE(pty.lflag() & ECHO);
  }
  EXPECT_EQ(pty.lflag(), found);
}

TEST(RawTerminal, NothingHappensOffATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  RawTerminal raw(fds[0]);
  EXPECT_FALSE(raw.active());
  close(fds[0]);
  close(fds[1]);
}

// The ways out that skip destructors still leave the terminal as it was. Each runs in a
// fresh process (this test program again, running only the body below), so that the process
// that ends is a plain one.
TEST(RawTerminal, RestoredOnExitAndOnASecondCtrlC) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo terminal";
  tcflag_t found = pty.lflag();
  for (int way = 0; way < 2; ++way) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("ZIRV_RAW_TERMINAL_CHILD", std::to_string(way).c_str(), 1);
      setenv("ZIRV_RAW_TERMINAL_FD", std::to_string(pty.slave()).c_str(), 1);
      execl("/proc/self/exe", "host_tests", "--gtest_filter=RawTerminalChild.*", (char*)nullptr);
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (way == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    }
    EXPECT_EQ(pty.lflag(), found) << "way " << way;
  }
}

TEST(RawTerminalChild, EndsWithoutDestructors) {
  const char* way = std::getenv("ZIRV_RAW_TERMINAL_CHILD");
  const char* fd = std::getenv("ZIRV_RAW_TERMINAL_FD");
  if (!way || !fd) GTEST_SKIP() << "only run by RawTerminal.RestoredOnExitAndOnASecondCtrlC";
  InstallStopSignals();
  static RawTerminal* raw = new RawTerminal(std::atoi(fd));  // never destroyed
  if (!raw->active()) _exit(3);
  if (std::string(way) == "0") std::exit(0);
  raise(SIGINT);  // the first asks for Escape ...
  // ... a person's second Ctrl+C, well after the first, ends the process
  usleep(400000);
  raise(SIGINT);
  _exit(4);
}

TEST(StopSignals, CtrlCAndTermPressEscapeOnTheKeyboard) {
  for (int number : {SIGINT, SIGTERM}) {
    ResetStopRequests();
    test::MiniPc pc;
    AttachStopSignals(*pc.machine);
    pc.WaitSeconds(0.01);
    EXPECT_EQ(pc.TakeKey(), 0);
    raise(number);
    EXPECT_TRUE(StopRequested());
    pc.WaitSeconds(0.01);  // noticed as soon as time moves
    EXPECT_EQ(pc.TakeKey(), 0x01);
    pc.WaitSeconds(0.01);
    EXPECT_EQ(pc.TakeKey(), 0x81);
    pc.WaitSeconds(0.01);
    EXPECT_EQ(pc.TakeKey(), 0);  // once per signal
    EXPECT_FALSE(TakeStopRequest());
  }
  ResetStopRequests();
}

}  // namespace
}  // namespace zirv::host
