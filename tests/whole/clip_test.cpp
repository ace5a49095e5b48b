// A clip cut with --start is the same span of the show as a whole run has: every picture and
// every sample from the start on, byte for byte, ending where the whole run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "support/wav_file.h"
#include "zirv_process.h"

namespace zirv::whole_test {
namespace {

struct Capture {
  std::unique_ptr<TempFolder> folder = std::make_unique<TempFolder>();
  RunResult run;
  std::vector<std::string> frames;  // the picture files, in order
  test_support::WavFile wav;
};

Capture RunCapture(const std::string& card, const std::string& cardSwitch,
                   std::vector<std::string> extra) {
  Capture c;
  const auto frames = c.folder->path() / "frames";
  std::vector<std::string> args = {"--frames", frames.string(),
                                   "--wav",    (c.folder->path() / "show.wav").string(),
                                   "--card",   card};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(cardSwitch);
  c.run = RunZirv(args, c.folder->path(), c.folder->path() / "c");
  if (std::filesystem::exists(frames)) {
    for (const auto& entry : std::filesystem::directory_iterator(frames)) {
      c.frames.push_back(entry.path().string());
    }
  }
  std::sort(c.frames.begin(), c.frames.end());
  c.wav = test_support::ReadWavFile((c.folder->path() / "show.wav").string());
  return c;
}

struct ClipCase {
  const char* card;
  const char* cardSwitch;
  const char* start;
  int scene;  // the scene the start names, or -1 for a moment in seconds
  double startSeconds;
};

TEST(Clip, EqualsTheSameSpanOfAWholeRun) {
  if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
  const ClipCase cases[] = {
      {"sb16", "-sb", "60", -1, 60.0},
      {"gus", "-gus", "scene:13", 13, 0},
  };
  for (const ClipCase& k : cases) {
    SCOPED_TRACE(std::string(k.card) + " --start " + k.start);
    auto whole = std::async(std::launch::async, RunCapture, k.card, k.cardSwitch,
                            std::vector<std::string>{"--seconds", "75"});
    auto cut = std::async(std::launch::async, RunCapture, k.card, k.cardSwitch,
                          std::vector<std::string>{"--start", k.start, "--seconds", "75"});
    const Capture full = whole.get();
    const Capture clip = cut.get();
    ASSERT_EQ(full.run.exitCode, 0) << full.run.err;
    ASSERT_EQ(clip.run.exitCode, 0) << clip.run.err;

    // The pictures: the clip's first is the first of the start, the rest follow to the end.
    ASSERT_FALSE(clip.frames.empty());
    ASSERT_LT(clip.frames.size(), full.frames.size());
    const size_t first = full.frames.size() - clip.frames.size();
    double from = k.startSeconds;
    if (k.scene >= 0) {
      // The scene starts with the first picture after its marker.
      bool found = false;
      for (const Scene& s : full.run.report.scenes) {
        if (s.scene != k.scene) continue;
        EXPECT_EQ(first, s.frame);
        from = s.seconds;
        found = true;
      }
      ASSERT_TRUE(found);
    }
    // The monitor's 70.086 pictures a second, from the start to the end of the run.
    EXPECT_NEAR(double(clip.frames.size()), (75.0 - from) * 70.086, 1.0);
    for (size_t i = 0; i < clip.frames.size(); ++i) {
      ASSERT_EQ(ReadFile(clip.frames[i]), ReadFile(full.frames[first + i])) << "picture " << i;
    }

    // The sound: the same format, about the clip's length, and the same samples as the end of
    // the whole run's.
    EXPECT_EQ(clip.wav.rate, full.wav.rate);
    EXPECT_EQ(clip.wav.channels, full.wav.channels);
    const double clipSeconds =
        double(clip.wav.samples.size()) / clip.wav.channels / double(clip.wav.rate);
    EXPECT_NEAR(clipSeconds, 75.0 - from, 0.05);
    ASSERT_LT(clip.wav.samples.size(), full.wav.samples.size());
    EXPECT_TRUE(std::equal(clip.wav.samples.begin(), clip.wav.samples.end(),
                           full.wav.samples.end() - ptrdiff_t(clip.wav.samples.size())));
    // Not silence: the clip holds the music.
    EXPECT_GT(std::count_if(clip.wav.samples.begin(), clip.wav.samples.end(),
                            [](int16_t v) { return v != 0; }),
              ptrdiff_t(clip.wav.samples.size() / 4));
    // The report still tells of the whole run from power-on.
    EXPECT_EQ(clip.run.report.frames, full.run.report.frames);
  }
}

TEST(Clip, ABadStartIsOneLine) {
  if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
  TempFolder folder;
  for (const char* bad : {"scene:", "scene:x", "-3", "1e9", "soon"}) {
    RunResult r = RunZirv({"--start", bad, "-sb"}, folder.path(), folder.path() / "c");
    EXPECT_EQ(r.exitCode, 2) << bad;
    EXPECT_NE(r.err.find("--start"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace zirv::whole_test
