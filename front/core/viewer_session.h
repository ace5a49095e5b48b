// The show watched like a video: one viewer session that every live front end (the window,
// the page) drives, so that they pause, seek, log keys and start again alike. The session
// decides; the front end only presents (a picture at once, a break in the sound, a title, a
// wait) through ViewerPresenter.
//
// - Pausing stops virtual time: the front end's clock waits while paused(); the pacing clock
//   moves on by the length of the pause, so nothing races to make it up.
// - A seek on runs the machine unpaced, with no sound and no picture, to the target's first
//   picture, which is shown at once (paused, if the show was). A seek back starts the program
//   again from power-on: the session keeps what the viewer typed before the target, throws
//   ViewerRestart, and the front end's run loop (RunWithRestarts) powers a new machine on,
//   which the session attaches to and runs unseen to the target.
// - The key log holds the program's keys that the viewer pressed, at their virtual moments,
//   cut back at every seek back to those before its target: it always replays, as --press
//   options, what the session showed last from power-on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "front/core/start_point.h"
#include "platform/face.h"

namespace zirv::host {

// What a front end does for the session.
class ViewerPresenter {
 public:
  virtual ~ViewerPresenter() = default;
  // The host's wall clock, in seconds.
  virtual double WallNow() = 0;
  // The sound stops here (a pause, a seek): what is queued fades out, so nothing clicks.
  virtual void BreakSound() = 0;
  // Where the sound goes (null: nowhere); the session takes it off the machine while seeking.
  virtual platform::AudioSink* Speakers() = 0;
  // A seek began: pictures waiting for their moment belong to the moment left behind.
  virtual void SeekBegun() = 0;
  // A seek landed on `picture`, to be shown at once.
  virtual void Landed(const platform::Picture& picture) = 0;
  // The show paused or went on; `pause` is how long it stood, when it went on.
  virtual void PauseChanged(bool paused, double pause) = 0;
  // The program starts again from power-on for a seek back; the next machine is its.
  // `shownFromPowerOn`: the re-run is shown from its start (Home), not run unseen to a later
  // moment.
  virtual void Restarting(bool shownFromPowerOn) = 0;
  // The key log changed; `presses` is all of it, as --press options.
  virtual void KeyLogChanged(const std::string& presses) = 0;
};

// Thrown by the session to see an earlier moment; caught by RunWithRestarts only.
struct ViewerRestart {};

// Runs `run` (one run of the program from power-on, its argument whether it is a re-run) as
// often as the viewer's seeks back ask, and gives the last run's result.
int RunWithRestarts(const std::function<int(bool rerun)>& run);

class ViewerSession {
 public:
  // How far a step seeks, and how far into a scene a step back goes to its start rather than
  // to the scene before.
  static constexpr platform::Ticks kSeekStep = 5 * platform::kPitHz;
  static constexpr platform::Ticks kSceneRewind = 2 * platform::kPitHz;
  // Behind the wall clock by more than this (a stall, a tab in the background), the clock
  // starts afresh rather than racing to catch up.
  static constexpr double kStallSeconds = 0.75;

  explicit ViewerSession(ViewerPresenter& presenter) : presenter_(presenter) {}

  // Joins the powered-on machine of a run (the first or a re-run): the viewer's keys go in
  // again at their moments, so that a re-run reaches the picture the session had; a re-run
  // for a seek back runs unseen to its target.
  void Attach(platform::Machine& machine);
  void Detach() { machine_ = nullptr; }
  // Shows nothing before `start` (--start): the machine runs there unseen.
  void StartAt(const StartPoint& start);
  // Seeking back is refused from now on, for this reason (captures of the live run cannot
  // follow a re-run).
  void ForbidSeekBack(const std::string& why) { noSeekBack_ = why; }
  // The program ended and its machine stands at the end, which a front end may keep showing:
  // from here every seek, on or back, runs the show again from power-on, and without the
  // Escape that ended it when that was the last key.
  void Ended() { ended_ = true; }

  // ---- The viewer's commands ----
  void TogglePause();
  // 5 s on or back.
  void Step(bool forward);
  // The start of the next scene, or of this one (in its first 2 s: of the one before).
  void SeekScene(bool forward);
  // The show from power-on.
  void Home();
  // A moment of the seek bar, on or back.
  void SeekToSeconds(double seconds);
  // A key for the program, named as --press names it: pressed and released at `at` (the next
  // moment anything happens) and logged. False for a key --press has no name for.
  bool PressProgramKey(platform::Ticks at, const std::string& name);

  // ---- What the front end asks ----
  bool paused() const { return paused_; }
  bool seeking() const { return seeking_; }
  bool attached() const { return machine_ != nullptr; }
  // Keys of the log are still to come (a re-run on its way to its target): a key wait of the
  // program is answered by them, not by the viewer.
  bool keysPending() const { return keys_ && keys_->pending(); }
  // A picture of the machine. False when it is not to be shown the usual way: still seeking,
  // or the seek's landing (which Landed presented).
  bool TakePicture(const platform::Picture& picture);
  // The wall moment (seconds) that virtual time `t` is paced to.
  double WallFor(platform::Ticks t) const {
    return wallBase_ + (double(t) - double(virtualBase_)) / double(platform::kPitHz);
  }
  // The pacing starts afresh: virtual `at` is wall `wall`.
  void Rebase(platform::Ticks at, double wall);
  // Before virtual time moves to `target` at wall `now`: true when it may move now, that is
  // when the wall clock is at most `lead` seconds short of it (a long stall behind it starts
  // the clock afresh).
  bool Due(platform::Ticks target, double now, double lead);
  uint64_t rebases() const { return rebases_; }
  uint64_t seeks() const { return seeks_; }
  // "scene 3 - 1:02.5" for the moment now, after `what - ` when given.
  std::string Position(const char* what) const;
  // The key log as --press options, or empty.
  std::string Presses() const;

 private:
  struct LoggedKey {
    platform::Ticks at;
    std::string name;
    platform::Key key;
  };

  void SeekTo(const StartPoint& target, bool behind);
  void BeginSeek(const StartPoint& target);
  platform::Ticks TargetTicks(const StartPoint& target) const;
  void AttachSpeakers();
  void DetachSpeakers();

  ViewerPresenter& presenter_;
  platform::Machine* machine_ = nullptr;
  ViewerKeys* keys_ = nullptr;
  std::vector<LoggedKey> keyLog_;

  bool paused_ = false;
  double pausedAt_ = 0;
  double wallBase_ = 0;
  platform::Ticks virtualBase_ = 0;
  uint64_t rebases_ = 0;

  bool seeking_ = false;
  StartPoint target_;
  bool restartPending_ = false;
  StartPoint restartTarget_;
  uint64_t seeks_ = 0;
  std::string noSeekBack_;
  bool ended_ = false;
  bool speakersOn_ = false;
};

}  // namespace zirv::host
