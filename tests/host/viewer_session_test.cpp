// The viewer session that the window and the page share: what a seek back keeps of the key
// log, how a re-run finds its target, how pausing moves the clock, and what is refused.
#include "front/core/viewer_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mini_pc.h"

namespace zirv::host {
namespace {

using platform::kPitHz;
using platform::Ticks;

// Keeps what the session asked for; its wall clock is the test's.
class Presenter : public ViewerPresenter {
 public:
  double wall = 100.0;
  std::vector<std::string> calls;
  std::string presses;

  double WallNow() override { return wall; }
  void BreakSound() override { calls.push_back("break"); }
  platform::AudioSink* Speakers() override { return nullptr; }
  void SeekBegun() override { calls.push_back("seek"); }
  void Landed(const platform::Picture& p) override {
    calls.push_back("landed " + std::to_string(p.index));
  }
  void PauseChanged(bool paused, double pause) override {
    calls.push_back(paused ? "paused" : "resumed " + std::to_string(int(pause)));
  }
  void Restarting(bool fromPowerOn) override {
    calls.push_back(fromPowerOn ? "restart shown" : "restart unseen");
  }
  void KeyLogChanged(const std::string& p) override { presses = p; }
};

platform::Picture PictureAt(uint64_t index) {
  return platform::Picture{index, platform::PictureTime(index), nullptr, nullptr};
}

class ViewerSessionTest : public ::testing::Test {
 protected:
  Presenter presenter;
  ViewerSession session{presenter};
};

TEST_F(ViewerSessionTest, ASeekBackKeepsTheKeysBeforeItsTargetAndRunsUnseenToIt) {
  {
    test::MiniPc pc;
    session.Attach(*pc.machine);
    ASSERT_TRUE(session.PressProgramKey(1 * kPitHz, "g"));
    ASSERT_TRUE(session.PressProgramKey(3 * kPitHz, "a"));
    EXPECT_FALSE(session.PressProgramKey(4 * kPitHz, "f1"));  // --press has no name for it
    ASSERT_TRUE(session.PressProgramKey(8 * kPitHz, "esc"));
    EXPECT_EQ(presenter.presses, "--press g@1.000 --press a@3.000 --press esc@8.000");
    pc.machine->RunUntil(9 * kPitHz);
    // 5 s back from 9 s: the Escape at 8 s lies ahead of the target and goes.
    EXPECT_THROW(session.Step(false), ViewerRestart);
    EXPECT_FALSE(session.attached());
  }
  EXPECT_EQ(presenter.presses, "--press g@1.000 --press a@3.000");
  EXPECT_EQ(presenter.calls.back(), "restart unseen");

  test::MiniPc again;
  session.Attach(*again.machine);
  EXPECT_TRUE(session.seeking());
  const uint64_t target = platform::PictureIndexAt(4 * kPitHz) + 1;  // the first at or after 4 s
  EXPECT_FALSE(session.TakePicture(PictureAt(target - 1)));
  EXPECT_FALSE(session.TakePicture(PictureAt(target)));
  EXPECT_EQ(presenter.calls.back(), "landed " + std::to_string(target));
  EXPECT_FALSE(session.seeking());
  EXPECT_TRUE(session.TakePicture(PictureAt(target + 1)));
  // The landing picture is now, on the wall clock.
  EXPECT_DOUBLE_EQ(session.WallFor(platform::PictureTime(target)), presenter.wall);
  EXPECT_EQ(session.Presses(), "--press g@1.000 --press a@3.000");
}

TEST_F(ViewerSessionTest, HomeIsShownFromPowerOnWithAnEmptyLog) {
  {
    test::MiniPc pc;
    session.Attach(*pc.machine);
    session.PressProgramKey(kPitHz / 2, "g");
    pc.machine->RunUntil(2 * kPitHz);
    EXPECT_THROW(session.Home(), ViewerRestart);
  }
  EXPECT_EQ(presenter.presses, "");
  EXPECT_EQ(presenter.calls.back(), "restart shown");
  test::MiniPc again;
  session.Attach(*again.machine);
  EXPECT_FALSE(session.seeking());
  EXPECT_TRUE(session.TakePicture(PictureAt(0)));
}

TEST_F(ViewerSessionTest, APauseMovesThePacingOnByItsLength) {
  test::MiniPc pc;
  session.Attach(*pc.machine);
  const double before = session.WallFor(kPitHz);
  session.TogglePause();
  EXPECT_TRUE(session.paused());
  presenter.wall += 7.0;
  session.TogglePause();
  EXPECT_FALSE(session.paused());
  EXPECT_DOUBLE_EQ(session.WallFor(kPitHz), before + 7.0);
  EXPECT_EQ(presenter.calls, (std::vector<std::string>{"break", "paused", "resumed 7"}));
  // Escape while paused unpauses: the program needs time to end.
  session.TogglePause();
  session.PressProgramKey(0, "esc");
  EXPECT_FALSE(session.paused());
}

TEST_F(ViewerSessionTest, TheClockWaitsForItsMomentAndStartsAfreshAfterAStall) {
  test::MiniPc pc;
  session.Attach(*pc.machine);
  const uint64_t rebases = session.rebases();
  EXPECT_FALSE(session.Due(kPitHz, presenter.wall + 0.5, 0.010));
  EXPECT_TRUE(session.Due(kPitHz, presenter.wall + 0.995, 0.010));
  EXPECT_EQ(session.rebases(), rebases);
  // Far behind (the process was stopped): the target becomes now, not a race to catch up.
  EXPECT_TRUE(session.Due(kPitHz, presenter.wall + 10.0, 0.010));
  EXPECT_EQ(session.rebases(), rebases + 1);
  EXPECT_DOUBLE_EQ(session.WallFor(kPitHz), presenter.wall + 10.0);
}

// The page keeps the ended machine and still seeks: a seek past the Escape that ended the
// show runs it again from power-on without that Escape, and the keys before it stay.
TEST_F(ViewerSessionTest, AfterTheEndASeekOnRunsAgainWithoutTheEndingEscape) {
  {
    test::MiniPc pc;
    session.Attach(*pc.machine);
    session.PressProgramKey(kPitHz / 2, "g");
    session.PressProgramKey(6 * kPitHz, "esc");
    pc.machine->RunUntil(7 * kPitHz);
    session.Ended();
    EXPECT_THROW(session.SeekToSeconds(20), ViewerRestart);
  }
  EXPECT_EQ(presenter.presses, "--press g@0.500");
  EXPECT_EQ(presenter.calls.back(), "restart unseen");
  test::MiniPc again;
  session.Attach(*again.machine);
  EXPECT_TRUE(session.seeking());
  // A new run has not ended: a seek on runs the machine on again.
  again.machine->RunUntil(30 * kPitHz);
  session.SeekToSeconds(40);
  EXPECT_TRUE(session.attached());
  EXPECT_EQ(session.Presses(), "--press g@0.500");
}

TEST_F(ViewerSessionTest, ASeekBackRefusedForCapturesLeavesTheRunAlone) {
  test::MiniPc pc;
  session.Attach(*pc.machine);
  session.ForbidSeekBack("the captures of this run would not follow it");
  pc.machine->RunUntil(9 * kPitHz);
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(session.Step(false));
  EXPECT_NO_THROW(session.Home());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zirv: no seeking back: the captures of this run would not follow it\n"
            "zirv: no seeking back: the captures of this run would not follow it\n");
  EXPECT_EQ(session.seeks(), 0u);
  // On is still allowed: it runs the same machine on.
  session.Step(true);
  EXPECT_TRUE(session.seeking());
  EXPECT_TRUE(session.attached());
}

}  // namespace
}  // namespace zirv::host
