// What a front end keeps for its inspector while a machine runs: the snapshot of every picture
// it takes, found again by moment, and, only while the panel is shown, the wavetable card's
// voice meters and the oscilloscope's ear on the machine's sound. The window and the page
// differ only in how they lay the panel out and put its pixels on the screen.
#pragma once

#include <cstddef>

#include "front/core/inspector_snapshot.h"
#include "front/core/sound_scope.h"
#include "platform/face.h"

namespace zirv::host {

class InspectorFeed {
 public:
  explicit InspectorFeed(bool shown = false) : shown_(shown) {}

  // Where the program's records are read (the executable knows them).
  void SetSource(const InspectorSource& source) { source_ = source; }
  // A machine (the first, or a re-run's) joins: the snapshots of the last are of no use, and
  // it has none of the last one's sinks.
  void Attach(platform::Machine& machine);
  // The machine goes; nothing is asked of it any more.
  void Detach();
  // A picture to be shown: its snapshot is taken now, at its moment, whether the panel is
  // shown or not, so that a panel opened during a pause shows the picture on the screen and
  // not the moment the machine stands at.
  void Took(platform::Machine& machine, const platform::Picture& picture);
  // The panel shown or hidden: the meters and the oscilloscope follow.
  void SetShown(bool on);

  bool shown() const { return shown_; }
  // The snapshot of the picture of `time`, or null.
  const InspectorSnapshot* At(platform::Ticks time) const { return history_.At(time); }
  size_t snapshots() const { return history_.size(); }

 private:
  void Listen(bool on);

  bool shown_;
  InspectorSource source_;
  InspectorHistory history_;
  SoundScope scope_;
  platform::Machine* machine_ = nullptr;
  bool listening_ = false;
};

}  // namespace zirv::host
