// The steps of the start-up that choose and announce the sound card.
#pragma once

#include <cstdint>

namespace zirv::intro {

// The intro's own choice before detection. The player's request codes are numbered the
// other way round (1 asks for a Gravis UltraSound, 2 for a Sound Blaster).
enum class SoundDevice : uint8_t {
  None = 0,
  SoundBlaster = 1,
  Gus = 2,
};

constexpr uint16_t kRequestGus = 1;
constexpr uint16_t kRequestSoundBlaster = 2;

SoundDevice ChooseSoundDevice();
SoundDevice AskSoundDevice();
void PrintCardLine();

}  // namespace zirv::intro
