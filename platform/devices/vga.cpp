#include "platform/devices/vga.h"

#include <cstring>

namespace zirv::platform {

namespace {

constexpr uint32_t kGraphicsMemory = 0xA0000;
constexpr uint32_t kGraphicsBytes = 0x10000;
constexpr uint32_t kTextMemory = 0xB8000;
constexpr uint32_t kTextBytes = 0x8000;  // the colour text area, all pages

// The 24 hues of the default 256-colour palette run blue, magenta, red, yellow, green, cyan
// and back; each component is one of five levels of its group.
constexpr uint8_t kHueRed[24] = {0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                                 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kHueGreen[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3,
                                   4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1};
constexpr uint8_t kHueBlue[24] = {4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
// Nine groups: high, medium and low intensity, each at high, medium and low saturation.
constexpr uint8_t kHueLevels[9][5] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
constexpr uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};

// The 64 colours of the 6-bit rgbRGB code: bits 2-0 give 2/3 of red, green, blue, bits 5-3
// add the remaining 1/3.
void EgaColour(uint8_t code, uint8_t* rgb) {
  for (int c = 0; c < 3; ++c) {
    int primary = 2 - c;  // red is bit 2, green bit 1, blue bit 0
    uint8_t v = 0;
    if (code & (1u << primary)) v = uint8_t(v + 0x2A);
    if (code & (1u << (primary + 3))) v = uint8_t(v + 0x15);
    rgb[c] = v;
  }
}

}  // namespace

Vga::Vga(Machine& machine) : machine_(machine) {
  machine_.MapPorts(0x3C0, 0x3CF, this);
  machine_.MapPorts(0x3D0, 0x3DF, this);
  machine_.AddClock(this);
  machine_.services().vga = this;
  ScheduleFrame(0);
  SetMode(0x03);
}

Vga::~Vga() {
  if (machine_.services().vga == this) machine_.services().vga = nullptr;
}

// ---- Timing -------------------------------------------------------------------------------

Ticks Vga::LineStart(uint64_t line) {
  // The first tick at or after the line's first dot; exact for any line, so the frame rate
  // never drifts against the timer's clock.
  return TicksAt((unsigned __int128)line * kDotsPerLine, kDotHz);
}

Ticks Vga::RetraceStart(uint64_t k) { return LineStart(k * kLinesPerFrame + kRetraceLine); }

Ticks Vga::RetraceEnd(uint64_t k) {
  return LineStart(k * kLinesPerFrame + kRetraceLine + kRetraceLines);
}

void Vga::ScheduleFrame(uint64_t k) {
  frame_ = k;
  blankEnd_ = LineStart(k * kLinesPerFrame);
  blankStart_ = LineStart(k * kLinesPerFrame + kDisplayLines);
  retraceStart_ = RetraceStart(k);
  retraceEnd_ = RetraceEnd(k);
}

void Vga::RunEvent(Ticks now) {
  for (;;) {
    if (!inRetrace_) {
      if (now < retraceStart_) return;
      inRetrace_ = true;
      ++retraces_;
      // The monitor takes its picture as the beam flies back.
      if (mode_ == 0x13) {
        machine_.EmitFrame(frame_, machine_.memory() + kGraphicsMemory, dac_.data());
      }
    } else {
      if (now < retraceEnd_) return;
      inRetrace_ = false;
      ScheduleFrame(frame_ + 1);
    }
  }
}

uint8_t Vga::Status() const {
  Ticks now = machine_.now();
  uint8_t status = 0;
  if (now >= retraceStart_ && now < retraceEnd_) status |= 0x08;
  // Display disabled: the vertical blank from the end of the picture to the end of the frame.
  if (now < blankEnd_ || now >= blankStart_) status |= 0x01;
  return status;
}

// ---- Modes and palettes -------------------------------------------------------------------

void Vga::LoadGraphicsPalette() {
  uint8_t* p = dac_.data();
  // The first 16 are the text colours.
  for (uint8_t i = 0; i < 16; ++i) EgaColour(kAttributeColours[i], p + i * 3);
  for (int i = 0; i < 16; ++i) {
    uint8_t* e = p + (16 + i) * 3;
    e[0] = e[1] = e[2] = kGreys[i];
  }
  for (int g = 0; g < 9; ++g) {
    for (int h = 0; h < 24; ++h) {
      uint8_t* e = p + (32 + g * 24 + h) * 3;
      e[0] = kHueLevels[g][kHueRed[h]];
      e[1] = kHueLevels[g][kHueGreen[h]];
      e[2] = kHueLevels[g][kHueBlue[h]];
    }
  }
  std::memset(p + 248 * 3, 0, 8 * 3);
}

void Vga::LoadTextPalette() {
  dac_.fill(0);
  for (uint8_t i = 0; i < 64; ++i) EgaColour(i, dac_.data() + i * 3);
}

void Vga::SetMode(uint8_t mode) {
  bool keepMemory = (mode & 0x80) != 0;
  mode_ = uint8_t(mode & 0x7F);
  pelMask_ = 0xFF;
  uint8_t* memory = machine_.memory();
  if (mode_ == 0x13) {
    if (!keepMemory) std::memset(memory + kGraphicsMemory, 0, kGraphicsBytes);
    LoadGraphicsPalette();
  } else if (mode_ <= 0x03) {
    if (!keepMemory) {
      for (uint32_t i = 0; i < kTextBytes; i += 2) {
        memory[kTextMemory + i] = ' ';
        memory[kTextMemory + i + 1] = 0x07;
      }
    }
    LoadTextPalette();
  }
}

// ---- Ports --------------------------------------------------------------------------------

uint8_t Vga::In8(uint16_t port) {
  switch (VgaPort(port)) {
    case VgaPort::InputStatus1:
      attributeData_ = false;  // reading the status register resets the attribute flip-flop
      return Status();
    case VgaPort::DacData:
      return ReadDacData();
    case VgaPort::DacState:
      return dacReading_ ? 0x03 : 0x00;
    case VgaPort::DacWriteIndex:
      return writeIndex_;
    case VgaPort::DacMask:
      return pelMask_;
    case VgaPort::AttributeIndex:
      return attributeIndex_;
    case VgaPort::AttributeData:
      return attribute_[attributeIndex_ & 0x1F];
    case VgaPort::SequencerIndex:
      return sequencerIndex_;
    case VgaPort::SequencerData:
      return sequencer_[sequencerIndex_ & 7];
    case VgaPort::MiscOutputRead:
      return misc_;
    case VgaPort::GraphicsIndex:
      return graphicsIndex_;
    case VgaPort::GraphicsData:
      return graphics_[graphicsIndex_ & 15];
    case VgaPort::CrtcIndex:
      return crtcIndex_;
    case VgaPort::CrtcData:
      return crtc_[crtcIndex_ & 31];
    default:
      return 0xFF;
  }
}

void Vga::Out8(uint16_t port, uint8_t value) {
  switch (VgaPort(port)) {
    case VgaPort::DacData:
      WriteDacData(value);
      return;
    case VgaPort::DacWriteIndex:
      writeIndex_ = value;
      writeComponent_ = 0;
      dacReading_ = false;
      return;
    case VgaPort::DacReadIndex:
      readIndex_ = value;
      readComponent_ = 0;
      dacReading_ = true;
      return;
    case VgaPort::DacMask:
      pelMask_ = value;
      return;
    case VgaPort::AttributeIndex:
      WriteAttribute(value);
      return;
    case VgaPort::MiscOutput:
      misc_ = value;
      return;
    case VgaPort::SequencerIndex:
      sequencerIndex_ = value;
      return;
    case VgaPort::SequencerData:
      sequencer_[sequencerIndex_ & 7] = value;
      return;
    case VgaPort::GraphicsIndex:
      graphicsIndex_ = value;
      return;
    case VgaPort::GraphicsData:
      graphics_[graphicsIndex_ & 15] = value;
      return;
    case VgaPort::CrtcIndex:
      crtcIndex_ = value;
      return;
    case VgaPort::CrtcData:
      crtc_[crtcIndex_ & 31] = value;
      return;
    default:
      return;  // the rest of the card's registers take no part here
  }
}

uint8_t Vga::ReadDacData() {
  uint8_t value = dac_[readIndex_ * 3u + readComponent_];
  if (++readComponent_ == 3) {
    readComponent_ = 0;
    readIndex_ = uint8_t(readIndex_ + 1);
  }
  return value;
}

void Vga::WriteDacData(uint8_t value) {
  // The DAC takes a colour when its blue arrives; then the index moves on.
  pending_[writeComponent_] = uint8_t(value & 0x3F);
  if (++writeComponent_ == 3) {
    std::memcpy(&dac_[writeIndex_ * 3u], pending_, 3);
    writeComponent_ = 0;
    writeIndex_ = uint8_t(writeIndex_ + 1);
  }
}

void Vga::WriteAttribute(uint8_t value) {
  if (attributeData_) {
    attribute_[attributeIndex_ & 0x1F] = value;
  } else {
    attributeIndex_ = value;
  }
  attributeData_ = !attributeData_;
}

// ---- Trace names --------------------------------------------------------------------------

void Vga::NameAccess(const BusAccess& access, AccessName& name) const {
  static constexpr const char* kComponents[3] = {"red", "green", "blue"};
  const uint8_t value = uint8_t(access.value);
  const VgaPort port = VgaPort(access.port);
  // The attribute port takes an index and then its data, by turns.
  const bool attributeData = port == VgaPort::AttributeIndex && access.write && attributeData_;
  const char* words = attributeData ? "attribute data" : VgaPortName(access.port, access.write);
  if (!words) {
    name.Format("vga port %03Xh, no register", access.port);
    return;
  }
  name.Add("vga ").Add(words);
  switch (port) {
    case VgaPort::DacData:
      if (access.write) {
        name.Format(": colour %u %s", writeIndex_, kComponents[writeComponent_]);
      } else {
        name.Format(": colour %u %s", readIndex_, kComponents[readComponent_]);
      }
      return;
    case VgaPort::SequencerIndex:
      if (access.write) NameRegister(VgaRegisterFile::Sequencer, value, name);
      return;
    case VgaPort::SequencerData:
      return NameRegister(VgaRegisterFile::Sequencer, sequencerIndex_, name);
    case VgaPort::GraphicsIndex:
      if (access.write) NameRegister(VgaRegisterFile::Graphics, value, name);
      return;
    case VgaPort::GraphicsData:
      return NameRegister(VgaRegisterFile::Graphics, graphicsIndex_, name);
    case VgaPort::CrtcIndex:
      if (access.write) NameRegister(VgaRegisterFile::Crtc, value, name);
      return;
    case VgaPort::CrtcData:
      return NameRegister(VgaRegisterFile::Crtc, crtcIndex_, name);
    case VgaPort::AttributeIndex:
      if (access.write) {
        NameRegister(VgaRegisterFile::Attribute, attributeData ? attributeIndex_ : value, name);
      }
      return;
    case VgaPort::AttributeData:
      return NameRegister(VgaRegisterFile::Attribute, attributeIndex_, name);
    default:
      return;
  }
}

void Vga::NameRegister(VgaRegisterFile file, uint8_t index, AccessName& name) {
  // The attribute index's bit 5 turns the screen on; the register is in the bits below it.
  if (file == VgaRegisterFile::Attribute) index = uint8_t(index & 0x1F);
  if (const char* words = VgaRegisterName(file, index)) {
    name.Format(": %02Xh %s", index, words);
  } else {
    name.Format(": %02Xh, no register", index);
  }
}

}  // namespace zirv::platform
