#include "front/core/sound_timeline.h"

#include <algorithm>
#include <cstdlib>

namespace zirv::host {

namespace {

std::string Blocks(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " block" : " blocks");
}

}  // namespace

bool SoundTimeline::Takes(const platform::Sound& sound) {
  if (sound.frames == 0 || !sound.samples || sound.rate == 0 || sound.channels <= 0) return false;
  if (!started_) {
    started_ = true;
    card_ = sound.card;
    rate_ = sound.rate;
    channels_ = sound.channels;
    if (originAtFirstBlock_) origin_ = sound.time;
    anchorTime_ = origin_;
    anchorFrame_ = 0;
    return true;
  }
  if (sound.card != card_) {
    ++otherCardBlocks_;
    return false;
  }
  if (sound.rate != rate_ || sound.channels != channels_) {
    // The stream has one format: a file's header said it before this block came.
    ++otherFormatBlocks_;
    return false;
  }
  return true;
}

SoundTimeline::Placement SoundTimeline::Place(const platform::Sound& sound) {
  Placement placement;
  if (!Takes(sound)) return placement;
  placement.kept = true;
  int64_t position = FrameAt(sound.time);
  // The card starts its blocks on whole ticks, its samples need not fall on them: a block
  // that begins within a frame of the end of the previous one follows it without a gap.
  if (expected_ >= 0 && std::llabs(position - expected_) <= 1) position = expected_;
  anchorTime_ = sound.time;
  anchorFrame_ = position;
  expected_ = position + int64_t(sound.frames);
  const auto end = int64_t(placed_);
  if (position > end) {
    placement.silence = uint64_t(position - end);
  } else if (position < end) {
    // Time already placed (or before the origin): what is there stays.
    placement.skip = size_t(std::min<int64_t>(int64_t(sound.frames), end - position));
  }
  placement.frames = sound.frames - placement.skip;
  placed_ += placement.silence + placement.frames;
  return placement;
}

int64_t SoundTimeline::FramesAfter(platform::Ticks from, platform::Ticks to) const {
  // Rounded to the nearest frame, halves away from `from`.
  const __int128 scaled = (__int128(to) - __int128(from)) * rate_;
  const __int128 half = platform::kPitHz / 2;
  const __int128 frames =
      scaled >= 0 ? (scaled + half) / platform::kPitHz : -((-scaled + half) / platform::kPitHz);
  return int64_t(frames);
}

int64_t SoundTimeline::FrameAt(platform::Ticks time) const {
  if (!started_) return FramesAfter(origin_, time);
  return anchorFrame_ + FramesAfter(anchorTime_, time);
}

uint64_t SoundTimeline::PadTo(platform::Ticks end) {
  const int64_t target = FrameAt(end);
  if (target <= int64_t(placed_)) return 0;
  const uint64_t silence = uint64_t(target) - placed_;
  placed_ += silence;
  return silence;
}

std::string SoundTimeline::LeftOutNote(std::string_view output) const {
  const std::string where(output);
  const std::string otherCard = "the sound of a second card";
  const std::string otherFormat = "the first card's sound at another rate or channel count";
  if (otherCardBlocks_ && otherFormatBlocks_) {
    return otherCard + " (" + Blocks(otherCardBlocks_) + ") and " + otherFormat + " (" +
           Blocks(otherFormatBlocks_) + ") were left out of " + where;
  }
  if (otherCardBlocks_) {
    return otherCard + " was left out of " + where + " (" + Blocks(otherCardBlocks_) + ")";
  }
  if (otherFormatBlocks_) {
    return otherFormat + " was left out of " + where + " (" + Blocks(otherFormatBlocks_) + ")";
  }
  return "";
}

}  // namespace zirv::host
