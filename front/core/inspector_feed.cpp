#include "front/core/inspector_feed.h"

namespace zirv::host {

void InspectorFeed::Attach(platform::Machine& machine) {
  history_.Clear();
  machine_ = &machine;
  listening_ = false;
  scope_.Clear();
  Listen(shown_);
  // The voices are measured only while someone looks at the meters.
  platform::MeterWavetableVoices(machine, shown_);
}

void InspectorFeed::Detach() {
  Listen(false);
  machine_ = nullptr;
}

void InspectorFeed::Took(platform::Machine& machine, const platform::Picture& picture) {
  TakeInspectorSnapshot(machine, source_, picture, history_.Next(), &scope_);
  history_.Keep();
}

void InspectorFeed::SetShown(bool on) {
  if (on == shown_) return;
  shown_ = on;
  if (machine_) platform::MeterWavetableVoices(*machine_, on);
  Listen(on);
}

void InspectorFeed::Listen(bool on) {
  if (!machine_ || on == listening_) return;
  if (on) {
    machine_->AddAudioSink(&scope_);
  } else {
    machine_->RemoveAudioSink(&scope_);
    // What it heard grows stale: the hidden panel's snapshots take no trace.
    scope_.Clear();
  }
  listening_ = on;
}

}  // namespace zirv::host
