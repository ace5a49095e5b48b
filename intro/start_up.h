// The start-up: the sound card chosen from the command line, the environment or the user,
// prepared through the player; every table, buffer and object of the show built; the module
// written and loaded; the timer and keyboard services installed; the graphics mode set with
// the music already playing.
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

// Returns with the show ready, or ends the program with one of its abort lines.
void StartUp();

// The steps of the start-up that stand on their own.
SoundDevice ChooseSoundDevice();
SoundDevice AskSoundDevice();
void PrintCardLine();
void BuildBasePalette();
void BuildPointObject();

}  // namespace zirv::intro
