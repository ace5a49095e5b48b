// What the wasm build says to the page and asks of it: the hooks of the module object (see
// page/zirv_page.js). Every hook is optional, so the same build runs in node (no canvas, no
// speakers), in the page and in the page's worker that finds the scene marks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirv::web {

// The program's console output, as bytes.
void SayConsole(const char* text, int size);
// A picture: 320x200 colour numbers, the DAC's 768 bytes, its number since power-on, its
// virtual moment, the wall moment it is due at, whether the display is in graphics mode, and
// how often the clock started afresh.
void ShowPicture(const uint8_t* pixels, const uint8_t* dac, double index, double seconds,
                 double wallAt, bool graphics, double restarts);
// A block of the card's sound, due at `wallAt`.
void PlaySound(const int16_t* samples, int frames, int rate, int channels, double wallAt);
// The sound stops here (a pause or a seek): the page fades what it holds out.
void BreakSound();
// A key the person typed, as --press names it, or a viewer command ("#pause", "#at:63.5"...);
// empty when none waits.
std::string TakeKey();
// The card the person chose on the start screen, as the key that answers the program's
// question ("g" or "s"), handed over once; empty when there is none (any more).
std::string TakeCardAnswer();
// The program waits for a key that nothing brings: the page offers the cards again.
void AskForKey();
// The viewer's key log, whole: the --press options that replay what the page showed last.
void SayKeyLog(const std::string& presses);
// The program starts again from power-on; shown from its start (Home) or run unseen to a
// later moment.
void SayRestarting(bool shownFromPowerOn);
// A seek landed on the picture of virtual second `seconds`.
void SayLanded(double seconds);
void SayPaused(bool paused, double seconds);
// The program ended (or could not start); `again`: the page may still seek and play again.
void SayEnded(int code, const std::string& reason, bool again);

// Where the scenes begin, from a fast run of the whole show, and where it ends (0: it did not
// end, or ran into its bound); `stall` says why the show could not go on, when it could not.
struct SceneList {
  std::vector<double> seconds;
  std::vector<int> scenes;
  double end = 0;
  std::string stall;
};
void PostScenes(const SceneList& list);
// Whether this run is only the fast run for the scene marks (the page's worker asks it).
bool ScenesOnly();

// Gives the browser its thread for `ms` milliseconds: the wasm stack is saved (Asyncify) and
// taken up again when the timer fires.
void Sleep(double ms);

}  // namespace zirv::web
