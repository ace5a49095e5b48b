#include "front/web/scene_run.h"

#include <cmath>
#include <memory>

#include "front/core/key_script.h"
#include "front/core/music_watch.h"
#include "front/core/start_point.h"
#include "platform/face.h"

namespace zirv::web {

namespace {

using platform::Ticks;

// Presses the card answer at the first moment time moves to once it is due: where a key typed
// on the page while the program waits goes in (the shown run's TakeKeys).
class AnswerClock : public platform::HostClock {
 public:
  explicit AnswerClock(host::ViewerKeys& keys) : keys_(keys) {}

  void BeforeAdvance(Ticks target) override {
    if (!due_) return;
    due_ = false;
    keys_.Press(target, platform::KeyNamed(key_));
  }

  // The program waits for a key and nothing is on the way: the answer, once. False when there
  // is none (any more).
  bool Answer() {
    if (given_) return false;
    given_ = true;
    key_ = TakeCardAnswer();
    due_ = platform::KeyNamed(key_).known();
    return due_;
  }
  bool due() const { return due_; }

 private:
  host::ViewerKeys& keys_;
  std::string key_;
  bool due_ = false;
  bool given_ = false;
};

Ticks TicksOf(double seconds) { return Ticks(std::llround(seconds * double(platform::kPitHz))); }

}  // namespace

SceneList RunForScenes(const host::HostOptions& options, void (*programEntry)()) {
  std::unique_ptr<platform::Machine> machine = platform::PowerOn(options.machine);
  platform::Machine* m = machine.get();
  auto& script = machine->Attach(std::make_unique<host::KeyScript>(*machine, options.presses));
  AnswerClock answer(machine->Attach(std::make_unique<host::ViewerKeys>(*machine)));
  machine->SetHostClock(&answer);
  platform::SetConsoleSink(*machine, [](std::string_view) {});
  platform::SetKeyWaitHook(*machine, [m, &script, &answer] {
    if (script.pending() || answer.due() || !platform::KeyboardIdle(*m)) return;
    if (answer.Answer()) return;
    // Nobody answers here: the marks are those up to the question.
    throw platform::MachineStopped{2, ""};
  });
  SceneList list;
  const std::string line = host::MusicWaitLine(options.machine.dosArguments, options.machine.cards);
  machine->Attach(std::make_unique<host::MusicWatch>(*machine, line, [&list](const std::string& l) {
    list.stall = l;
    throw platform::MachineStopped{1, l};
  }));
  const Ticks limit = TicksOf(options.seconds > 0 ? options.seconds : kLongestScenesRun);
  machine->SetTimeLimit(limit);
  bool ended = false;
  try {
    platform::RunProgram(*machine, programEntry);
    ended = true;
  } catch (const platform::MachineStopped&) {
    // The shown run stops at the same --seconds; the bound of its own says nothing of the end.
    ended = options.seconds > 0 && list.stall.empty() && machine->now() >= limit;
  }
  for (const host::SceneMark& mark : host::SceneMarks(*machine)) {
    list.seconds.push_back(platform::TicksToSeconds(mark.at));
    list.scenes.push_back(mark.scene);
  }
  if (ended) list.end = platform::TicksToSeconds(machine->now());
  return list;
}

}  // namespace zirv::web
