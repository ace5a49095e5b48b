// The playing loop, a program of the virtual PC: once the module is loaded it starts the
// player at the tune asked for and lets the card play it until a row comes again as often as
// asked (song_walk.h; or, with a time limit, until that stops the machine), or until a key
// ends it. Keys are read from the BIOS keyboard buffer as a DOS player reads them: Escape
// or q quits, n and p ask for the next or previous file, the cursor keys left and right
// move to the previous or next order position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zirv-play/program/song_measure.h"

namespace zirv::play::program {

struct LoopRequest {
  bool stopAtLoop = true;     // no time limit: the song's return ends it
  uint32_t loops = 1;         // times the song is played before its return ends it; 0 = for ever
  uint8_t startPosition = 0;  // the order position the tune starts at
  unsigned tune = 0;          // measuring: the tune (from 0) whose length is wanted
  SongRows playedBefore;      // rows of the tunes before it, which end it too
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

// What measuring found: the module's tunes, and the length of the one asked for, played as
// often as asked (< 0: for ever), for the status line's total.
struct SongFacts {
  std::vector<Tune> tunes;
  double seconds = -1;
  SongRows playedBefore;  // of the tune asked for
};
extern SongFacts measured;

// Runs once the module is loaded with no card: finds the tunes and ticks the one loopRequest
// asks for through as the loop would play it.
void MeasureWhileLoaded();

}  // namespace zirv::play::program
