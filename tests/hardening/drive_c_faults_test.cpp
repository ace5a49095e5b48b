// Faults of drive C around the intro's module file, on the real zirv: no folder for drive C,
// a read-only file of the module file's name, a disk that fills up while the file is
// written, and the file deleted from outside during the show. The file's errors end the
// program on the runtime's fatal-error path: "Runtime error N" as the last console line and
// N as the exit code, nothing printed by the intro after it, and the PC left as the steps
// before the error left it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "whole/zirv_process.h"

namespace zirv::whole_test {
namespace {

const std::string kSb16 = "sb16:port=220,irq=5,dma=1,hdma=5";
const std::string kSbLines =
    "Initializing SoundBlaster...\nPort 220 IRQ 5 DMA 5\nCalculating tables...\n";
const char* const kModuleFile = "$$ZIRV$$.MOD";
constexpr uintmax_t kModuleBytes = 88358;

class DriveCFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
    if (!CardKindBuilt("sb16")) GTEST_SKIP() << "card kind sb16 is not built yet";
    driveC_ = folder_.path() / "c";
    std::filesystem::create_directories(driveC_);
  }

  // The run of a PC that never got past the switch: its vectors are the PC's own.
  static const Report& Untouched() {
    static const Report report = [] {
      TempFolder folder;
      return RunZirv({"--card", kSb16, "-nosound"}, folder.path(), folder.path() / "c").report;
    }();
    return report;
  }

  // What every fatal file error leaves: the start-up's lines, then the runtime's line alone.
  static void ExpectRuntimeError(const RunResult& run, int code) {
    EXPECT_EQ(run.exitCode, code) << run.err;
    EXPECT_EQ(run.out, kSbLines + "Runtime error " + std::to_string(code) + "\n");
    EXPECT_EQ(run.report.exitCode, code);
    // No service of the show or the player is left in a vector, the timer keeps its rate.
    EXPECT_EQ(run.report.vectors, Untouched().vectors);
    EXPECT_EQ(run.report.timerDivisor, 65536u);
  }

  TempFolder folder_;
  std::filesystem::path driveC_;
};

// Drive C is a folder of the Linux machine: one that cannot be made is refused before the
// PC starts, in one line, and nothing runs.
TEST_F(DriveCFaults, AFolderThatCannotBeMadeIsOneLineAndNoRun) {
  const auto missing = folder_.path() / "no" / "such" / "c";
  // The later --drive-c wins over the one RunZirv gives.
  const RunResult run =
      RunZirv({"--drive-c", missing.string(), "--card", kSb16, "-sb"}, folder_.path(), driveC_);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("zirv: cannot make the folder " + missing.string(), 0), 0u) << run.err;
  EXPECT_EQ(LastLine(run.err) + "\n", run.err) << "more than one line";
  EXPECT_FALSE(run.report.read);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// A read-only file of the module file's name cannot be replaced: access denied, DOS error 5.
TEST_F(DriveCFaults, AReadOnlyFileOfTheSameNameIsRuntimeError5) {
  const auto file = driveC_ / kModuleFile;
  { std::ofstream(file) << "kept"; }
  std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  const RunResult run = RunZirv({"--card", kSb16, "-sb"}, folder_.path(), driveC_);
  ExpectRuntimeError(run, 5);
  EXPECT_EQ(ReadFile(file), "kept");
  EXPECT_EQ(run.report.driveC, std::vector<std::string>{kModuleFile});
}

// A file system with room for 64 KB: the first piece of the module (50,000 bytes) fits, the
// second does not, and the short write is runtime error 101. What was written stays.
TEST_F(DriveCFaults, AFullDiskIsRuntimeError101AndLeavesThePartWritten) {
  const auto disk = folder_.path() / "small";
  std::filesystem::create_directories(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here (" << std::strerror(errno) << ")";
  }
  struct Unmount {
    std::filesystem::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const RunResult run = RunZirv({"--card", kSb16, "-sb"}, folder_.path(), disk);
  ExpectRuntimeError(run, 101);
  const auto size = std::filesystem::file_size(disk / kModuleFile);
  EXPECT_GE(size, 50000u);
  EXPECT_LT(size, kModuleBytes);
}

// Deleted from outside once the player has read it: the show runs to its end, and the
// shutdown's delete fails with file not found, DOS error 2, after everything before it was
// taken down and before the text mode and the closing line.
TEST_F(DriveCFaults, TheFileDeletedDuringTheShowIsRuntimeError2AtTheEnd) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, driveC_.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
  auto launched = std::async(std::launch::async, [&] {
    return RunZirv({"--card", kSb16, "-sb"}, folder_.path(), driveC_);
  });

  // Written and closed, then opened by the loader and closed when it has read everything.
  bool written = false, deleted = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!deleted && std::chrono::steady_clock::now() < until &&
         launched.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    alignas(inotify_event) char buffer[4096];
    const ssize_t n = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + e->len);
      if (e->len == 0 || std::string(e->name) != kModuleFile) continue;
      if (e->mask & IN_CLOSE_WRITE) written = true;
      if (written && (e->mask & IN_CLOSE_NOWRITE) && !deleted) {
        std::filesystem::remove(driveC_ / kModuleFile);
        deleted = true;
      }
    }
  }
  close(watch);
  const RunResult run = launched.get();
  ASSERT_TRUE(deleted) << "the module file was never loaded; console: " << run.out;
  ExpectRuntimeError(run, 2);
  // The whole show ran before the end: all its scenes began.
  EXPECT_EQ(run.report.scenes.size(), 21u);
  EXPECT_TRUE(run.driveCFiles.empty());
}

}  // namespace
}  // namespace zirv::whole_test
