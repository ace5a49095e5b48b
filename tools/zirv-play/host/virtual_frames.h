// The player stays in text mode, where the VGA shows no pictures, so the host's lines (the
// progress bar, the status line) are driven by virtual time instead: every 1/70 s of it
// calls the sinks' Frame, with no pixels. It watches time without events of its own, so the
// run's timing is the same with it and without it.
#pragma once

#include <vector>

#include "platform/face.h"

namespace zirv::play {

class VirtualFrames : public platform::Component, public platform::ClockedDevice {
 public:
  explicit VirtualFrames(platform::Machine& machine) { machine.AddClock(this); }
  void Add(platform::FrameSink* sink) { sinks_.push_back(sink); }

  platform::Ticks NextEvent() const override { return platform::kNever; }
  void RunEvent(platform::Ticks) override {}
  void CatchUp(platform::Ticks until) override;

 private:
  std::vector<platform::FrameSink*> sinks_;
  platform::Ticks next_ = 0;
  uint64_t count_ = 0;
};

}  // namespace zirv::play
