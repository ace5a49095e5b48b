// The --report file: a JSON object describing the virtual PC as it was at power-off, for
// scripts and tests to rely on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "front/core/capture.h"
#include "platform/face.h"

namespace zirv::host {

// Keeps the moment of every sampled frame, so that markers on the debug port can be placed
// on the frame they belong to.
class FrameClock : public platform::FrameSink {
 public:
  void Frame(const platform::Picture& picture) override { times_.push_back(picture.time); }
  // Frames sampled up to and including `time`.
  uint64_t FramesUpTo(platform::Ticks time) const;
  // The moment of the last picture, or kNever when there was none.
  platform::Ticks last() const { return times_.empty() ? platform::kNever : times_.back(); }

 private:
  std::vector<platform::Ticks> times_;
};

struct RunOutcome {
  int exitCode = 0;
  bool stopped = false;  // powered off from outside (time limit) rather than ended
  std::string stopReason;
};

// Runs the program to its end or to a stop (whose line, when it has one, goes to standard
// error) and tells how it ended. True when the run failed (a capture, the console input), so
// that the outputs a failed run does not keep are discarded.
bool RunToTheEnd(platform::Machine& machine, void (*programEntry)(), RunOutcome& outcome);

std::string ReportJson(platform::Machine& machine, const RunOutcome& outcome,
                       const FrameClock& frames);

// --report FILE: the report, written whole when the machine powers off (also after a failed
// run, which it tells of). Its destination is checked before power-on (CheckOutputs); nothing
// is opened before the end. `outcome` is filled in by the time Finish is called.
class ReportCapture : public Capture {
 public:
  ReportCapture(std::string path, const RunOutcome& outcome, const FrameClock& frames)
      : path_(std::move(path)), outcome_(outcome), frames_(frames) {}

  bool Open(std::string&) override { return true; }
  void Attach(platform::Machine& machine) override { machine_ = &machine; }
  bool Finish(platform::Ticks end, std::string& error) override;
  void Discard() override {}
  bool KeptWhenRunFails() const override { return true; }
  bool TellsTheWholeRun() const override { return true; }

 private:
  std::string path_;
  const RunOutcome& outcome_;
  const FrameClock& frames_;
  platform::Machine* machine_ = nullptr;
};

}  // namespace zirv::host
