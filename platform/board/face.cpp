// What the face promises, answered from the devices and firmware of the board.
#include "platform/face.h"

#include "platform/devices/debug_port.h"
#include "platform/devices/gf1.h"
#include "platform/devices/interval_timer.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/vga.h"
#include "platform/firmware/dos.h"

namespace zirv::platform {

// ---- Keys --------------------------------------------------------------------------------

namespace {

// Set-1 make codes of the letters, in alphabetical order: the one table of them.
constexpr uint8_t kLetterCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct NamedKey {
  const char* name;
  uint8_t code;
};
constexpr NamedKey kNamedKeys[] = {{"esc", 0x01}, {"enter", 0x1C}, {"space", 0x39}};

constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kRelease = 0x80;

}  // namespace

Key LetterKey(char letter) {
  if (letter >= 'A' && letter <= 'Z') letter = char(letter - 'A' + 'a');
  if (letter < 'a' || letter > 'z') return {};
  return {kLetterCodes[letter - 'a'], false};
}

Key KeyNamed(std::string_view name) {
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return LetterKey(name[0]);
  for (const NamedKey& k : kNamedKeys) {
    if (name == k.name) return {k.code, false};
  }
  return {};
}

std::string KeyName(Key key) {
  if (key.extended || !key.known()) return {};
  for (const NamedKey& k : kNamedKeys) {
    if (key.code == k.code) return k.name;
  }
  for (int i = 0; i < 26; ++i) {
    if (kLetterCodes[i] == key.code) return std::string(1, char('a' + i));
  }
  return {};
}

void SendKey(Machine& machine, Key key, KeyMove move) {
  KeyboardController* keyboard = machine.services().keyboard;
  if (!keyboard || !key.known()) return;
  auto send = [&](uint8_t code) {
    if (key.extended) keyboard->QueueScanCode(kExtendedPrefix);
    keyboard->QueueScanCode(code);
  };
  if (move != KeyMove::Up) send(key.code);
  if (move != KeyMove::Down) send(uint8_t(key.code | kRelease));
}

bool KeyboardIdle(Machine& machine) {
  KeyboardController* keyboard = machine.services().keyboard;
  return keyboard && keyboard->idle();
}

// ---- The console -------------------------------------------------------------------------

void SetConsoleSink(Machine& machine, std::function<void(std::string_view)> sink) {
  if (Dos* dos = machine.services().dos) dos->SetConsoleSink(std::move(sink));
}

void SetKeyWaitHook(Machine& machine, std::function<void()> hook) {
  if (Dos* dos = machine.services().dos) dos->SetKeyWaitHook(std::move(hook));
}

bool ShowsGraphics(Machine& machine) {
  Vga* vga = machine.services().vga;
  return vga && vga->mode() == 0x13;
}

// ---- Pictures ----------------------------------------------------------------------------

Ticks PictureTime(uint64_t index) { return Vga::RetraceStart(index); }

uint64_t PictureIndexAt(Ticks time) {
  if (time < Vga::RetraceStart(0)) return 0;
  // An estimate from the frame length, then exact against the retrace moments.
  unsigned __int128 dots = (unsigned __int128)(time - Vga::RetraceStart(0)) * Vga::kDotHz;
  uint64_t k =
      uint64_t(dots / ((unsigned __int128)kPitHz * Vga::kDotsPerLine * Vga::kLinesPerFrame));
  while (k > 0 && Vga::RetraceStart(k) > time) --k;
  while (Vga::RetraceStart(k + 1) <= time) ++k;
  return k;
}

int64_t PicturesInSoundFrames(uint64_t pictures, uint32_t rate) {
  unsigned __int128 dots = (unsigned __int128)pictures * Vga::kDotsPerLine * Vga::kLinesPerFrame;
  return int64_t((dots * rate + Vga::kDotHz / 2) / Vga::kDotHz);
}

// ---- Scene marks -------------------------------------------------------------------------

std::vector<std::pair<Ticks, uint8_t>> DebugBytes(Machine& machine) {
  if (DebugPort* port = machine.services().debugPort) return port->bytes();
  return {};
}

std::vector<SceneMark> SceneMarks(Machine& machine) {
  std::vector<SceneMark> marks;
  DebugPort* port = machine.services().debugPort;
  if (!port) return marks;
  const auto& bytes = port->bytes();
  for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
    marks.push_back({bytes[i].second, bytes[i].first, bytes[i + 1].second, bytes[i + 2].second});
  }
  return marks;
}

bool SceneBegunBy(Machine& machine, int scene, Ticks time) {
  DebugPort* port = machine.services().debugPort;
  if (!port) return false;
  // Only the first byte of each triple names a scene; a mark is seen once its first byte is.
  const auto& bytes = port->bytes();
  for (size_t i = 0; i < bytes.size(); i += 3) {
    if (bytes[i].second == scene && bytes[i].first <= time) return true;
  }
  return false;
}

// ---- Readings ----------------------------------------------------------------------------

TimerReading ReadTimer(Machine& machine) {
  TimerReading reading;
  if (IntervalTimer* timer = machine.services().timer) {
    reading.divisor = timer->divisor();
    reading.mode = timer->mode();
  }
  return reading;
}

std::vector<std::string> DriveCFiles(Machine& machine, bool* cut) {
  if (Dos* dos = machine.services().dos) return dos->DriveCFiles(cut);
  if (cut) *cut = false;
  return {};
}

const std::string& LastFailure(Machine& machine) { return machine.failure(); }

void RemoveFilesLeftInDriveC(Machine& machine) {
  if (Dos* dos = machine.services().dos) dos->driveC().RemoveMadeFiles();
}

// ---- The cards' sound --------------------------------------------------------------------

uint32_t WavetableHighestRate() {
  return uint32_t(Gf1::kVoiceVisitsPerSecond / Gf1::kMinActiveVoices);
}

}  // namespace zirv::platform
