// The playing loop, a program of the virtual PC: once the module is loaded it starts the
// player and lets the card play it until the song comes back to a position it has played
// (or, with a time limit, until that stops the machine), or until Escape is pressed.
#pragma once

#include <string>

namespace zirv::play::program {

struct LoopRequest {
  bool stopAtLoop = true;  // no time limit: the song's return ends it
};

struct LoopOutcome {
  std::string problem;  // a failure
  std::string note;     // an early end that is no failure
};

extern LoopRequest loopRequest;
extern LoopOutcome loopOutcome;

// Runs once the module is loaded (ProgramRun::whileLoaded).
void PlayWhileLoaded();

}  // namespace zirv::play::program
