// zirv-play on a pseudo-terminal, as a person at the keyboard meets it: started with the dummy
// audio device on a terminal of a chosen width, typed at, and read back.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "shell_run.h"
#include "support/live_window.h"

namespace zirv::hardening {

// zirv-play on a pseudo-terminal, with the dummy audio device (which plays in real time).
class PlayerOnTerminal : public ShellFolder {
 protected:
  void SetUp() override {
    ShellFolder::SetUp();
    if (IsSkipped()) return;
    ZIRV_SKIP_WITHOUT_LIVE_WINDOW();
  }
  void Start(const std::vector<std::string>& args, unsigned short columns = 0,
             unsigned short rows = 24) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    pid_ = forkpty(&master_, nullptr, nullptr, columns ? &size : nullptr);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (chdir(Work().c_str()) != 0) _exit(99);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      unsetenv("BLASTER");
      unsetenv("ULTRASND");
      std::vector<char*> argv{const_cast<char*>(play_.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(play_.c_str(), argv.data());
      _exit(98);
    }
  }
  void TearDown() override {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    ShellFolder::TearDown();
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }

  // Reads what the terminal shows until `pattern` matches the latest status line (or a
  // generous deadline passes); gives the match.
  std::smatch WaitFor(const std::string& pattern) {
    const std::regex re(pattern);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::smatch m;
    while (std::chrono::steady_clock::now() < deadline) {
      Read(100);
      const size_t cut = shown_.find_last_of('\r', shown_.size() > 1 ? shown_.size() - 2 : 0);
      line_ = cut == std::string::npos ? shown_ : shown_.substr(cut + 1);
      if (std::regex_search(line_, m, re)) return m;
    }
    ADD_FAILURE() << "never shown: " << pattern << "\nlast: " << line_;
    return m;
  }
  void Read(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) shown_.append(buffer, size_t(n));
  }
  // Waits for the end (reading what it still shows); gives the exit code, -1 when it did
  // not end.
  int Exit() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (done < 0 && errno != EINTR) break;
      Read(50);
    }
    return -1;
  }
  bool Cooked() {
    termios t{};
    return tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  }
  static double Seconds(const std::smatch& m) {
    return std::stod(m[1].str()) * 60 + std::stod(m[2].str());
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  std::string shown_, line_;
};

}  // namespace zirv::hardening
