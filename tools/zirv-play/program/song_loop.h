// The playing loop, a program of the virtual PC: once the module is loaded it starts the
// player and lets the card play it until the song comes back to a position it has played
// as often as asked (or, with a time limit, until that stops the machine), or until a key
// ends it. Keys are read from the BIOS keyboard buffer as a DOS player reads them: Escape
// or q quits, n and p ask for the next or previous file, the cursor keys left and right
// move to the previous or next order position.
#pragma once

#include <string>

namespace zirv::play::program {

#include <cstdint>

struct LoopRequest {
  bool stopAtLoop = true;  // no time limit: the song's return ends it
  uint32_t loops = 1;      // times the song is played before its return ends it; 0 = for ever
};

enum class LoopEnd : uint8_t {
  Song,      // the song's end (its return, speed 0), or the time limit
  Quit,      // Escape or q (a stop signal arrives as Escape)
  Next,      // n
  Previous,  // p
};

struct LoopOutcome {
  std::string problem;  // a failure
  std::string note;     // an early end that is no failure
  LoopEnd end = LoopEnd::Song;
};

extern LoopRequest loopRequest;
extern LoopOutcome loopOutcome;

// Runs once the module is loaded (ProgramRun::whileLoaded).
void PlayWhileLoaded();

// Runs once the module is loaded with no card: ticks the song through as the loop would play
// it (as often as loopRequest asks; one pass when for ever) and leaves its length in seconds
// in songSeconds, for the status line's total.
void MeasureWhileLoaded();
extern double songSeconds;

}  // namespace zirv::play::program
