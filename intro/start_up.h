// The start-up: the sound card chosen from the command line, the environment or the user,
// prepared through the player; every table, buffer and object of the show built; the module
// written and loaded; the timer and keyboard services installed; the graphics mode set with
// the music already playing.
#pragma once

namespace zirv::intro {

// Returns with the show ready, or ends the program with one of its abort lines.
void StartUp();

// The steps of the start-up that build a part of the show on their own.
void BuildBasePalette();
void BuildPointObject();

}  // namespace zirv::intro
