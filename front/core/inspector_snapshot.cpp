/*
 * Copies the state of the player, sound and machine into one record per picture and keeps the
 * latest records in a ring. A caller fills the slot from InspectorHistory::Next, then calls Keep
 * to make it findable through At and Newest.
 */
#include "front/core/inspector_snapshot.h"

#include <cstring>

#include "player/card_driver.h"

namespace zirv::host {

void TakeInspectorSnapshot(platform::Machine& machine, const InspectorSource& source,
                           const platform::Picture& picture, InspectorSnapshot& out,
                           const SoundScope* scope) {
  out.time = picture.time;
  out.picture = picture.index;
  // The slot may hold an older picture's data, and without a source the old player record stays,
  // so readers must test hasPlayer first.
  out.hasPlayer = source.player != nullptr;
  if (source.player) source.player(out.player);
  if (source.sound) {
    source.sound(out.sound);
  } else {
    // The sound view has no flag of its own, so it is reset instead.
    out.sound = sound::SoundView{};
  }
  platform::ReadInterrupts(machine, out.interrupts);
  out.timer = platform::ReadTimer(machine);
  out.hasWavetable = platform::ReadWavetable(machine, out.wavetable);
  out.hasBlaster = platform::ReadBlaster(machine, out.blaster);
  out.hasExpandedMemory = platform::ReadExpandedMemory(machine, out.expandedMemory);
  out.scene = platform::SceneAt(machine, picture.time);
  const char* words = source.sceneWords ? source.sceneWords(out.scene) : nullptr;
  // Just the pointer is kept, so the words must outlive the snapshot.
  out.sceneWords = words ? words : "";
  out.hasScope = scope && scope->Trace(picture.time, out.scope.data(), out.scope.size());
  // A player that stays in text mode hands pictures without pixels or colours.
  if (picture.dac) {
    std::memcpy(out.dac.data(), picture.dac, out.dac.size());
  } else {
    out.dac.fill(0);
  }
}

bool WavetablePlays(const InspectorSnapshot& s) {
  return s.sound.family == player::FamilyGus && s.hasWavetable;
}

ChannelLevel LevelOfChannel(const InspectorSnapshot& s, int channel) {
  if (channel < 0) return {};
  const size_t c = size_t(channel);
  if (WavetablePlays(s)) {
    if (c >= s.wavetable.voices.size()) return {};
    return {s.wavetable.voices[c].peak, 32767u};
  }
  if (c >= s.sound.channelPeak.size()) return {};
  return {s.sound.channelPeak[c], s.sound.peakFullScale};
}

// Once the count reaches 40, each new snapshot overwrites the oldest.
void InspectorHistory::Keep() {
  next_ = (next_ + 1) % slots_.size();
  if (count_ < slots_.size()) ++count_;
}

const InspectorSnapshot* InspectorHistory::At(platform::Ticks time) const {
  // From the newest back: the first at or before the moment.
  for (size_t i = 1; i <= count_; ++i) {
    // Adding the size first keeps the unsigned index from wrapping: with next_ at 2, i = 3 gives
    // slot 39.
    const InspectorSnapshot& s = slots_[(next_ + slots_.size() - i) % slots_.size()];
    if (s.time <= time) return &s;
  }
  return nullptr;
}

const InspectorSnapshot* InspectorHistory::Newest() const {
  return count_ == 0 ? nullptr : &slots_[(next_ + slots_.size() - 1) % slots_.size()];
}

}  // namespace zirv::host
