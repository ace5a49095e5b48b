// The outputs of a run (--wav, --video, --frames, --trace, --report) all go one way: each is
// opened before the program starts, so that a destination that cannot be written is said at
// once; it joins the machine as a sink; and when the machine powers off it is finished
// (completed and given its name) or, when the run failed, discarded (nothing is left of it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "front/core/start_point.h"
#include "platform/face.h"

namespace zirv::host {

class Capture {
 public:
  virtual ~Capture() = default;

  // Opens the destination (output_file.h). False with one line in `error`, without the
  // program's name; nothing is left on disk then.
  virtual bool Open(std::string& error) = 0;
  // Joins the powered-on machine: the sinks (or the trace) the output is made from.
  virtual void Attach(platform::Machine& machine) = 0;
  // The machine powered off at `end` (kNever: when the last sound ended): completes the
  // output and gives it its name. False with one line in `error`.
  virtual bool Finish(platform::Ticks end, std::string& error) = 0;
  // Removes what was written; the destination stays as it was.
  virtual void Discard() = 0;
  // One line to say once the output is finished (what it had to leave out), without the
  // program's name; empty when there is nothing to say.
  virtual std::string Note() const { return ""; }
  // A run that failed still keeps this output: the sound up to the failure, or the report
  // that tells how the run ended. Every other output of a failed run is discarded.
  virtual bool KeptWhenRunFails() const { return false; }
  // With a start after power-on (--start), the output joins the machine at the start's first
  // picture, and this is called just before, with that moment; the report, which tells of
  // the whole run, joins at power-on all the same.
  virtual void BeginAt(platform::Ticks /*start*/) {}
  virtual bool TellsTheWholeRun() const { return false; }
};

// The outputs of one run, opened, attached and finished in the order they were added.
class Captures {
 public:
  // `program` begins each line that reports a failing output.
  explicit Captures(std::string program = "zirv") : program_(std::move(program)) {}

  void Add(std::unique_ptr<Capture> capture) { captures_.push_back(std::move(capture)); }
  // Where the outputs begin (before Open); power-on unless said.
  void StartAt(const StartPoint& start) { start_ = start; }
  bool empty() const { return captures_.empty(); }

  // Opens every output and attaches it to `machine`. False with the first failure's line
  // in `error` (the outputs opened before it are discarded when the list goes).
  bool Open(platform::Machine& machine, std::string& error);
  // Finishes every output at `end`, or discards those a failed run does not keep. Each
  // output that cannot be finished is one line on standard error, and so is the note of one
  // that was; false when one could not be finished.
  bool Finish(platform::Ticks end, bool runFailed);

 private:
  void AttachAtStart(platform::Machine& machine);

  std::string program_;
  std::vector<std::unique_ptr<Capture>> captures_;
  StartPoint start_;
  std::unique_ptr<StartGate> gate_;
};

}  // namespace zirv::host
