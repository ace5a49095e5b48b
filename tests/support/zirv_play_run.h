// Runs the real zirv-play on files written into a private folder, and tells what a user would
// see: the exit code, what it printed, and which files it left in the folder. A test that is
// skipped because zirv-play is not built has no folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace zirv::test_support {

class ZirvPlayRun : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = std::string(ZIRV_BINARY_DIR) + "/tools/zirv-play/zirv-play";
    if (!std::filesystem::exists(program_)) GTEST_SKIP() << "zirv-play is not built";
    folder_ = std::filesystem::temp_directory_path() /
              ("zirv-hardening-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return Path(name);
  }

  // zirv-play with the arguments, its output kept out of the folder under test.
  int Play(const std::string& arguments) {
    const std::string out = folder_.string() + ".out";
    const std::string err = folder_.string() + ".err";
    const std::string command =
        "'" + program_ + "' " + arguments + " >'" + out + "' 2>'" + err + "' </dev/null";
    const int status = std::system(command.c_str());
    out_ = Slurp(out);
    err_ = Slurp(err);
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    std::filesystem::remove(err, ignored);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The names of the files in the folder.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string program_;
  std::filesystem::path folder_;
  std::string out_, err_;
};

}  // namespace zirv::test_support
