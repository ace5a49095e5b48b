// Where showing and capturing begin: a virtual second, or the start of a scene. The machine
// always runs from power-on; until the start nothing is attached, so the run is as fast as a
// headless run with no outputs, and from the start on every picture and sample is exactly the
// one a whole run has at that moment.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/face.h"

namespace zirv::host {

// The longest stretch of virtual time a run may name (--seconds, --press, --start): a day, far
// past any show, with every tick still exact in a double.
constexpr double kMostVirtualSeconds = 86400;

struct StartPoint {
  platform::Ticks at = 0;  // when scene < 0
  int scene = -1;          // the start of this scene, when >= 0
  bool atPowerOn() const { return scene < 0 && at == 0; }
};

// "S" (virtual seconds) or "scene:N". False on anything else.
bool ParseStartPoint(const std::string& text, StartPoint& start);

using platform::SceneMark;
using platform::SceneMarks;

// Whether a picture sampled at `frameTime` is the first one to show: the first at or after
// the moment, or the first after the scene's marker was written.
bool StartReached(const StartPoint& start, platform::Machine& machine, platform::Ticks frameTime);

// Calls `onOpen` once, at the first picture of the start (see StartReached).
class StartGate : public platform::FrameSink {
 public:
  StartGate(platform::Machine& machine, StartPoint start, std::function<void()> onOpen);
  bool open() const { return open_; }
  void Frame(const platform::Picture& picture) override;

 private:
  platform::Machine& machine_;
  StartPoint start_;
  std::function<void()> onOpen_;
  bool open_ = false;
};

// Keys handed in by a person (the live window, the web page), each pressed and released at a
// virtual moment exactly as a --press of the same key at that moment is, so that a log of
// them replays.
class ViewerKeys : public platform::Component, public platform::ClockedDevice {
 public:
  explicit ViewerKeys(platform::Machine& machine);
  void Press(platform::Ticks at, platform::Key key);
  // True while some key is still to be pressed.
  bool pending() const { return next_ < pending_.size(); }
  platform::Ticks NextEvent() const override;
  void RunEvent(platform::Ticks now) override;

 private:
  struct Pending {
    platform::Ticks at;
    platform::Key key;
  };
  platform::Machine& machine_;
  std::vector<Pending> pending_;
  size_t next_ = 0;
};

// The --press text for a key at a tick, with the fewest digits that give the same tick back.
std::string PressText(const std::string& key, platform::Ticks at);

}  // namespace zirv::host
