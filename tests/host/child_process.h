// Runs a program for a whole-program test: its own process group, stdin from /dev/null,
// stdout and stderr into files, a deadline, and it is stopped (by its id) if the test ends
// first.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/exec_program.h"
#include "test_files.h"

namespace zirv::test {

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& args, const std::string& folder,
               const std::vector<std::pair<std::string, std::string>>& env = {}) {
    out_ = folder + "/stdout.txt";
    err_ = folder + "/stderr.txt";
    pid_ = fork();
    if (pid_ != 0) return;
    setpgid(0, 0);
    if (chdir(folder.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    test_support::ExecProgram(args, env);
  }
  ~ChildProcess() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The exit code, or -1 when it did not end in time (it is killed then) or died of a signal.
  int Wait(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
      if (std::chrono::steady_clock::now() >= until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        done_ = true;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exitCode_;
  }
  bool running() {
    if (done_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    done_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  void Signal(int number) { kill(pid_, number); }
  // As a terminal's Ctrl+C: to the whole foreground process group.
  void SignalGroup(int number) { kill(-pid_, number); }

  std::string out() const { return Text(out_); }
  std::string err() const { return Text(err_); }

 private:
  static std::string Text(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
  pid_t pid_ = -1;
  bool done_ = false;
  int exitCode_ = -1;
  std::string out_, err_;
};

}  // namespace zirv::test
