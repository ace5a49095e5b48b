// The whole show run to the end of its timeline and ended by Escape at chosen moments, on the
// real zirv: the ending a user sees, what the PC is left with, the scene log, determinism,
// and the wavetable card with and without its own interrupt. Each long run is made at most
// once per test program, when a test first needs it, and the checks that need the same runs
// share one test so that a test runner starting one process per test repeats little.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zirv_process.h"

namespace zirv::whole_test {
namespace {

const std::string kSb16 = "sb16:port=220,irq=5,dma=1,hdma=5";
const std::string kClosingLine = "Insert cool quote here...";
const std::string kSbConsole =
    "Initializing SoundBlaster...\nPort 220 IRQ 5 DMA 5\nCalculating tables...\n" + kClosingLine +
    "\n";

constexpr double kPitHz = 1193182.0;
constexpr double kShowTickHz = kPitHz / 17045.0;

// One run with its own folder, kept for the checks.
struct Kept {
  std::unique_ptr<TempFolder> folder = std::make_unique<TempFolder>();
  RunResult run;
  std::string wav;
};

Kept Launch(std::vector<std::string> arguments, bool wav) {
  Kept k;
  const auto wavPath = k.folder->path() / "show.wav";
  if (wav) arguments.insert(arguments.begin(), {"--wav", wavPath.string()});
  k.run = RunZirv(arguments, k.folder->path(), k.folder->path() / "c");
  if (wav) k.wav = ReadFile(wavPath);
  return k;
}

// Runs several at once: the two cores of a small CI machine are kept busy.
std::vector<Kept> LaunchAll(const std::vector<std::function<Kept()>>& runs) {
  std::vector<std::future<Kept>> futures;
  for (const auto& r : runs) futures.push_back(std::async(std::launch::async, r));
  std::vector<Kept> kept;
  for (auto& f : futures) kept.push_back(f.get());
  return kept;
}

const Scene* FindScene(const Report& r, int number) {
  for (const Scene& s : r.scenes) {
    if (s.scene == number) return &s;
  }
  return nullptr;
}

// What every regular end leaves: exit code 0, the closing line last, no file on drive C,
// the vectors as the program found them, the timer at its standard rate, and a time of day
// that went on at 18.2 Hz through the whole run.
void ExpectCleanEnd(const RunResult& run, const Report& untouched) {
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(LastLine(run.out), kClosingLine);
  EXPECT_TRUE(run.driveCFiles.empty());
  const Report& r = run.report;
  ASSERT_TRUE(r.read);
  EXPECT_FALSE(r.stopped);
  EXPECT_TRUE(r.driveC.empty());
  EXPECT_EQ(r.vectors.at(8), "bios");
  EXPECT_EQ(r.vectors.at(9), "bios");
  EXPECT_EQ(r.vectors, untouched.vectors);
  EXPECT_EQ(r.timerDivisor, 65536u);
  const double expectedTicks = r.virtualSeconds * kPitHz / 65536.0;
  EXPECT_NEAR(double(r.biosTicks), expectedTicks, 2.0) << r.virtualSeconds << " s";
}

// The timeline as the scene markers show it.
void ExpectSceneLog(const Report& r) {
  ASSERT_EQ(r.scenes.size(), 21u);
  for (size_t i = 0; i < r.scenes.size(); ++i) EXPECT_EQ(r.scenes[i].scene, int(i + 1));
  auto framesOf = [&](int scene) {
    return r.scenes[size_t(scene)].frame - r.scenes[size_t(scene - 1)].frame;
  };
  auto next = [&](int scene) { return r.scenes[size_t(scene)]; };

  // Counted scenes run all their passes: one picture a pass, two in the feedback scenes.
  const std::map<int, uint64_t> counted = {{1, 32}, {3, 14},  {5, 14},  {6, 15},
                                           {8, 15}, {11, 32}, {14, 64}, {16, 64}};
  for (const auto& [scene, frames] : counted) EXPECT_EQ(framesOf(scene), frames) << scene;

  // Each until-scene ends at the first pass end at or past its song position; the scene after
  // it begins there.
  const std::map<int, int> untilPosition = {{2, 2},  {4, 3},   {7, 4},   {9, 5},
                                            {10, 6}, {17, 15}, {18, 17}, {19, 18}};
  for (const auto& [scene, position] : untilPosition) {
    EXPECT_EQ(next(scene).orderPos, position) << scene;
    EXPECT_LE(next(scene).patternRow, 1) << scene;
    EXPECT_GE(framesOf(scene), 1u) << scene;
  }
  // The two that also wait for a row.
  EXPECT_EQ(next(15).orderPos, 14);
  EXPECT_GE(next(15).patternRow, 30);
  EXPECT_LE(next(15).patternRow, 31);
  EXPECT_EQ(next(20).orderPos, 18);
  EXPECT_GE(next(20).patternRow, 48);
  EXPECT_LE(next(20).patternRow, 49);
  EXPECT_GE(framesOf(15), 6u);  // three loops of two pictures at least

  // Greetings: every hold lasts until the 64th tick of 70.002 Hz after frameTicks was reset
  // (the first tick comes up to one period after the reset), to the end of that pass: 64 or
  // 65 pictures. Eleven holds are followed by their 32 morph pictures.
  const double tick = 1.0 / kShowTickHz;
  const double hold = next(13).seconds - r.scenes[12].seconds;
  EXPECT_GT(hold, 63 * tick);
  EXPECT_LE(hold, 64 * tick + 1.0 / 70.0);
  EXPECT_GE(framesOf(13), 64u);
  EXPECT_LE(framesOf(13), 65u);
  EXPECT_GE(framesOf(12), 11u * (64 + 32));
  EXPECT_LE(framesOf(12), 11u * (65 + 32));

  // The song only moves on.
  for (size_t i = 1; i < r.scenes.size(); ++i) {
    EXPECT_GE(r.scenes[i].orderPos, r.scenes[i - 1].orderPos) << r.scenes[i].scene;
    EXPECT_GE(r.scenes[i].seconds, r.scenes[i - 1].seconds) << r.scenes[i].scene;
  }
}

// The full show of the Sound Blaster 16, made once and shared.
const Kept& FullRun() {
  static const Kept run = Launch({"--card", kSb16, "-sb"}, true);
  return run;
}

// A run that never gets past the switch: the PC as the program found it.
const Kept& UntouchedRun() {
  static const Kept run = Launch({"--card", kSb16, "-nosound"}, false);
  return run;
}

class FullShow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
    if (!CardKindBuilt("sb16")) GTEST_SKIP() << "card kind sb16 is not built yet";
  }
};

// To the end of the timeline: the ending, the scene log, the same show again, and the same
// show with keys other than Escape pressed (held over several scenes), which change nothing.
TEST_F(FullShow, RunsToTheEndOfTheTimeline) {
  const std::vector<std::string> show = {"--card", kSb16, "-sb"};
  std::vector<std::string> withKeys = {"--press", "space@5",  "--press", "a@20.5",
                                       "--press", "enter@47", "--press", "x@100"};
  withKeys.insert(withKeys.end(), show.begin(), show.end());
  // The shared full show is made alongside the two others.
  auto shared = std::async(std::launch::async, [] { return &FullRun(); });
  auto runs =
      LaunchAll({[&] { return Launch(show, true); }, [&] { return Launch(withKeys, true); }});
  const Kept& full = *shared.get();
  const Kept& again = runs[0];
  const Kept& otherKeys = runs[1];
  {
    SCOPED_TRACE("the ending");
    EXPECT_EQ(full.run.out, kSbConsole);
    ExpectCleanEnd(full.run, UntouchedRun().run.report);
  }
  {
    SCOPED_TRACE("the scene log");
    ExpectSceneLog(full.run.report);
  }
  {
    SCOPED_TRACE("two identical runs");
    EXPECT_EQ(again.run.reportText, full.run.reportText);
    EXPECT_GT(full.wav.size(), 44u + 2u * 22222u * 100u);  // more than 100 s of sound
    EXPECT_TRUE(again.wav == full.wav) << "the two WAV files differ";
  }
  {
    SCOPED_TRACE("keys other than Escape");
    EXPECT_EQ(otherKeys.run.out, kSbConsole);
    EXPECT_EQ(otherKeys.run.reportText, full.run.reportText);
    EXPECT_TRUE(otherKeys.wav == full.wav) << "the sound differs";
  }
}

// Escape at any moment after the services are in gives the same ending as the end of the
// timeline: the same console and PC state, and the interrupted scene never resumed. The
// moments come from the full show's scene log.
TEST_F(FullShow, EscapeEndsTheShowTheSameCleanWayAtAnyMoment) {
  const Report& log = FullRun().run.report;
  const Scene* first = FindScene(log, 1);
  const Scene* greetings = FindScene(log, 12);
  const Scene* fade = FindScene(log, 21);
  ASSERT_TRUE(first && greetings && fade) << "the full show gave no scene log";
  struct Moment {
    const char* name;
    double at;
    int lastScene;  // the scene running when the key came, 0 for none
  };
  const std::vector<Moment> moments = {
      // The services are in, the text screen is still fading out.
      {"before the first picture", first->seconds - 0.1, 0},
      {"in the first frame", first->seconds + 0.002, 1},
      {"in the middle of a greeting", greetings->seconds + 0.45, 12},
      {"in the last fade", fade->seconds + 0.1, 21},
  };
  std::vector<std::function<Kept()>> launches;
  for (const Moment& m : moments) {
    const std::string press = "esc@" + std::to_string(m.at);
    launches.push_back([press] {
      return Launch({"--card", kSb16, "--press", press, "-sb"}, false);
    });
  }
  const std::vector<Kept> runs = LaunchAll(launches);
  for (size_t i = 0; i < moments.size(); ++i) {
    SCOPED_TRACE(moments[i].name);
    const RunResult& run = runs[i].run;
    EXPECT_EQ(run.out, kSbConsole);
    ExpectCleanEnd(run, UntouchedRun().run.report);
    // Ended soon after the key (the card's stop waits for a tick or two of the time of day).
    EXPECT_GE(run.report.virtualSeconds, moments[i].at);
    EXPECT_LT(run.report.virtualSeconds, moments[i].at + 0.5);
    // The same scenes began as in the full show up to the key, and no later one.
    size_t begun = 0;
    while (begun < log.scenes.size() && log.scenes[begun].seconds < moments[i].at) ++begun;
    ASSERT_EQ(run.report.scenes.size(), begun);
    for (size_t k = 0; k < begun; ++k)
      EXPECT_EQ(run.report.scenes[k].seconds, log.scenes[k].seconds);
    EXPECT_EQ(begun == 0 ? 0 : run.report.scenes.back().scene, moments[i].lastScene);
  }
}

// The wavetable card clocks the player from its own timer, or without an IRQ from the PC
// timer, which the show's timer service then shares: both run the whole timeline, end
// cleanly, and the music keeps its tempo on the shared timer, so the two timelines match.
TEST(WavetableShow, RunsTheTimelineOnTheCardsTimerAndOnTheSharedPcTimer) {
  if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
  std::vector<std::string> kinds;
  for (const char* kind : {"gus", "gus-pit"}) {
    if (CardKindBuilt(kind)) kinds.push_back(kind);
  }
  if (kinds.empty()) GTEST_SKIP() << "the wavetable card kinds are not built yet";
  std::vector<std::function<Kept()>> launches;
  for (const std::string& kind : kinds) {
    launches.push_back([kind] { return Launch({"--card", kind, "-gus"}, false); });
  }
  launches.push_back([] { return Launch({"--card", "none", "-nosound"}, false); });
  const std::vector<Kept> runs = LaunchAll(launches);
  const Report& untouched = runs.back().run.report;
  for (size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i]);
    const RunResult& run = runs[i].run;
    EXPECT_EQ(run.out.rfind("Initializing GUS...\nPort ", 0), 0u) << run.out;
    ExpectCleanEnd(run, untouched);
    ExpectSceneLog(run.report);
  }
  if (kinds.size() < 2) {
    GTEST_SKIP() << "only " << kinds[0] << " is built: the two clocks cannot be compared yet";
  }
  const Report& own = runs[0].run.report;
  const Report& shared = runs[1].run.report;
  ASSERT_EQ(own.scenes.size(), shared.scenes.size());
  // Both clocks tick at 625 Hz; only their phases differ, by well under a row.
  for (size_t i = 0; i < own.scenes.size(); ++i) {
    EXPECT_NEAR(shared.scenes[i].seconds, own.scenes[i].seconds, 0.15) << own.scenes[i].scene;
  }
}

}  // namespace
}  // namespace zirv::whole_test
