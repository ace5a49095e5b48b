// The player's part of the intro's start-up and take-down around one loaded module, as a
// program of the virtual PC: it finds the card, loads the module from drive C, does what it
// was asked to with it, and takes everything down again.
#pragma once

#include <cstdint>
#include <string>

namespace zirv::play::program {

// What the host asks of the run (set before power-on) and what it hands back (read after).
struct ProgramRun {
  std::string dosPath;              // the module on drive C
  void (*whileLoaded)() = nullptr;  // what to do once it loaded
  bool withDrivers = false;         // install the sound drivers (a card to play through)
  uint16_t loadError = 0;           // the loader's verdict
  bool loadEnded = false;           // the load came to its end (a time limit may come first)
};
extern ProgramRun programRun;

// The program's entry.
void PlayerProgram();

}  // namespace zirv::play::program
