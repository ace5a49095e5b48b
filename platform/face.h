// The virtual PC as a front end meets it: the counterpart of pc.h for the other side. Every
// front end (the headless run, the window, the page, zirv-play's host) powers a PC on, runs a
// program on it and stops it through this header, and meets it here: keys as the keyboard
// sends them, the console's output, pictures with their index and moment, sound with its rate
// and card, the show's scene marks and the readings a report gives. No front end includes a
// device or firmware header; what they need of those is said here, once.
#pragma once

#include <array>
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

// ---- The text screen ---------------------------------------------------------------------

// What the monitor shows in a colour text mode: the first page of B800:0000 (a character and
// its attribute per cell, row after row), the cursor, and the 16 attribute colours as the
// colour registers hold them now (a fade of the registers fades the screen).
struct TextScreen {
  static constexpr int kMostColumns = 80;
  static constexpr int kMostRows = 50;
  int columns = 80;
  int rows = 25;
  std::array<uint8_t, 2 * kMostColumns * kMostRows> cells{};
  int cursorColumn = 0;
  int cursorRow = 0;
  std::array<uint8_t, 16 * 3> colours{};  // 6-bit red, green, blue of each attribute colour
  uint8_t character(int column, int row) const { return cells[size_t(row * columns + column) * 2]; }
  uint8_t attribute(int column, int row) const {
    return cells[size_t(row * columns + column) * 2 + 1];
  }
  friend bool operator==(const TextScreen&, const TextScreen&) = default;
};
// The text screen now; false while the display shows graphics.
bool ReadTextScreen(Machine& machine, TextScreen& screen);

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
// The number of the last scene whose mark was written at or before `time`; 0 before the first.
int SceneAt(Machine& machine, Ticks time);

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

// ---- What an inspector reads ----------------------------------------------------------------
// The state of the machine and its cards as a picture of them shows it, read without touching
// anything: no device renders, no register moves, nothing the program sees changes.

// The interrupt lines of both controllers (bit n: line n, the slave's lines 8-15 above the
// master's), the CPU's interrupt flag, and the routine each line's vector points at.
struct InterruptReading {
  uint16_t masked = 0;
  uint16_t inService = 0;
  uint16_t requested = 0;
  bool enabled = false;
  std::array<pc::FarPtr, 16> vectors{};
  std::array<std::array<char, 24>, 16> names{};  // "TimerService", "bios", or SSSS:OOOO
};
void ReadInterrupts(Machine& machine, InterruptReading& out);

// One voice of the wavetable card: the DRAM address it reads (and its loop), its frequency
// register and the rate in samples a second that gives, its 12-bit volume and the ramp that
// moves it, its pan 0..15, and the largest output it gave lately (see MeterWavetableVoices).
struct WavetableVoiceReading {
  uint32_t address = 0;
  uint32_t loopStart = 0;
  uint32_t end = 0;
  uint16_t frequency = 0;
  uint32_t samplesPerSecond = 0;
  uint16_t volume = 0;
  bool playing = false;
  bool looped = false;
  bool bidirectional = false;
  bool backwards = false;
  bool sixteenBit = false;
  bool ramping = false;
  bool rampDown = false;
  uint8_t rampRate = 0;
  uint8_t rampStart = 0;
  uint8_t rampEnd = 0;
  uint8_t pan = 0;
  uint16_t peak = 0;  // of 32,767
};
struct WavetableReading {
  uint16_t port = 0;
  int irqLine = -1;
  bool running = false;
  int activeVoices = 0;
  uint32_t outputRate = 0;
  std::array<WavetableVoiceReading, 32> voices{};
};
// False when the machine has no wavetable card.
bool ReadWavetable(Machine& machine, WavetableReading& out);
// Whether the wavetable card measures each voice's output while it renders with sound (a pass
// over the voice's frames; its output stays the same).
void MeterWavetableVoices(Machine& machine, bool on);

// The Sound Blaster: its settings, the DSP's version, rate and speaker, the block it plays
// (how long, how far, its kind) and the DMA channel that feeds it: the linear addresses of the
// block's first byte and of the next one it takes, and its count register (the transfers left
// less one, running on through FFFFh when nobody reloads it).
struct BlasterReading {
  uint16_t port = 0;
  int irq = -1;
  int dma = -1;
  int highDma = -1;
  uint16_t dspVersion = 0;
  uint32_t rate = 0;
  bool speaker = false;
  bool active = false;
  bool sixteenBit = false;
  bool autoInit = false;
  bool highSpeed = false;
  bool paused = false;
  bool stalled = false;
  uint32_t blockLength = 0;
  uint32_t blockDone = 0;
  int dmaChannel = -1;
  uint32_t dmaStart = 0;
  uint32_t dmaNext = 0;
  uint16_t dmaCount = 0;
  bool dmaMasked = true;
};
// False when the machine has no Sound Blaster.
bool ReadBlaster(Machine& machine, BlasterReading& out);

// The expanded-memory driver: its pages, and what each of the frame's four physical pages
// shows (handle -1: the PC's own memory).
struct ExpandedMemoryReading {
  uint16_t frameSegment = 0;
  uint16_t totalPages = 0;
  uint16_t freePages = 0;
  std::array<int32_t, 4> handle{-1, -1, -1, -1};
  std::array<uint16_t, 4> logical{};
};
// False when the machine has no expanded memory.
bool ReadExpandedMemory(Machine& machine, ExpandedMemoryReading& out);

// ---- The cards' sound --------------------------------------------------------------------

// The highest output rate of the wavetable card (its fewest active voices), in frames a second.
uint32_t WavetableHighestRate();

}  // namespace zirv::platform
