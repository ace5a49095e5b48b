/*
 * Steers one show across several machines: pausing, seeking, logging keys and pacing virtual time
 * against the wall clock. A seek on stays on the same machine and ends in TakePicture, at the
 * first picture that reaches the target. A seek back leaves by an exception through the running
 * program, and the next Attach picks up the target and the key log that SeekTo left in the
 * session. Pacing rests on one pair, virtualBase_ and wallBase_, which a pause shifts and Rebase
 * replaces.
 */
#include "front/core/viewer_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zirv::host {

// The loop goes round only for ViewerRestart; a normal return ends it, and another exception
// passes through to the caller.
int RunWithRestarts(const std::function<int(bool rerun)>& run) {
  bool rerun = false;
  for (;;) {
    try {
      return run(rerun);
    } catch (const ViewerRestart&) {
      // A seek back: the show again from power-on, unseen up to where the viewer went.
      rerun = true;
    }
  }
}

void ViewerSession::Attach(platform::Machine& machine) {
  machine_ = &machine;
  keys_ = &machine.Attach(std::make_unique<ViewerKeys>(machine));
  // The whole log goes in before the machine runs on, so a re-run gets each key at the tick it had
  // before.
  for (const LoggedKey& k : keyLog_) keys_->Press(k.at, k.key);
  // A re-run begins at an earlier tick than the last machine reached, so the old bases would pace
  // it wrongly.
  Rebase(machine.now(), presenter_.WallNow());
  speakersOn_ = false;
  seeking_ = false;
  ended_ = false;
  if (restartPending_) {
    restartPending_ = false;
    if (!restartTarget_.atPowerOn()) BeginSeek(restartTarget_);
  }
  // A seek started just above leaves the sound off; TakePicture attaches the speakers when it
  // lands.
  if (!seeking_) AttachSpeakers();
}

void ViewerSession::StartAt(const StartPoint& start) {
  if (!start.atPowerOn()) BeginSeek(start);
}

// speakersOn_ remembers whether the sink is on this machine, so that it is not added twice.
void ViewerSession::AttachSpeakers() {
  platform::AudioSink* speakers = presenter_.Speakers();
  if (machine_ && speakers && !speakersOn_) machine_->AddAudioSink(speakers);
  speakersOn_ = speakers != nullptr;
}

void ViewerSession::DetachSpeakers() {
  platform::AudioSink* speakers = presenter_.Speakers();
  if (machine_ && speakers && speakersOn_) machine_->RemoveAudioSink(speakers);
  speakersOn_ = false;
}

// ---- Pausing -----------------------------------------------------------------------------

void ViewerSession::TogglePause() {
  const double now = presenter_.WallNow();
  paused_ = !paused_;
  if (paused_) {
    pausedAt_ = now;
    presenter_.BreakSound();
    presenter_.PauseChanged(true, 0);
    return;
  }
  // Everything waiting for its moment moves on by the length of the pause.
  const double pause = now - pausedAt_;
  // After a pause of 10 s each tick is due 10 s later than before, so the show goes on where it
  // stood.
  wallBase_ += pause;
  presenter_.PauseChanged(false, pause);
}

// ---- Seeking -----------------------------------------------------------------------------

void ViewerSession::Step(bool forward) {
  if (!machine_) return;
  const platform::Ticks now = machine_->now();
  if (forward) {
    SeekTo(StartPoint{now + kSeekStep, -1}, false);
  } else {
    // Less than a full step from power-on, the target is tick 0 instead of a moment before it.
    SeekTo(StartPoint{now > kSeekStep ? now - kSeekStep : 0, -1}, true);
  }
}

void ViewerSession::SeekScene(bool forward) {
  if (!machine_) return;
  const std::vector<SceneMark> marks = SceneMarks(*machine_);
  const platform::Ticks now = machine_->now();
  // The scene now showing: the last one begun.
  int current = -1;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].at <= now) current = int(i);
  }
  if (forward) {
    // Before any scene has begun, the next one is taken to be scene 1.
    const int scene = current >= 0 ? marks[size_t(current)].scene + 1 : 1;
    SeekTo(StartPoint{0, scene}, false);
    return;
  }
  // Back: to the start of this scene, or, right after it began, of the one before.
  if (current >= 0 && now - marks[size_t(current)].at < kSceneRewind) --current;
  // With scene 3 begun 1 s ago, current has moved to the mark before it; 5 s in, it still names
  // scene 3. When the first mark was stepped back from, current is -1 and the show starts from
  // power-on.
  SeekTo(current >= 0 ? StartPoint{0, marks[size_t(current)].scene} : StartPoint{}, true);
}

void ViewerSession::Home() { SeekTo(StartPoint{}, true); }

void ViewerSession::SeekToSeconds(double seconds) {
  if (!machine_) return;
  const auto at = platform::Ticks(std::llround(std::max(0.0, seconds) * double(platform::kPitHz)));
  SeekTo(StartPoint{at, -1}, at < machine_->now());
}

// A scene without a mark yet has no known tick, so the present moment stands in and the keys
// logged before it are kept.
platform::Ticks ViewerSession::TargetTicks(const StartPoint& target) const {
  if (target.scene < 0) return target.at;
  for (const SceneMark& m : SceneMarks(*machine_)) {
    if (m.scene == target.scene) return m.at;
  }
  return machine_->now();
}

void ViewerSession::SeekTo(const StartPoint& target, bool behind) {
  if (!machine_) return;
  // At the end there is nothing left to run on to.
  if (ended_) behind = true;
  if (behind && !noSeekBack_.empty()) {
    std::fprintf(stderr, "zirv: no seeking back: %s\n", noSeekBack_.c_str());
    return;
  }
  ++seeks_;
  if (!behind) {
    BeginSeek(target);
    return;
  }
  // Back: from power-on again. Keys from the target on were never pressed in the show to come.
  const platform::Ticks at = TargetTicks(target);
  const size_t logged = keyLog_.size();
  // The Escape that ended the show would end the re-run too. The size was taken before this, so
  // the presenter hears of this removal as well as of the cut below.
  if (ended_ && !keyLog_.empty() && keyLog_.back().name == "esc") keyLog_.pop_back();
  std::erase_if(keyLog_, [at](const LoggedKey& k) { return k.at >= at; });
  if (keyLog_.size() != logged) presenter_.KeyLogChanged(Presses());
  presenter_.BreakSound();
  restartTarget_ = target;
  restartPending_ = true;
  // The session lets go of the machine before throwing, as the run that owns the call is unwound.
  // SeekTo does not return from here, so it must be called from inside RunWithRestarts.
  machine_->SetHostClock(nullptr);
  machine_ = nullptr;
  presenter_.Restarting(target.atPowerOn());
  throw ViewerRestart{};
}

// Leaves paused_ alone, so a seek made while paused lands paused.
void ViewerSession::BeginSeek(const StartPoint& target) {
  seeking_ = true;
  target_ = target;
  DetachSpeakers();
  presenter_.BreakSound();
  presenter_.SeekBegun();
}

bool ViewerSession::TakePicture(const platform::Picture& picture) {
  if (!machine_) return false;
  if (!seeking_) return true;
  if (!StartReached(target_, *machine_, picture.time)) return false;
  // Landed: this picture shows at once, and the clock goes on from it.
  seeking_ = false;
  AttachSpeakers();
  const double now = presenter_.WallNow();
  Rebase(picture.time, now);
  // The wall base now counts from the landing, so the pause must too. Paused at 100 s, landed at
  // 104 s and resumed at 110 s, the base moves by 6 s and not by 10.
  if (paused_) pausedAt_ = now;
  presenter_.Landed(picture);
  return false;
}

// ---- The program's keys ------------------------------------------------------------------

bool ViewerSession::PressProgramKey(platform::Ticks at, const std::string& name) {
  const platform::Key key = platform::KeyNamed(name);
  // A key is logged only if the machine gets it too, so the log holds nothing that was not
  // pressed.
  if (!key.known() || !keys_) return false;
  keys_->Press(at, key);
  keyLog_.push_back({at, name, key});
  presenter_.KeyLogChanged(Presses());
  // Escape while paused ends the show: it needs time to run.
  if (paused_ && name == "esc") TogglePause();
  return true;
}

std::string ViewerSession::Presses() const {
  std::string presses;
  for (const LoggedKey& k : keyLog_) {
    if (!presses.empty()) presses += " ";
    presses += PressText(k.name, k.at);
  }
  return presses;
}

// ---- The clock ---------------------------------------------------------------------------

void ViewerSession::Rebase(platform::Ticks at, double wall) {
  virtualBase_ = at;
  wallBase_ = wall;
  ++rebases_;
}

bool ViewerSession::Due(platform::Ticks target, double now, double lead) {
  const double due = WallFor(target);
  // With a target due at 12.0 s and a lead of 0.1 s, 11.8 s is too early and 11.95 s will do. At
  // 13.0 s it is 1 s late, more than kStallSeconds, so the target becomes the new base and later
  // ticks are paced from 13.0 s.
  if (now < due - lead) return false;
  if (now - due > kStallSeconds) Rebase(target, now);
  return true;
}

// Without a machine this gives scene 0 at time 0, and the scene is also 0 until the first mark is
// reached.
std::string ViewerSession::Position(const char* what) const {
  const platform::Ticks now = machine_ ? machine_->now() : 0;
  int scene = 0;
  if (machine_) {
    for (const SceneMark& m : SceneMarks(*machine_)) {
      if (m.at <= now) scene = m.scene;
    }
  }
  const double seconds = platform::TicksToSeconds(now);
  char text[96];
  std::snprintf(text, sizeof text, "%s%sscene %d - %d:%04.1f", what ? what : "", what ? " - " : "",
                scene, int(seconds / 60), std::fmod(seconds, 60.0));
  return text;
}

}  // namespace zirv::host
