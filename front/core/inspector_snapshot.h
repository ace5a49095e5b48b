// What the inspector shows for one picture: the player's record of its last tick, the sound
// drivers' view, and the face's readings of the machine and its cards, all as they stood at
// the picture's moment. Front ends take one at every picture they will show and keep the last
// ones, so that what they show beside a picture is of that picture's moment, however late the
// picture is shown (the sound's delay, a pause, a seek).
//
// Taking a snapshot only reads: the player's and the drivers' records are copied, the face's
// readings move nothing, so the show's pictures, sound and trace stay the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "front/core/sound_scope.h"
#include "platform/face.h"
#include "player/player_snapshot.h"
#include "sound/sound_view.h"

namespace zirv::host {

// Where the program's records are read: the executable, which knows its player and drivers,
// hands these over. With none given, the snapshots hold the machine alone.
struct InspectorSource {
  void (*player)(player::PlayerSnapshot&) = nullptr;
  void (*sound)(sound::SoundView&) = nullptr;
  // What scene n draws, in a few words (null or empty: unknown).
  const char* (*sceneWords)(int scene) = nullptr;
};

struct InspectorSnapshot {
  platform::Ticks time = 0;  // the picture's moment
  uint64_t picture = 0;      // its retrace's number
  bool hasPlayer = false;
  player::PlayerSnapshot player;
  sound::SoundView sound;
  platform::InterruptReading interrupts;
  platform::TimerReading timer;
  bool hasWavetable = false;
  platform::WavetableReading wavetable;
  bool hasBlaster = false;
  platform::BlasterReading blaster;
  bool hasExpandedMemory = false;
  platform::ExpandedMemoryReading expandedMemory;
  int scene = 0;                // the last scene begun by then; 0 before the first
  const char* sceneWords = "";  // what it draws
  // The oscilloscope: the output over the last moments before the picture's.
  static constexpr size_t kScopeColumns = 432;
  bool hasScope = false;
  std::array<ScopeColumn, kScopeColumns> scope{};
  std::array<uint8_t, 768> dac{};
};

// Whether the wavetable card plays the music: its voices are then the channels' meters
// (channel c plays on voice c); otherwise the mixer measures its channels.
bool WavetablePlays(const InspectorSnapshot& s);
// How loud channel `channel` came out of the mix, against the level of full scale.
struct ChannelLevel {
  uint32_t level = 0;
  uint32_t fullScale = 1;
};
ChannelLevel LevelOfChannel(const InspectorSnapshot& s, int channel);

// Fills `out` for `picture` of `machine`, now (the picture's moment), with the trace of
// `scope` when there is one.
void TakeInspectorSnapshot(platform::Machine& machine, const InspectorSource& source,
                           const platform::Picture& picture, InspectorSnapshot& out,
                           const SoundScope* scope = nullptr);

// The snapshots of the last pictures, found again by their moment. The slots are made once
// and reused, the oldest giving way.
class InspectorHistory {
 public:
  // A little more than half a second of pictures: more than the sound's delay ever is.
  static constexpr size_t kDepth = 40;

  InspectorHistory() : slots_(kDepth) {}
  // The slot for the next snapshot; it counts as taken once filled (call Keep).
  InspectorSnapshot& Next() { return slots_[next_]; }
  void Keep();
  // The newest snapshot of a moment at or before `time`, or null.
  const InspectorSnapshot* At(platform::Ticks time) const;
  // The newest of all, or null.
  const InspectorSnapshot* Newest() const;
  void Clear() { count_ = 0; }
  size_t size() const { return count_; }

 private:
  std::vector<InspectorSnapshot> slots_;
  size_t next_ = 0;
  size_t count_ = 0;
};

}  // namespace zirv::host
