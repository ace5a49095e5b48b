// The one time line of a run's sound, as every output lays it down: the WAV writer, the video,
// the live speakers and the page. It decides which blocks belong to the stream, and for an
// output that is laid out in time (a file) where each one goes.
//
// One rule for a second card: the first card that sounds owns the stream, and its first block
// fixes the stream's rate and channel count. Sound of any other card is left out and counted,
// and so is the first card's sound in another format; whoever finishes the output says so in
// one line at the end of the run (LeftOutNote). Mixing a second card in is not done anywhere: a
// WAV may be a stream into a pipe, which cannot be mixed into after the fact, the program only
// ever plays one card, and one rule for every output beats one for each.
//
// Positions are sound frames from the output's origin, rounded to the nearest frame. Each block
// is counted from the start of the card's previous block, not from the origin: the rate a block
// carries is in whole hertz (the Sound Blaster's 22,222.2 Hz says 22,222), and counted from the
// origin its blocks would drift off one another by a frame every few seconds, where counted
// from the last one they stay back to back and no sample is lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/face.h"

namespace zirv::host {

class SoundTimeline {
 public:
  // Where a block goes: `silence` frames (a gap since what is placed), then the block's frames
  // from `skip` on (those before it fall on what is placed already, or before the origin).
  struct Placement {
    bool kept = false;  // the block belongs to the stream; nothing else is set when not
    uint64_t silence = 0;
    size_t skip = 0;
    size_t frames = 0;  // the block's frames that follow the silence
  };

  // `rate` and `channels` are the stream's until a block fixes them: the format of an output
  // that no sound came to (0: none).
  explicit SoundTimeline(uint32_t rate = 0, int channels = 0) : rate_(rate), channels_(channels) {}

  // Frame 0 is the moment `origin` (power-on unless said), or the first block's own moment
  // (a clip that begins with its sound); set before the first block.
  void StartAt(platform::Ticks origin) { origin_ = origin; }
  void StartWithFirstBlock() { originAtFirstBlock_ = true; }

  // Whether the block belongs to the stream, by the rule above. A block without sound in it
  // (no frames, no samples, no rate) is neither the stream's nor counted.
  bool Takes(const platform::Sound& sound);
  // Takes, and where the block goes; what is kept counts as placed.
  Placement Place(const platform::Sound& sound);
  // The frame a moment falls on, counted from the start of the last block placed (from the
  // origin before any).
  int64_t FrameAt(platform::Ticks time) const;
  // The silence that takes the stream on to `end` (none when it reaches there already), now
  // counted as placed.
  uint64_t PadTo(platform::Ticks end);

  bool started() const { return started_; }
  uint32_t rate() const { return rate_; }
  int channels() const { return channels_; }
  // Frames placed from the origin on: the stream's length so far.
  uint64_t placed() const { return placed_; }
  // Blocks left out: of another card, and of the first card in another format.
  uint64_t otherCardBlocks() const { return otherCardBlocks_; }
  uint64_t otherFormatBlocks() const { return otherFormatBlocks_; }

  // The line that says what was left out of `output` (a file's name as shown, or "the
  // speakers"), without the program's name; empty when nothing was.
  std::string LeftOutNote(std::string_view output) const;

 private:
  int64_t FramesAfter(platform::Ticks from, platform::Ticks to) const;

  platform::Ticks origin_ = 0;
  bool originAtFirstBlock_ = false;
  bool started_ = false;
  uint8_t card_ = 0;
  uint32_t rate_ = 0;
  int channels_ = 0;
  uint64_t placed_ = 0;
  // The start of the last block placed, and where it went: later blocks are counted from it.
  platform::Ticks anchorTime_ = 0;
  int64_t anchorFrame_ = 0;
  // Where the card's next block goes when it follows the last one without a gap; -1 before
  // the first.
  int64_t expected_ = -1;
  uint64_t otherCardBlocks_ = 0;
  uint64_t otherFormatBlocks_ = 0;
};

}  // namespace zirv::host
