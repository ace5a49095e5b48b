// The operations through which the program runs the player: find and prepare the card, hook
// it, start and stop the replay, and take everything down again.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace zirv::player {

// The first bytes of the card's sample memory are never given to a sample.
constexpr uint32_t kSampleStoreStart = 16;

struct PlayerControlState {
  int16_t lastVoice = 0;  // channels 0..lastVoice are played; -1 none
  uint8_t cardVector = 0;
  pc::FarPtr savedCardVector{};
  pc::ExitProcedure previousExitProc = nullptr;
  uint32_t sampleStorePos = kSampleStoreStart;  // cursor of the card's sample memory
  uint8_t hooked = 0;  // InitPlayer ran and no take-down has happened since
};

extern PlayerControlState playerControl;

void PlayerDefaults();
int16_t DetectSoundCard(uint16_t request);
void InitSoundCard(int16_t kind);
void InitPlayer();
void StartPlayer();
void StopPlayer();
void ShutdownSoundCard();
void SetPitRate(uint16_t divisor);
// Moves the playing song to the start of order position `position` (taken at the next tick),
// as a jump effect would; a position past the song's end is its last.
void MoveToPosition(uint8_t position);

}  // namespace zirv::player
