// Runs a small shell script in a private folder for whole-program tests of the real zirv and
// zirv-play, the way a user's shell would: $ZIRV and $PLAY name the programs, $MOD the
// intro's own module; the host's BLASTER and ULTRASND are not passed on. Gives the exit code
// of the script and what it printed on stdout and stderr.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zirv::hardening {

struct ShellResult {
  int code = -1;
  std::string out, err;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline size_t Lines(const std::string& text) {
  return size_t(std::count(text.begin(), text.end(), '\n'));
}

class ShellFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    zirv_ = std::string(ZIRV_BINARY_DIR) + "/intro/zirv";
    play_ = std::string(ZIRV_BINARY_DIR) + "/tools/zirv-play/zirv-play";
    module_ = std::string(ZIRV_BINARY_DIR) + "/zirv.mod";
    for (const std::string& p : {zirv_, play_, module_}) {
      if (!std::filesystem::exists(p)) GTEST_SKIP() << p << " is not built";
    }
    char name[] = "/tmp/zirv-shell-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    std::filesystem::create_directories(folder_ + "/work");
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  // The folder the scripts run in.
  std::string Work() const { return folder_ + "/work"; }
  std::string Path(const std::string& name) const { return Work() + "/" + name; }

  ShellResult Shell(const std::string& script) {
    const std::string file = folder_ + "/script.sh";
    std::ofstream(file) << "unset BLASTER ULTRASND\n"
                        << "ZIRV='" << zirv_ << "'\nPLAY='" << play_ << "'\nMOD='" << module_
                        << "'\ncd '" << Work() << "' || exit 99\n"
                        << script << "\n";
    const std::string out = folder_ + "/out.txt", err = folder_ + "/err.txt";
    const std::string command = "sh '" + file + "' >'" + out + "' 2>'" + err + "' </dev/null";
    const int status = std::system(command.c_str());
    ShellResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }

  std::string zirv_, play_, module_, folder_;
};

}  // namespace zirv::hardening
