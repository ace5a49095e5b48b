/*
 * Builds the help text by joining the generated option help and the platform's list of card kinds
 * with two fixed blocks, one for the window's keys and one for the environment and the exit
 * status. The fixed blocks are plain text that nothing checks against the code they describe, so a
 * change to a key, a variable or an exit code has to be made here by hand as well.
 */
#include "front/native/usage_text.h"

#include "front/core/options.h"
#include "platform/face.h"

namespace zirv::host {

namespace {

// The window's keys (front/native/sdl_host.cpp): the viewer's own never reach the program.
constexpr const char* kWindowKeys =
    "Keys in the window:\n"
    "  Escape                      end the show (so do closing the window, Ctrl+C, SIGTERM)\n"
    "  Space                       pause and resume (virtual time and the sound stop)\n"
    "  Left, Right                 5 s back, 5 s on\n"
    "  Page Up                     the start of this scene (in its first 2 s: the one before)\n"
    "  Page Down                   the start of the next scene\n"
    "  Home                        the show from power-on again\n"
    "  Alt+Enter, F11              full screen on and off\n"
    "  F12                         a screenshot (320x200 and a 4:3 upscale) into this folder\n"
    "  Tab                         the inspector panel beside the picture, shown and hidden\n"
    "  G, S                        the program's card question: the wavetable card or the\n"
    "                              Sound Blaster (the question shows in the window)\n"
    "  Enter, A-Z                  the program's own keys\n"
    "A session that sought, or that answered the card question, ends with the line\n"
    "\"zirv: the keys of this session: --press ...\": those options replay what it showed.\n";

// The exit status travels in this block too, as the last part of the help. Its 128+N means, for
// example, 143 after SIGTERM, which is signal 15.
constexpr const char* kEnvironment =
    "Environment:\n"
    "  BLASTER, ULTRASND           the program's card settings, passed through in place of\n"
    "                              those of the virtual PC's cards\n"
    "  XDG_RUNTIME_DIR, XDG_CACHE_HOME, HOME\n"
    "                              where drive C's private folders are made\n"
    "  PATH                        where ffmpeg is looked for (--video)\n"
    "  DISPLAY, WAYLAND_DISPLAY    the display of the window; without one zirv renders\n"
    "                              headless into the current folder\n"
    "  SDL_VIDEODRIVER, SDL_AUDIODRIVER\n"
    "                              SDL's drivers for the window and the sound\n"
    "  ZIRV_VECTORS                portable, sse2, avx2 or avx512: the highest vector form used\n"
    "\n"
    "Exit status: the program's own exit code (0 after the show, and when --seconds ran out);\n"
    "1 when an output could not be written or the window could not open; 2 for a bad command\n"
    "line, or console input that ended while the program waited for a key; 3 when the program\n"
    "waits for something that can never come; 128+N after signal N.\n"
    "The manual page zirv(1) has more.\n";

}  // namespace

// The sum runs from the left and starts with a string, which is what lets the two character
// pointers be appended. Each fixed block ends with its own line break, so the single one added
// between them makes a blank line, and the whole text ends with a finished line.
std::string UsageText() {
  return HelpText("zirv") + "\ncard kinds: " + platform::CardKindList() + "\n\n" + kWindowKeys +
         "\n" + kEnvironment;
}

}  // namespace zirv::host
