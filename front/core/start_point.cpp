/*
 * Reads a start from text, tells when a run has reached it, and feeds keys to the machine at their
 * ticks. StartGate tests pictures with StartReached until one passes, and from then on ignores
 * them. ViewerKeys joins the machine's clocks when built and hands out its queue as time gets
 * there; PressText writes such a key back as text.
 */
#include "front/core/start_point.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/face.h"

namespace zirv::host {

bool ParseStartPoint(const std::string& text, StartPoint& start) {
  const std::string scenePrefix = "scene:";
  char* end = nullptr;
  errno = 0;
  if (text.compare(0, scenePrefix.size(), scenePrefix) == 0) {
    const char* digits = text.c_str() + scenePrefix.size();
    // strtol would accept a sign, and a scene of -1 would make StartPoint hold a time instead.
    if (*digits < '0' || *digits > '9') return false;
    long n = std::strtol(digits, &end, 10);
    if (errno != 0 || *end != '\0' || n > 255) return false;
    start = StartPoint{0, int(n)};
    return true;
  }
  // strtod on empty text stops at its end without an error, which would pass for 0 seconds.
  if (text.empty()) return false;
  double seconds = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
      seconds > kMostVirtualSeconds) {
    return false;
  }
  start = StartPoint{platform::Ticks(std::llround(seconds * double(platform::kPitHz))), -1};
  return true;
}

bool StartReached(const StartPoint& start, platform::Machine& machine, platform::Ticks frameTime) {
  if (start.scene < 0) return frameTime >= start.at;
  return platform::SceneBegunBy(machine, start.scene, frameTime);
}

StartGate::StartGate(platform::Machine& machine, StartPoint start, std::function<void()> onOpen)
    : machine_(machine), start_(start), onOpen_(std::move(onOpen)) {}

void StartGate::Frame(const platform::Picture& picture) {
  if (open_ || !StartReached(start_, machine_, picture.time)) return;
  open_ = true;
  if (onOpen_) onOpen_();
}

ViewerKeys::ViewerKeys(platform::Machine& machine) : machine_(machine) { machine_.AddClock(this); }

void ViewerKeys::Press(platform::Ticks at, platform::Key key) { pending_.push_back({at, key}); }

platform::Ticks ViewerKeys::NextEvent() const {
  return next_ < pending_.size() ? pending_[next_].at : platform::kNever;
}

// Sent keys stay in pending_ and only next_ moves on, so keys go out in the order Press got them.
void ViewerKeys::RunEvent(platform::Ticks now) {
  while (next_ < pending_.size() && pending_[next_].at <= now) {
    platform::SendKey(machine_, pending_[next_].key, platform::KeyMove::Press);
    ++next_;
  }
}

std::string PressText(const std::string& key, platform::Ticks at) {
  char text[64];
  // Nine digits are the limit: if no shorter text reads back as the same tick, the nine-digit one
  // stands.
  for (int digits = 3; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*f", digits, platform::TicksToSeconds(at));
    if (platform::Ticks(std::llround(std::strtod(text, nullptr) * double(platform::kPitHz))) == at)
      break;
  }
  return "--press " + key + "@" + text;
}

}  // namespace zirv::host
