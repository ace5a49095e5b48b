#include "platform/firmware/bios.h"

#include "platform/devices/interrupt_controller.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/vga.h"

namespace zirv::platform {

namespace {

// Where the handlers live in the BIOS segment (the addresses a PC BIOS of the time used for
// the same handlers, where it had them).
constexpr uint16_t kTimerHandler = 0xFEA5;
constexpr uint16_t kKeyboardHandler = 0xE987;
constexpr uint16_t kVideoHandler = 0xF065;
constexpr uint16_t kEquipmentHandler = 0xF84D;
constexpr uint16_t kMemorySizeHandler = 0xF841;
constexpr uint16_t kMasterLineHandler = 0xFF23;
constexpr uint16_t kSlaveLineHandler = 0xFF33;
constexpr uint16_t kIret = 0xFF53;

constexpr uint16_t kMasterCommand = InterruptControllers::kMasterCommand;
constexpr uint16_t kSlaveCommand = InterruptControllers::kSlaveCommand;
constexpr uint8_t kEndOfInterrupt = InterruptControllers::kEndOfInterrupt;

Bios& TheBios() { return *ActiveMachine().services().bios; }

// IRQ 0: the time of day, then the user's tick hook (interrupt 1Ch), then the EOI.
void TimerHandler(pc::Registers&) {
  Machine& m = ActiveMachine();
  TheBios().TimerTick();
  pc::Registers hook;
  m.SoftwareInterrupt(0x1C, hook);
  m.Out8(kMasterCommand, kEndOfInterrupt);
}

// IRQ 1: take the code from the controller, acknowledge it through port 61h, turn it into a
// key in the buffer, EOI.
void KeyboardHandler(pc::Registers&) {
  Machine& m = ActiveMachine();
  uint8_t code = m.In8(KeyboardController::kData);
  uint8_t portB = m.In8(KeyboardController::kPortB);
  m.Out8(KeyboardController::kPortB, uint8_t(portB | 0x80));
  m.Out8(KeyboardController::kPortB, portB);
  TheBios().KeyboardCode(code);
  m.Out8(kMasterCommand, kEndOfInterrupt);
}

void VideoHandler(pc::Registers& regs) { TheBios().VideoService(regs); }

void EquipmentHandler(pc::Registers& regs) {
  regs.setAx(uint16_t(pc::SegmentBase(Bios::kDataSegment)[Bios::kEquipment] |
                      (pc::SegmentBase(Bios::kDataSegment)[Bios::kEquipment + 1] << 8)));
}

void MemorySizeHandler(pc::Registers& regs) {
  regs.setAx(uint16_t(pc::SegmentBase(Bios::kDataSegment)[Bios::kMemorySize] |
                      (pc::SegmentBase(Bios::kDataSegment)[Bios::kMemorySize + 1] << 8)));
}

// A line nobody has claimed: end the interrupt so the controller does not stay blocked.
void MasterLineHandler(pc::Registers&) { ActiveMachine().Out8(kMasterCommand, kEndOfInterrupt); }
void SlaveLineHandler(pc::Registers&) {
  Machine& m = ActiveMachine();
  m.Out8(kSlaveCommand, kEndOfInterrupt);
  m.Out8(kMasterCommand, kEndOfInterrupt);
}

// ---- Scan codes (set 1) to characters ------------------------------------------------------

constexpr uint8_t kLeftShift = 0x2A, kRightShift = 0x36, kCtrl = 0x1D, kAlt = 0x38;
constexpr uint8_t kCapsLock = 0x3A, kNumLock = 0x45, kScrollLock = 0x46, kInsert = 0x52;

// Shift-flag bits at 0040:0017; the "held" bits of the toggle keys are at 0040:0018.
constexpr uint8_t kRightShiftBit = 0x01, kLeftShiftBit = 0x02, kCtrlBit = 0x04, kAltBit = 0x08;
constexpr uint8_t kScrollBit = 0x10, kNumBit = 0x20, kCapsBit = 0x40, kInsertBit = 0x80;
constexpr uint16_t kHeldFlags = 0x0018;

// Characters of the main keys 00h..39h, without and with shift; 0 = no character.
constexpr char kPlain[0x3A] = {0,   0x1B, '1',  '2',  '3',  '4', '5', '6',  '7', '8', '9', '0',
                               '-', '=',  0x08, 0x09, 'q',  'w', 'e', 'r',  't', 'y', 'u', 'i',
                               'o', 'p',  '[',  ']',  0x0D, 0,   'a', 's',  'd', 'f', 'g', 'h',
                               'j', 'k',  'l',  ';',  '\'', '`', 0,   '\\', 'z', 'x', 'c', 'v',
                               'b', 'n',  'm',  ',',  '.',  '/', 0,   '*',  0,   ' '};
constexpr char kShifted[0x3A] = {0,   0x1B, '!',  '@', '#',  '$', '%', '^', '&', '*', '(', ')',
                                 '_', '+',  0x08, 0,   'Q',  'W', 'E', 'R', 'T', 'Y', 'U', 'I',
                                 'O', 'P',  '{',  '}', 0x0D, 0,   'A', 'S', 'D', 'F', 'G', 'H',
                                 'J', 'K',  'L',  ':', '"',  '~', 0,   '|', 'Z', 'X', 'C', 'V',
                                 'B', 'N',  'M',  '<', '>',  '?', 0,   '*', 0,   ' '};
// The keypad 47h..53h with num lock on.
constexpr char kKeypad[13] = {'7', '8', '9', '-', '4', '5', '6', '+', '1', '2', '3', '0', '.'};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ---- Video modes ----------------------------------------------------------------------------

// What the data area records of each mode the mode set knows: its columns and the bytes of a
// page. The modes with no row are the 80-column ones of 4 KB pages.
struct VideoMode {
  uint8_t mode;
  const char* name;
  uint16_t columns;
  uint16_t pageSize;
};
constexpr VideoMode kVideoModes[] = {
    {0x00, "40x25 text, grey", 40, 0x0800},    {0x01, "40x25 text", 40, 0x0800},
    {0x02, "80x25 text, grey", 80, 0x1000},    {0x03, "80x25 text", 80, 0x1000},
    {0x04, "320x200, 4 colours", 40, 0x4000},  {0x05, "320x200, 4 greys", 40, 0x4000},
    {0x0D, "320x200, 16 colours", 40, 0x4000}, {0x13, "320x200, 256 colours", 40, 0xFA00},
};
constexpr VideoMode kOtherMode{0xFF, "another mode", 80, 0x1000};

const VideoMode* VideoModeFor(uint8_t mode) {
  for (const VideoMode& m : kVideoModes) {
    if (m.mode == mode) return &m;
  }
  return &kOtherMode;
}

}  // namespace

Bios::Bios(Machine& machine) : machine_(machine) {
  machine_.services().bios = this;

  auto place = [this](uint16_t offset, pc::ServiceRoutine service) {
    Routine r;
    r.name = "bios";
    r.service = service;
    machine_.PlaceRoutine(pc::FarPtr{offset, kBiosSegment}, r);
    return pc::FarPtr{offset, kBiosSegment};
  };
  Routine iret;
  iret.name = "bios";
  machine_.PlaceRoutine(pc::FarPtr{kIret, kBiosSegment}, iret);
  for (int v = 0; v < 256; ++v) machine_.SetVector(uint8_t(v), pc::FarPtr{kIret, kBiosSegment});

  machine_.SetVector(0x08, place(kTimerHandler, TimerHandler));
  machine_.SetVector(0x09, place(kKeyboardHandler, KeyboardHandler));
  pc::FarPtr master = place(kMasterLineHandler, MasterLineHandler);
  for (uint8_t v = 0x0A; v <= 0x0F; ++v) machine_.SetVector(v, master);
  pc::FarPtr slave = place(kSlaveLineHandler, SlaveLineHandler);
  for (uint8_t v = 0x70; v <= 0x77; ++v) machine_.SetVector(v, slave);
  machine_.SetVector(0x10, place(kVideoHandler, VideoHandler));
  machine_.SetVector(0x11, place(kEquipmentHandler, EquipmentHandler));
  machine_.SetVector(0x12, place(kMemorySizeHandler, MemorySizeHandler));

  SetWord(kEquipment, 0x0020);  // colour display, 80 columns, no floppy, no coprocessor
  SetWord(kMemorySize, uint16_t(machine_.config().conventionalKb));
  SetWord(kKeyBufferStart, kKeyBuffer);
  SetWord(kKeyBufferEnd, uint16_t(kKeyBuffer + 32));
  SetWord(kKeyHead, kKeyBuffer);
  SetWord(kKeyTail, kKeyBuffer);
  *Data(kShiftFlags) = 0;
  SetTickCount(0);
  *Data(kMidnight) = 0;
  SetVideoMode(0x03);
}

Bios::~Bios() {
  if (machine_.services().bios == this) machine_.services().bios = nullptr;
}

uint8_t* Bios::Data(uint16_t offset) const {
  return machine_.At(uint32_t(kDataSegment) * 16u + offset);
}

uint16_t Bios::Word(uint16_t offset) const {
  const uint8_t* p = Data(offset);
  return uint16_t(p[0] | (p[1] << 8));
}

void Bios::SetWord(uint16_t offset, uint16_t value) {
  uint8_t* p = Data(offset);
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
}

uint32_t Bios::tickCount() const {
  return uint32_t(Word(kTickCount)) | (uint32_t(Word(kTickCount + 2)) << 16);
}

void Bios::SetTickCount(uint32_t count) {
  SetWord(kTickCount, uint16_t(count));
  SetWord(kTickCount + 2, uint16_t(count >> 16));
}

void Bios::TimerTick() {
  uint32_t count = tickCount() + 1u;
  if (count >= kTicksPerDay) {
    count = 0;
    *Data(kMidnight) = 1;
  }
  SetTickCount(count);
}

// ---- Keyboard buffer ------------------------------------------------------------------------

bool Bios::PutKey(uint16_t key) {
  uint16_t tail = Word(kKeyTail);
  uint16_t next = uint16_t(tail + 2);
  if (next >= Word(kKeyBufferEnd)) next = Word(kKeyBufferStart);
  if (next == Word(kKeyHead)) return false;  // full: the key is lost, as with a real BIOS
  SetWord(tail, key);
  SetWord(kKeyTail, next);
  return true;
}

bool Bios::TakeKey(uint16_t& key) {
  uint16_t head = Word(kKeyHead);
  if (head == Word(kKeyTail)) return false;
  key = Word(head);
  uint16_t next = uint16_t(head + 2);
  if (next >= Word(kKeyBufferEnd)) next = Word(kKeyBufferStart);
  SetWord(kKeyHead, next);
  return true;
}

void Bios::KeyboardCode(uint8_t scanCode) {
  uint8_t& flags = *Data(kShiftFlags);
  uint8_t& held = *Data(kHeldFlags);
  uint8_t& status = *Data(kKeyboardStatus);
  if (scanCode == 0xE1) {  // Pause: E1 1D 45 E1 9D C5, which is no key for the buffer
    status = uint8_t(status | 0x01);
    return;
  }
  if (status & 0x01) {
    if ((scanCode & 0x7F) == 0x45) status = uint8_t(status & ~0x01);
    return;
  }
  if (scanCode == 0xE0) {
    status = uint8_t(status | 0x02);
    return;
  }
  bool extended = (status & 0x02) != 0;
  status = uint8_t(status & ~0x02);
  bool release = (scanCode & 0x80) != 0;
  uint8_t code = uint8_t(scanCode & 0x7F);

  // Shift keys and toggles change the flags; the E0-prefixed shifts are the keyboard's own
  // bookkeeping around the grey keys and count for nothing.
  auto modifier = [&](uint8_t bit) {
    flags = release ? uint8_t(flags & ~bit) : uint8_t(flags | bit);
  };
  auto toggle = [&](uint8_t bit) {
    if (release) {
      held = uint8_t(held & ~bit);
    } else if (!(held & bit)) {
      held = uint8_t(held | bit);
      flags = uint8_t(flags ^ bit);
    }
  };
  switch (code) {
    case kLeftShift:
      if (!extended) modifier(kLeftShiftBit);
      return;
    case kRightShift:
      if (!extended) modifier(kRightShiftBit);
      return;
    case kCtrl:
      modifier(kCtrlBit);
      return;
    case kAlt:
      modifier(kAltBit);
      return;
    case kCapsLock:
      toggle(kCapsBit);
      return;
    case kNumLock:
      toggle(kNumBit);
      return;
    case kScrollLock:
      toggle(kScrollBit);
      return;
    default:
      break;
  }
  if (release) {
    if (code == kInsert) held = uint8_t(held & ~kInsertBit);
    return;
  }

  bool shift = (flags & (kLeftShiftBit | kRightShiftBit)) != 0;
  bool ctrl = (flags & kCtrlBit) != 0;
  bool alt = (flags & kAltBit) != 0;
  auto put = [this](uint8_t character, uint8_t scan) {
    PutKey(uint16_t(character | (uint16_t(scan) << 8)));
  };

  if (code >= 0x47 && code <= 0x53) {
    if (code == kInsert && !extended) toggle(kInsertBit);
    bool digits = ((flags & kNumBit) != 0) != shift;
    if (!extended && (digits || code == 0x4A || code == 0x4E) && !ctrl && !alt) {
      put(uint8_t(kKeypad[code - 0x47]), code);
    } else {
      put(0, code);  // cursor keys, grey or on the keypad: an extended key
    }
    return;
  }
  if (code >= 0x3B && code <= 0x44) {  // F1..F10 with their shifted, control and alt codes
    uint8_t scan = code;
    if (alt) {
      scan = uint8_t(code + 0x2D);
    } else if (ctrl) {
      scan = uint8_t(code + 0x23);
    } else if (shift) {
      scan = uint8_t(code + 0x19);
    }
    put(0, scan);
    return;
  }
  if (code == 0x57 || code == 0x58) {  // F11, F12
    put(0, uint8_t(code + 0x2E));
    return;
  }
  if (code >= 0x3A) return;

  char plain = kPlain[code];
  if (plain == 0) return;
  if (extended) {
    // The keypad's Enter and slash send E0 before the main keys' codes.
    put(uint8_t(plain), code);
    return;
  }
  if (alt) {
    if (IsLetter(plain)) {
      put(0, code);
    } else if (code >= 0x02 && code <= 0x0D) {
      put(0, uint8_t(code + 0x76));  // Alt with the top row: 78h..83h
    }
    return;
  }
  if (ctrl) {
    if (IsLetter(plain)) {
      put(uint8_t(plain - 'a' + 1), code);
    } else if (code == 0x1C) {
      put(0x0A, code);
    } else if (code == 0x0E) {
      put(0x7F, code);
    } else if (code == 0x01 || code == 0x1A) {
      put(0x1B, code);
    }
    return;
  }
  if (code == 0x0F && shift) {
    put(0, code);  // back tab
    return;
  }
  char c = shift ? kShifted[code] : plain;
  if (IsLetter(c) && (flags & kCapsBit)) c = shift ? plain : kShifted[code];
  put(uint8_t(c), code);
}

// ---- Video ----------------------------------------------------------------------------------

uint8_t Bios::videoMode() const { return *Data(kVideoMode); }

void Bios::SetVideoMode(uint8_t requested) {
  uint8_t mode = uint8_t(requested & 0x7F);
  if (Vga* vga = machine_.services().vga) vga->SetMode(requested);
  const VideoMode* shape = VideoModeFor(mode);
  *Data(kVideoMode) = mode;
  SetWord(kColumns, shape->columns);
  SetWord(kPageSize, shape->pageSize);
  SetWord(0x004E, 0);                                                 // page start
  for (uint16_t i = 0; i < 16; ++i) *Data(uint16_t(0x0050 + i)) = 0;  // cursor positions
  *Data(kActivePage) = 0;
  SetWord(0x0063, 0x03D4);                 // the colour CRT controller
  *Data(kRows) = 24;                       // 25 text rows, kept as rows - 1
  SetWord(0x0085, mode == 0x13 ? 8 : 16);  // character height
}

const Bios::VideoFunction Bios::kVideoFunctions[] = {
    {0x00, "set video mode", &Bios::SetModeFunction},
    {0x0F, "get video mode", &Bios::GetModeFunction},
    {0x1A, "display combination", &Bios::DisplayCombination},
};

void Bios::VideoService(pc::Registers& regs) {
  for (const VideoFunction& f : kVideoFunctions) {
    if (f.number == regs.ah()) return (this->*f.run)(regs);
  }
  // Services the program does not use leave the registers alone.
}

void Bios::SetModeFunction(pc::Registers& regs) { SetVideoMode(regs.al()); }

void Bios::GetModeFunction(pc::Registers& regs) {
  regs.setAl(videoMode());
  regs.setAh(uint8_t(Word(kColumns)));
  regs.setBh(*Data(kActivePage));
}

void Bios::DisplayCombination(pc::Registers& regs) {
  if (regs.al() == 0x00) {  // read it: a VGA with a colour monitor
    regs.setAl(0x1A);
    regs.setBx(0x0008);
  }
}

}  // namespace zirv::platform

// ---- The program's calls ----------------------------------------------------------------------

namespace zirv::pc {

uint32_t BiosTickCount() {
  platform::Machine& m = platform::ActiveMachine();
  platform::Bios& bios = *m.services().bios;
  // The same answer twice in a row is a wait: the machine runs to its next event in between.
  m.NotePoll(platform::Bios::kTickPollKey, bios.tickCount());
  return bios.tickCount();
}

}  // namespace zirv::pc
