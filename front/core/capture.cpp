#include "front/core/capture.h"

#include <cstdio>

namespace zirv::host {

bool Captures::Open(platform::Machine& machine, std::string& error) {
  const bool late = !start_.atPowerOn();
  for (const std::unique_ptr<Capture>& capture : captures_) {
    if (!capture->Open(error)) return false;
    if (!late || capture->TellsTheWholeRun()) capture->Attach(machine);
  }
  if (late && !captures_.empty()) {
    gate_ =
        std::make_unique<StartGate>(machine, start_, [this, &machine] { AttachAtStart(machine); });
    machine.AddFrameSink(gate_.get());
  }
  return true;
}

// At the start's first picture: the cards have caught up to this moment, so their sound from
// here on is what the outputs get, and the frame sinks added now still get this picture.
void Captures::AttachAtStart(platform::Machine& machine) {
  for (const std::unique_ptr<Capture>& capture : captures_) {
    if (capture->TellsTheWholeRun()) continue;
    capture->BeginAt(machine.now());
    capture->Attach(machine);
  }
}

bool Captures::Finish(platform::Ticks end, bool runFailed) {
  bool finished = true;
  // A start the run never reached: the outputs that begin there hold nothing they should.
  const bool neverBegan = gate_ && !gate_->open();
  for (const std::unique_ptr<Capture>& capture : captures_) {
    if ((runFailed && !capture->KeptWhenRunFails()) ||
        (neverBegan && !capture->TellsTheWholeRun())) {
      capture->Discard();
      continue;
    }
    std::string error;
    if (!capture->Finish(end, error)) {
      std::fprintf(stderr, "%s: %s\n", program_.c_str(), error.c_str());
      finished = false;
      continue;
    }
    const std::string note = capture->Note();
    if (!note.empty()) std::fprintf(stderr, "%s: %s\n", program_.c_str(), note.c_str());
  }
  return finished;
}

}  // namespace zirv::host
