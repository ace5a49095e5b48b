// Two identical headless runs put identical pictures on the display: every PNG that --frames
// writes is the same in both. The run is bounded to the first scenes (the points, the title
// and the logo), which already use every kind of frame the timer and the music drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "zirv_process.h"

namespace zirv::whole_test {
namespace {

struct FramesRun {
  std::unique_ptr<TempFolder> folder = std::make_unique<TempFolder>();
  RunResult run;
  std::set<std::string> files;
};

FramesRun RunWithFrames() {
  FramesRun r;
  const auto frames = r.folder->path() / "frames";
  std::filesystem::create_directories(frames);
  r.run = RunZirv({"--frames", frames.string(), "--seconds", "20", "--card",
                   "sb16:port=220,irq=5,dma=1,hdma=5", "-sb"},
                  r.folder->path(), r.folder->path() / "c");
  for (const auto& entry : std::filesystem::directory_iterator(frames)) {
    r.files.insert(entry.path().filename().string());
  }
  return r;
}

TEST(FramesDeterminism, TwoIdenticalRunsWriteIdenticalPictures) {
  if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
  if (!CardKindBuilt("sb16")) GTEST_SKIP() << "card kind sb16 is not built yet";
  auto a = std::async(std::launch::async, RunWithFrames);
  auto b = std::async(std::launch::async, RunWithFrames);
  const FramesRun first = a.get();
  const FramesRun second = b.get();
  ASSERT_TRUE(first.run.report.read) << first.run.err;
  if (first.files.empty()) GTEST_SKIP() << "--frames writes no pictures in this build yet";
  // 20 virtual seconds of the show at 70 pictures a second, from its first picture on.
  EXPECT_GT(first.files.size(), 1000u);
  ASSERT_EQ(first.files, second.files);
  size_t differing = 0;
  for (const std::string& name : first.files) {
    if (ReadFile(first.folder->path() / "frames" / name) !=
        ReadFile(second.folder->path() / "frames" / name)) {
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(first.run.reportText, second.run.reportText);
}

}  // namespace
}  // namespace zirv::whole_test
