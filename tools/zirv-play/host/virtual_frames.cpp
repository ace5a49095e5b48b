#include "tools/zirv-play/host/virtual_frames.h"

namespace zirv::play {

namespace {
// The VGA's frame: 1/70.086 s of the timer's 1,193,182 Hz.
constexpr platform::Ticks kFrameTicks = 17025;
}  // namespace

void VirtualFrames::CatchUp(platform::Ticks until) {
  if (until < next_) return;
  next_ = until + kFrameTicks;
  const platform::Picture picture{count_++, until, nullptr, nullptr};
  for (platform::FrameSink* sink : sinks_) sink->Frame(picture);
}

}  // namespace zirv::play
