// The virtual PC as a front end meets it: the counterpart of pc.h for the other side. Every
// front end (the headless run, the window, the page, zirv-play's host) powers a PC on, runs a
// program on it and stops it through this header, and meets it here: keys as the keyboard
// sends them, the console's output, pictures with their index and moment, sound with its rate
// and card, the show's scene marks and the readings a report gives. No front end includes a
// device or firmware header; what they need of those is said here, once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/board/cards.h"
#include "platform/board/power_on.h"
#include "platform/machine/device.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/sinks.h"
#include "platform/pc.h"

namespace zirv::platform {

// The host's processor, as the vector forms see it (ZIRV_VECTORS lowers it).
using pc::HostVectorLevel;
using pc::VectorLevel;

// ---- Keys --------------------------------------------------------------------------------

// A key of the PC's keyboard as it sends it: a set-1 make code (the break code is the make
// code | 80h), E0-prefixed for the keys that the 101-key keyboard added.
struct Key {
  uint8_t code = 0;  // 0: the PC keyboard has no such key
  bool extended = false;
  bool known() const { return code != 0; }
  friend bool operator==(Key, Key) = default;
};

// The keys with names, as --press and the viewer's key log write them: esc, enter, space and
// a..z. An unknown name gives a key that is not known().
Key KeyNamed(std::string_view name);
// The key of a letter a..z (either case); not known() for anything else.
Key LetterKey(char letter);
// The name of a named key, or empty.
std::string KeyName(Key key);

// The cursor keys of the 101-key keyboard.
inline constexpr Key kUpKey{0x48, true};
inline constexpr Key kLeftKey{0x4B, true};
inline constexpr Key kRightKey{0x4D, true};
inline constexpr Key kDownKey{0x50, true};

// What happens to a key: pressed and released (as a person taps it), held down, let go.
enum class KeyMove { Press, Down, Up };

// Hands the key's codes to the keyboard controller now; they reach the program one after the
// other, as a keyboard sends them. Nothing happens on a PC without a keyboard.
void SendKey(Machine& machine, Key key, KeyMove move);
// Nothing waits to be sent and the program took the last code.
bool KeyboardIdle(Machine& machine);

// ---- The console -------------------------------------------------------------------------

// Where the program's console output goes instead of the host's standard output.
void SetConsoleSink(Machine& machine, std::function<void(std::string_view)> sink);
// Called whenever the program waits for a key and none is buffered, so a host can bring one.
void SetKeyWaitHook(Machine& machine, std::function<void()> hook);
// Whether the display shows the 320x200 graphics mode (pictures reach the frame sinks only
// then) rather than the text screen.
bool ShowsGraphics(Machine& machine);

// ---- Pictures ----------------------------------------------------------------------------

// The moment of the start of retrace number `index` since power-on; pictures are sampled then.
Ticks PictureTime(uint64_t index);
// The number of the last retrace that began at or before `time` (0 before the first).
uint64_t PictureIndexAt(Ticks time);
// The length of `pictures` consecutive pictures in sound frames at `rate`, rounded to the
// nearest, from the display's exact refresh (25,175,000 dots a second, 359,200 a picture).
int64_t PicturesInSoundFrames(uint64_t pictures, uint32_t rate);

// ---- Scene marks -------------------------------------------------------------------------

// The show marks the start of every scene with three bytes on the debug port: the scene's
// number, the song position and the row.
struct SceneMark {
  int scene = 0;
  Ticks at = 0;
  int orderPos = 0;
  int patternRow = 0;
};
std::vector<SceneMark> SceneMarks(Machine& machine);
// Every byte written to the debug port so far, with its moment.
std::vector<std::pair<Ticks, uint8_t>> DebugBytes(Machine& machine);
// Whether scene `scene`'s mark was written at or before `time`.
bool SceneBegunBy(Machine& machine, int scene, Ticks time);

// ---- Readings ----------------------------------------------------------------------------

// Channel 0 of the interval timer as the program left it.
struct TimerReading {
  uint32_t divisor = 65536;
  uint32_t mode = 3;
};
TimerReading ReadTimer(Machine& machine);
// The files in drive C's folder; `cut` says whether the list had to stop short.
std::vector<std::string> DriveCFiles(Machine& machine, bool* cut);

// Removes the files that the program made new in drive C during this run and left there, for a
// run stopped from outside (a time limit, a failed capture) before the program could.
void RemoveFilesLeftInDriveC(Machine& machine);

// What the firmware last refused the program, in words, or empty.
const std::string& LastFailure(Machine& machine);

// ---- The cards' sound --------------------------------------------------------------------

// The highest output rate of the wavetable card (its fewest active voices), in frames a second.
uint32_t WavetableHighestRate();

}  // namespace zirv::platform
