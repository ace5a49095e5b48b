// What the face promises, answered from the devices and firmware of the board.
#include "platform/face.h"

#include <algorithm>
#include <cstring>

#include "platform/devices/debug_port.h"
#include "platform/devices/dma_controller.h"
#include "platform/devices/gf1.h"
#include "platform/devices/interval_timer.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/sound_blaster.h"
#include "platform/devices/vga.h"
#include "platform/firmware/bios.h"
#include "platform/firmware/dos.h"
#include "platform/firmware/ems_driver.h"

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
// Names for keys that are not letters. KeyNamed and KeyName both read this table, so a row added
// here works in both directions.
constexpr NamedKey kNamedKeys[] = {{"esc", 0x01}, {"enter", 0x1C}, {"space", 0x39}};

// Sent ahead of the code of an extended key, on the press as well as on the release.
constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kRelease = 0x80;

}  // namespace

// Capitals are folded to small letters first, so 'A' and 'a' both give code 1Eh. Any other
// character gives a default Key.
Key LetterKey(char letter) {
  if (letter >= 'A' && letter <= 'Z') letter = char(letter - 'A' + 'a');
  if (letter < 'a' || letter > 'z') return {};
  return {kLetterCodes[letter - 'a'], false};
}

Key KeyNamed(std::string_view name) {
  // Only a small letter is taken here. "A" falls through to the named keys, matches none and gives
  // a default Key, although LetterKey itself would accept it.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return LetterKey(name[0]);
  for (const NamedKey& k : kNamedKeys) {
    if (name == k.name) return {k.code, false};
  }
  return {};
}

std::string KeyName(Key key) {
  // An extended key can share its code with a plain one, as keypad Enter (E0h 1Ch) does with Enter
  // (1Ch), so it gets no name rather than the wrong one.
  if (key.extended || !key.known()) return {};
  for (const NamedKey& k : kNamedKeys) {
    if (key.code == k.code) return k.name;
  }
  for (int i = 0; i < 26; ++i) {
    if (kLetterCodes[i] == key.code) return std::string(1, char('a' + i));
  }
  return {};
}

// Queues the scan codes a keyboard would send for the move. Without a keyboard controller, or for
// an unknown key, nothing is queued.
void SendKey(Machine& machine, Key key, KeyMove move) {
  KeyboardController* keyboard = machine.services().keyboard;
  if (!keyboard || !key.known()) return;
  auto send = [&](uint8_t code) {
    if (key.extended) keyboard->QueueScanCode(kExtendedPrefix);
    keyboard->QueueScanCode(code);
  };
  // A move that is neither Up nor Down passes both tests and sends the press, then the release:
  // for Esc 01h, then 81h.
  if (move != KeyMove::Up) send(key.code);
  if (move != KeyMove::Down) send(uint8_t(key.code | kRelease));
}

// Without a keyboard controller the answer is false, so a caller that waits for idle must not
// count on it ever coming.
bool KeyboardIdle(Machine& machine) {
  KeyboardController* keyboard = machine.services().keyboard;
  return keyboard && keyboard->idle();
}

// ---- The console -------------------------------------------------------------------------

void SetConsoleSink(Machine& machine, std::function<void(std::string_view)> sink) {
  // Without DOS on the board the sink is dropped, and the caller is not told.
  if (Dos* dos = machine.services().dos) dos->SetConsoleSink(std::move(sink));
}

void SetKeyWaitHook(Machine& machine, std::function<void()> hook) {
  if (Dos* dos = machine.services().dos) dos->SetKeyWaitHook(std::move(hook));
}

bool ShowsGraphics(Machine& machine) {
  Vga* vga = machine.services().vga;
  // Only mode 13h counts; any other graphics mode answers false.
  return vga && vga->mode() == 0x13;
}

// ---- The text screen ---------------------------------------------------------------------

bool ReadTextScreen(Machine& machine, TextScreen& screen) {
  Vga* vga = machine.services().vga;
  Bios* bios = machine.services().bios;
  // Modes 0 to 3 are the colour text modes. For any other mode the caller's screen is left as it
  // was.
  if (!vga || !bios || vga->mode() > 0x03) return false;
  const uint8_t* data = machine.At(uint32_t(Bios::kDataSegment) * 16u);
  screen.columns = vga->mode() <= 0x01 ? 40 : 80;
  // The BIOS keeps the number of rows less one, so 24 means 25 rows. The clamp bounds the size of
  // the copy below, whatever the program has written into that byte.
  screen.rows = std::clamp(int(data[Bios::kRows]) + 1, 1, TextScreen::kMostRows);
  // Two bytes a cell, character and attribute: 80 columns by 25 rows make 4000 bytes.
  const size_t bytes = size_t(screen.columns * screen.rows) * 2u;
  std::memcpy(screen.cells.data(), machine.At(Bios::kTextScreen), bytes);
  // Clears the cells past the current size, so nothing stays from an earlier, larger screen.
  std::fill(screen.cells.begin() + std::ptrdiff_t(bytes), screen.cells.end(), uint8_t(0));
  screen.cursorColumn = data[Bios::kCursor];
  screen.cursorRow = data[Bios::kCursor + 1];
  for (size_t i = 0; i < 16; ++i) {
    // Each of the 16 text colours goes through its attribute entry to a DAC index, and the three
    // bytes there are copied.
    std::memcpy(&screen.colours[i * 3], vga->dac() + size_t(Vga::kAttributeColours[i]) * 3, 3);
  }
  return true;
}

// ---- Pictures ----------------------------------------------------------------------------

Ticks PictureTime(uint64_t index) { return Vga::RetraceStart(index); }

// Gives the last picture whose retrace has started by `time`; a time before the first retrace also
// gives 0. The product of ticks and dot rate can outgrow 64 bits, hence the 128-bit arithmetic.
uint64_t PictureIndexAt(Ticks time) {
  if (time < Vga::RetraceStart(0)) return 0;
  // An estimate from the frame length, then exact against the retrace moments.
  unsigned __int128 dots = (unsigned __int128)(time - Vga::RetraceStart(0)) * Vga::kDotHz;
  // The division can miss by a little because the retrace moments are whole ticks. The two loops
  // then step k until RetraceStart(k) <= time < RetraceStart(k + 1).
  uint64_t k =
      uint64_t(dots / ((unsigned __int128)kPitHz * Vga::kDotsPerLine * Vga::kLinesPerFrame));
  while (k > 0 && Vga::RetraceStart(k) > time) --k;
  while (Vga::RetraceStart(k + 1) <= time) ++k;
  return k;
}

// Converts the pictures' whole length in dots at once, so rounding errors do not add up from
// picture to picture. Adding half of kDotHz rounds to the nearest sound frame.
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
  // Three bytes make one mark, timed by its first byte. An unfinished triple at the end is left
  // out: 7 bytes give two marks.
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
  // Unlike SceneMarks, this also counts a last triple of which only the first byte has come.
  for (size_t i = 0; i < bytes.size(); i += 3) {
    if (bytes[i].second == scene && bytes[i].first <= time) return true;
  }
  return false;
}

int SceneAt(Machine& machine, Ticks time) {
  DebugPort* port = machine.services().debugPort;
  if (!port) return 0;
  int scene = 0;
  const auto& bytes = port->bytes();
  // Stops at the first triple later than `time`, so it relies on the bytes being in time order.
  // The result is 0 when no mark has come by then.
  for (size_t i = 0; i < bytes.size() && bytes[i].first <= time; i += 3) scene = bytes[i].second;
  return scene;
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
  // `cut` may be null. Without DOS the list is empty and therefore not cut.
  if (cut) *cut = false;
  return {};
}

const std::string& LastFailure(Machine& machine) { return machine.failure(); }

void RemoveFilesLeftInDriveC(Machine& machine) {
  if (Dos* dos = machine.services().dos) dos->driveC().RemoveMadeFiles();
}

// ---- What an inspector reads ----------------------------------------------------------------

namespace {

// The vector each line is delivered through: 08h-0Fh on the master, 70h-77h on the slave.
uint8_t LineVector(int line) { return uint8_t(line < 8 ? 0x08 + line : 0x70 + (line - 8)); }

// Cuts a long name to 23 characters, so that the closing zero fits into the 24.
void CopyName(const std::string& name, std::array<char, 24>& out) {
  const size_t n = std::min(name.size(), out.size() - 1);
  std::memcpy(out.data(), name.data(), n);
  out[n] = '\0';
}

// The voice and ramp control bits, as the card's registers have them.
constexpr uint8_t kVoiceStopped = 0x01;
constexpr uint8_t kVoiceStop = 0x02;
constexpr uint8_t kVoiceSixteenBit = 0x04;
constexpr uint8_t kVoiceLoop = 0x08;
constexpr uint8_t kVoiceBidirectional = 0x10;
constexpr uint8_t kVoiceDecreasing = 0x40;

// Positions carry 9 fraction bits, which the shift drops; the mask wraps the address within the
// card's memory. For the speed, a frequency of 1024 at 44100 frames a second gives 512 * 44100 /
// 512 = 44100 samples a second. The low bit of the frequency has no effect, and the added 256
// rounds to the nearest.
WavetableVoiceReading VoiceReading(const Gf1::VoiceView& v, uint32_t outputRate) {
  WavetableVoiceReading r;
  r.address = (v.position >> 9) & (Gf1::kDramBytes - 1);
  r.loopStart = (v.start >> 9) & (Gf1::kDramBytes - 1);
  r.end = (v.end >> 9) & (Gf1::kDramBytes - 1);
  r.frequency = v.frequency;
  // The chip steps (frequency / 2) / 512 samples a frame.
  r.samplesPerSecond = uint32_t((uint64_t(v.frequency >> 1) * outputRate + 256u) / 512u);
  r.volume = v.volume;
  // Either of the two stop bits is enough to make the voice count as not playing.
  r.playing = !(v.control & (kVoiceStopped | kVoiceStop));
  r.looped = (v.control & kVoiceLoop) != 0;
  r.bidirectional = (v.control & kVoiceBidirectional) != 0;
  r.backwards = (v.control & kVoiceDecreasing) != 0;
  r.sixteenBit = (v.control & kVoiceSixteenBit) != 0;
  // The ramp control has its stop and direction bits in the same places as the voice control, so
  // the same masks serve.
  r.ramping = !(v.rampControl & (kVoiceStopped | kVoiceStop));
  r.rampDown = (v.rampControl & kVoiceDecreasing) != 0;
  r.rampRate = v.rampRate;
  r.rampStart = v.rampStart;
  r.rampEnd = v.rampEnd;
  r.pan = v.pan;
  r.peak = v.peak;
  return r;
}

// The linear address a DMA channel's address register means: bytes in a 64 KB page on the
// first controller, words in a 128 KB page on the second.
uint32_t DmaLinear(int channel, uint8_t page, uint16_t address) {
  // Channel 1 with page 02h and address 1234h gives 21234h.
  if (channel < 4) return uint32_t(page) << 16 | address;
  // The address counts words and is doubled, so its top bit lands on bit 16; the page's lowest bit
  // is cleared to make room for it. Page 03h with address 8000h gives 20000h + 10000h = 30000h.
  return uint32_t(page & 0xFEu) << 16 | uint32_t(address) << 1;
}

}  // namespace

// Bit n of each mask stands for line n, with the slave's lines in bits 8 to 15. Pass the same
// `out` on each call, because it also serves as the cache of the routine names.
void ReadInterrupts(Machine& machine, InterruptReading& out) {
  InterruptControllers& pic = machine.pic();
  out.masked = uint16_t(pic.masterMask() | pic.slaveMask() << 8);
  out.inService = uint16_t(pic.inService(0) | pic.inService(1) << 8);
  out.requested = uint16_t(pic.requests(0) | pic.requests(1) << 8);
  out.enabled = (machine.flags() & pc::kInterruptFlag) != 0;
  for (int line = 0; line < 16; ++line) {
    const pc::FarPtr vector = machine.GetVector(LineVector(line));
    const size_t i = size_t(line);
    // The name is looked up again only when the vector moved.
    if (out.names[i][0] != '\0' && out.vectors[i].segment == vector.segment &&
        out.vectors[i].offset == vector.offset) {
      // An empty name never counts as cached, so such a line is looked up on each call.
      continue;
    }
    out.vectors[i] = vector;
    CopyName(machine.RoutineName(vector), out.names[i]);
  }
}

bool ReadWavetable(Machine& machine, WavetableReading& out) {
  const Gf1* card = machine.services().gf1;
  if (!card) return false;
  out.port = card->port();
  out.irqLine = card->irqLine();
  out.running = card->running();
  out.activeVoices = card->activeVoices();
  out.outputRate = card->outputRate();
  // Reads every voice the chip has, also those beyond activeVoices.
  for (int v = 0; v < Gf1::kVoices; ++v) {
    out.voices[size_t(v)] = VoiceReading(card->voice(v), out.outputRate);
  }
  return true;
}

void MeterWavetableVoices(Machine& machine, bool on) {
  if (Gf1* card = machine.services().gf1) card->MeterVoices(on);
}

bool ReadBlaster(Machine& machine, BlasterReading& out) {
  const SoundBlaster* card = machine.services().soundBlaster;
  if (!card) return false;
  const SoundBlasterSettings& settings = card->settings();
  // Back to the defaults first, so the DMA fields hold nothing from an earlier reading when the
  // test below skips them.
  out = BlasterReading{};
  out.port = settings.port;
  out.irq = settings.irq;
  out.dma = settings.dma;
  out.highDma = settings.hdma;
  out.dspVersion = card->version();
  out.rate = card->outputRate();
  out.speaker = card->speakerOn();
  const SoundBlaster::TransferView t = card->transfer();
  out.active = t.active;
  out.sixteenBit = t.sixteenBit;
  out.autoInit = t.autoInit;
  out.highSpeed = t.highSpeed;
  out.paused = t.paused;
  out.stalled = t.stalled;
  out.blockLength = t.length;
  out.blockDone = t.done;
  const DmaControllers* dma = machine.services().dma;
  // The transfer may have no DMA channel, and the board may have no DMA controllers; the rest of
  // the reading still counts, and the result stays true.
  if (t.channel >= 0 && t.channel <= 7 && dma) {
    const DmaControllers::ChannelView c = dma->channel(t.channel);
    out.dmaChannel = t.channel;
    out.dmaStart = DmaLinear(t.channel, c.page, c.baseAddress);
    // Uses the same page as the start, since the controller advances only the address and never
    // the page register.
    out.dmaNext = DmaLinear(t.channel, c.page, c.currentAddress);
    out.dmaCount = c.currentCount;
    out.dmaMasked = c.masked;
  }
  return true;
}

// Without the driver, returns false and leaves `out` untouched.
bool ReadExpandedMemory(Machine& machine, ExpandedMemoryReading& out) {
  const EmsDriver* ems = machine.services().ems;
  if (!ems) return false;
  out.frameSegment = EmsDriver::kFrameSegment;
  out.totalPages = ems->totalPages();
  out.freePages = ems->freePages();
  for (int p = 0; p < EmsDriver::kPhysicalPages; ++p) {
    const EmsDriver::FramePage page = ems->framePage(p);
    out.handle[size_t(p)] = page.handle;
    out.logical[size_t(p)] = page.logical;
  }
  return true;
}

// ---- The cards' sound --------------------------------------------------------------------

uint32_t WavetableHighestRate() {
  // The chip serves its active voices in turn, so the fewest voices give the highest rate.
  return uint32_t(Gf1::kVoiceVisitsPerSecond / Gf1::kMinActiveVoices);
}

}  // namespace zirv::platform
