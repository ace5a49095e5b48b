/*
 * Sends scripted key presses to the machine at their set times. The constructor sorts them by time
 * before converting seconds to ticks, so presses_ and times_ share one index.
 */
#include "front/core/key_script.h"

#include <algorithm>
#include <cmath>

#include "platform/face.h"

namespace zirv::host {

KeyScript::KeyScript(platform::Machine& machine, std::vector<ScriptedKey> presses)
    : machine_(machine), presses_(std::move(presses)) {
  std::stable_sort(
      presses_.begin(), presses_.end(),
      [](const ScriptedKey& a, const ScriptedKey& b) { return a.seconds < b.seconds; });
  for (const ScriptedKey& k : presses_) {
    times_.push_back(platform::Ticks(std::llround(k.seconds * double(platform::kPitHz))));
  }
  machine_.AddClock(this);
}

platform::Ticks KeyScript::NextEvent() const {
  return next_ < times_.size() ? times_[next_] : platform::kNever;
}

void KeyScript::RunEvent(platform::Ticks now) {
  // A loop, because several presses may be due by the same tick.
  while (next_ < times_.size() && times_[next_] <= now) {
    platform::SendKey(machine_, presses_[next_].key, platform::KeyMove::Press);
    ++next_;
  }
}

}  // namespace zirv::host
