/*
 * Runs a group of captures in list order, opening and attaching them before the run and finishing
 * or discarding them after it.
 */
#include "platform/host/capture.h"

#include <cstdio>

namespace zirv::host {

bool Captures::Open(platform::Machine& machine, std::string& error) {
  for (const std::unique_ptr<Capture>& capture : captures_) {
    if (!capture->Open(error)) return false;
    capture->Attach(machine);
  }
  return true;
}

bool Captures::Finish(platform::Ticks end, bool runFailed) {
  bool finished = true;
  for (const std::unique_ptr<Capture>& capture : captures_) {
    if (runFailed && !capture->KeptWhenRunFails()) {
      capture->Discard();
      continue;
    }
    std::string error;
    // A failure is printed and remembered, but the remaining captures still get finished.
    if (!capture->Finish(end, error)) {
      std::fprintf(stderr, "%s: %s\n", program_.c_str(), error.c_str());
      finished = false;
    }
  }
  return finished;
}

}  // namespace zirv::host
