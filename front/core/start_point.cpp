#include "front/core/start_point.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/devices/debug_port.h"
#include "platform/devices/keyboard_controller.h"

namespace zirv::host {

bool ParseStartPoint(const std::string& text, StartPoint& start) {
  const std::string scenePrefix = "scene:";
  char* end = nullptr;
  errno = 0;
  if (text.compare(0, scenePrefix.size(), scenePrefix) == 0) {
    const char* digits = text.c_str() + scenePrefix.size();
    if (*digits < '0' || *digits > '9') return false;
    long n = std::strtol(digits, &end, 10);
    if (errno != 0 || *end != '\0' || n > 255) return false;
    start = StartPoint{0, int(n)};
    return true;
  }
  if (text.empty()) return false;
  double seconds = std::strtod(text.c_str(), &end);
  // A day of virtual time is far past any show and keeps the tick count exact.
  if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 86400) {
    return false;
  }
  start = StartPoint{platform::Ticks(std::llround(seconds * double(platform::kPitHz))), -1};
  return true;
}

std::vector<SceneMark> SceneMarks(platform::Machine& machine) {
  std::vector<SceneMark> marks;
  auto* port = machine.services().debugPort;
  if (!port) return marks;
  const auto& bytes = port->bytes();
  for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
    marks.push_back({bytes[i].second, bytes[i].first, bytes[i + 1].second, bytes[i + 2].second});
  }
  return marks;
}

bool StartReached(const StartPoint& start, platform::Machine& machine, platform::Ticks frameTime) {
  if (start.scene < 0) return frameTime >= start.at;
  auto* port = machine.services().debugPort;
  if (!port) return false;
  // Only the first byte of each triple names a scene; a marker is seen once its first byte is.
  const auto& bytes = port->bytes();
  for (size_t i = 0; i < bytes.size(); i += 3) {
    if (bytes[i].second == start.scene && bytes[i].first <= frameTime) return true;
  }
  return false;
}

StartGate::StartGate(platform::Machine& machine, StartPoint start, std::function<void()> onOpen)
    : machine_(machine), start_(start), onOpen_(std::move(onOpen)) {}

void StartGate::Frame(platform::Ticks time, const uint8_t*, const uint8_t*) {
  if (open_ || !StartReached(start_, machine_, time)) return;
  open_ = true;
  if (onOpen_) onOpen_();
}

ViewerKeys::ViewerKeys(platform::Machine& machine) : machine_(machine) { machine_.AddClock(this); }

void ViewerKeys::Press(platform::Ticks at, uint8_t code) { pending_.push_back({at, code}); }

platform::Ticks ViewerKeys::NextEvent() const {
  return next_ < pending_.size() ? pending_[next_].at : platform::kNever;
}

void ViewerKeys::RunEvent(platform::Ticks now) {
  while (next_ < pending_.size() && pending_[next_].at <= now) {
    if (auto* keyboard = machine_.services().keyboard) {
      keyboard->QueueScanCode(pending_[next_].code);
      keyboard->QueueScanCode(uint8_t(pending_[next_].code | 0x80));
    }
    ++next_;
  }
}

std::string PressText(const std::string& key, platform::Ticks at) {
  char text[64];
  for (int digits = 3; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*f", digits, platform::TicksToSeconds(at));
    if (platform::Ticks(std::llround(std::strtod(text, nullptr) * double(platform::kPitHz))) == at)
      break;
  }
  return "--press " + key + "@" + text;
}

}  // namespace zirv::host
