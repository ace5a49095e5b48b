// The whole show run to the end of its timeline and ended by Escape at chosen moments, on the
// real zirv: the ending a user sees, what the PC is left with, the scene log, determinism,
// and the wavetable card with and without its own interrupt. The long runs are made once per
// test program and shared by the checks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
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

// The runs of the Sound Blaster 16: two identical full shows, a run that never gets past
// the switch (the PC as the program found it), and the Escape runs, whose moments come from
// the first full show's scene log.
struct SoundBlasterRuns {
  Kept full, again, untouched, otherKeys;
  std::map<std::string, Kept> escapes;
  std::map<std::string, double> escapeAt;
};

const SoundBlasterRuns& SbRuns() {
  static const std::unique_ptr<SoundBlasterRuns> runs = [] {
    auto r = std::make_unique<SoundBlasterRuns>();
    const std::vector<std::string> show = {"--card", kSb16, "-sb"};
    // Keys other than Escape, some held over several scenes, in the middle of the show.
    const std::vector<std::string> keys = {"--press", "space@5",  "--press", "a@20.5",
                                           "--press", "enter@47", "--press", "x@100"};
    std::vector<std::string> showWithKeys = keys;
    showWithKeys.insert(showWithKeys.end(), show.begin(), show.end());
    auto both = LaunchAll({[&] { return Launch(show, true); }, [&] { return Launch(show, true); },
                           [] { return Launch({"--card", kSb16, "-nosound"}, false); },
                           [&] { return Launch(showWithKeys, true); }});
    r->full = std::move(both[0]);
    r->again = std::move(both[1]);
    r->untouched = std::move(both[2]);
    r->otherKeys = std::move(both[3]);
    const Report& log = r->full.run.report;
    const Scene* first = FindScene(log, 1);
    const Scene* greetings = FindScene(log, 12);
    const Scene* fade = FindScene(log, 21);
    if (!first || !greetings || !fade) return r;
    // Before the first picture: the services are in, the screen still fading out the text.
    r->escapeAt["BeforeTheFirstPicture"] = first->seconds - 0.1;
    r->escapeAt["InTheFirstFrame"] = first->seconds + 0.002;
    r->escapeAt["InTheMiddleOfAGreeting"] = greetings->seconds + 0.45;
    r->escapeAt["InTheLastFade"] = fade->seconds + 0.1;
    std::vector<std::function<Kept()>> escapes;
    std::vector<std::string> names;
    for (const auto& [name, at] : r->escapeAt) {
      names.push_back(name);
      const std::string press = "esc@" + std::to_string(at);
      escapes.push_back([press] { return Launch({"--card", kSb16, "--press", press, "-sb"}, false); });
    }
    auto kept = LaunchAll(escapes);
    for (size_t i = 0; i < names.size(); ++i) r->escapes[names[i]] = std::move(kept[i]);
    return r;
  }();
  return *runs;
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

class FullShow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
    if (!CardKindBuilt("sb16")) GTEST_SKIP() << "card kind sb16 is not built yet";
  }
};

TEST_F(FullShow, EndsCleanlyAtTheEndOfTheTimeline) {
  const SoundBlasterRuns& runs = SbRuns();
  EXPECT_EQ(runs.full.run.out, kSbConsole);
  ExpectCleanEnd(runs.full.run, runs.untouched.run.report);
}

TEST_F(FullShow, SceneLogFollowsTheTimeline) { ExpectSceneLog(SbRuns().full.run.report); }

TEST_F(FullShow, TwoIdenticalRunsGiveIdenticalReportsAndAudio) {
  const SoundBlasterRuns& runs = SbRuns();
  EXPECT_EQ(runs.full.run.reportText, runs.again.run.reportText);
  ASSERT_GT(runs.full.wav.size(), 44u + 2u * 22222u * 100u);  // more than 100 s of sound
  EXPECT_TRUE(runs.full.wav == runs.again.wav) << "the two WAV files differ";
}

// Only Escape acts: a show with other keys pressed is the same show, picture and sound.
TEST_F(FullShow, KeysOtherThanEscapeChangeNothing) {
  const SoundBlasterRuns& runs = SbRuns();
  EXPECT_EQ(runs.otherKeys.run.out, kSbConsole);
  EXPECT_EQ(runs.otherKeys.run.reportText, runs.full.run.reportText);
  EXPECT_TRUE(runs.otherKeys.wav == runs.full.wav) << "the sound differs";
}

class EscapeRun : public FullShow, public ::testing::WithParamInterface<const char*> {};

// Escape at any moment after the services are in gives the same ending as the end of the
// timeline: the same console, the same PC state, and the scenes it interrupted never resumed.
TEST_P(EscapeRun, EndsTheShowTheSameCleanWay) {
  const SoundBlasterRuns& runs = SbRuns();
  ASSERT_EQ(runs.escapes.count(GetParam()), 1u) << "the full show gave no scene log";
  const RunResult& run = runs.escapes.at(GetParam()).run;
  const double at = runs.escapeAt.at(GetParam());
  EXPECT_EQ(run.out, kSbConsole);
  ExpectCleanEnd(run, runs.untouched.run.report);
  // Ended soon after the key (the card's stop waits for a tick or two of the time of day).
  EXPECT_GE(run.report.virtualSeconds, at);
  EXPECT_LT(run.report.virtualSeconds, at + 0.5);
  // The same scenes began as in the full show up to the key, and no later one.
  const Report& full = runs.full.run.report;
  size_t begun = 0;
  while (begun < full.scenes.size() && full.scenes[begun].seconds < at) ++begun;
  ASSERT_EQ(run.report.scenes.size(), begun);
  for (size_t i = 0; i < begun; ++i) EXPECT_EQ(run.report.scenes[i].seconds, full.scenes[i].seconds);
}

INSTANTIATE_TEST_SUITE_P(Moments, EscapeRun,
                         ::testing::Values("BeforeTheFirstPicture", "InTheFirstFrame",
                                           "InTheMiddleOfAGreeting", "InTheLastFade"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(FullShow, EscapeRunsStopInTheScenesTheyWereMeantFor) {
  const SoundBlasterRuns& runs = SbRuns();
  auto lastScene = [&](const char* name) {
    const Report& r = runs.escapes.at(name).run.report;
    return r.scenes.empty() ? 0 : r.scenes.back().scene;
  };
  ASSERT_EQ(runs.escapes.size(), 4u);
  EXPECT_EQ(lastScene("BeforeTheFirstPicture"), 0);
  EXPECT_EQ(lastScene("InTheFirstFrame"), 1);
  EXPECT_EQ(lastScene("InTheMiddleOfAGreeting"), 12);
  EXPECT_EQ(lastScene("InTheLastFade"), 21);
  EXPECT_LT(runs.escapes.at("InTheLastFade").run.report.virtualSeconds,
            runs.full.run.report.virtualSeconds);
}

// The wavetable card clocks the player from its own timer, or without an IRQ from the PC
// timer, which the show's timer service then shares: the music must keep its tempo there, so
// the timeline matches the card with the IRQ.
class WavetableShow : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
    if (!CardKindBuilt(GetParam())) GTEST_SKIP() << "card kind " << GetParam() << " is not built yet";
  }
};

struct WavetableRuns {
  std::map<std::string, Kept> runs;
  Kept untouched;
};

const WavetableRuns& GusRuns() {
  static const std::unique_ptr<WavetableRuns> runs = [] {
    auto r = std::make_unique<WavetableRuns>();
    std::vector<std::string> kinds;
    for (const char* kind : {"gus", "gus-pit"}) {
      if (CardKindBuilt(kind)) kinds.push_back(kind);
    }
    std::vector<std::function<Kept()>> launches;
    for (const std::string& kind : kinds) {
      launches.push_back([kind] { return Launch({"--card", kind, "-gus"}, false); });
    }
    launches.push_back([] { return Launch({"--card", "none", "-nosound"}, false); });
    auto kept = LaunchAll(launches);
    for (size_t i = 0; i < kinds.size(); ++i) r->runs[kinds[i]] = std::move(kept[i]);
    r->untouched = std::move(kept.back());
    return r;
  }();
  return *runs;
}

TEST_P(WavetableShow, RunsTheWholeTimelineAndEndsCleanly) {
  const WavetableRuns& runs = GusRuns();
  const RunResult& run = runs.runs.at(GetParam()).run;
  EXPECT_EQ(run.out.rfind("Initializing GUS...\nPort ", 0), 0u) << run.out;
  ExpectCleanEnd(run, runs.untouched.run.report);
  ExpectSceneLog(run.report);
}

TEST(WavetableShowTiming, SharedTimerKeepsTheMusicsTempo) {
  if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built (" << ZirvBinary() << ")";
  if (!CardKindBuilt("gus") || !CardKindBuilt("gus-pit")) {
    GTEST_SKIP() << "the wavetable card kinds are not built yet";
  }
  const WavetableRuns& runs = GusRuns();
  const Report& own = runs.runs.at("gus").run.report;
  const Report& shared = runs.runs.at("gus-pit").run.report;
  ASSERT_EQ(own.scenes.size(), 21u);
  ASSERT_EQ(shared.scenes.size(), 21u);
  // Both clocks tick at 625 Hz; only their phases differ, by well under a row.
  for (size_t i = 0; i < own.scenes.size(); ++i) {
    EXPECT_NEAR(shared.scenes[i].seconds, own.scenes[i].seconds, 0.15) << own.scenes[i].scene;
  }
}

INSTANTIATE_TEST_SUITE_P(Cards, WavetableShow, ::testing::Values("gus", "gus-pit"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace zirv::whole_test
