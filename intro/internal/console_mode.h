// The text mode the program was started in, recorded by the console initialisation and
// put back at the very end, so the user gets their screen back as they left it.
#pragma once

#include <cstdint>

namespace zirv::intro {

struct ConsoleMode {
  uint8_t startMode = 3;   // BIOS video mode number
  uint8_t startRows = 25;  // text lines on the screen
};
extern ConsoleMode consoleMode;

// Records the current mode through the BIOS video service. Started in a graphics mode, the
// program switches to the 80x25 colour text mode first, and that is the mode kept.
void InitConsole();
// Sets the recorded mode again with its number of lines; setting a mode clears the screen.
void RestoreTextMode();

}  // namespace zirv::intro
