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
  for (uint8_t i = 0; i < 16; ++i) {
    // The first 16 are the text colours; brown's green is halved as on the real card.
    static constexpr uint8_t kText[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                          0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    EgaColour(kText[i], p + i * 3);
  }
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
  switch (port) {
    case 0x3DA:
      attributeData_ = false;  // reading the status register resets the attribute flip-flop
      return Status();
    case 0x3C9: {
      uint8_t value = dac_[readIndex_ * 3u + readComponent_];
      if (++readComponent_ == 3) {
        readComponent_ = 0;
        readIndex_ = uint8_t(readIndex_ + 1);
      }
      return value;
    }
    case 0x3C7:
      return dacReading_ ? 0x03 : 0x00;
    case 0x3C8:
      return writeIndex_;
    case 0x3C6:
      return pelMask_;
    case 0x3C0:
      return attributeIndex_;
    case 0x3C1:
      return attribute_[attributeIndex_ & 0x1F];
    case 0x3C4:
      return sequencerIndex_;
    case 0x3C5:
      return sequencer_[sequencerIndex_ & 7];
    case 0x3CC:
      return misc_;
    case 0x3CE:
      return graphicsIndex_;
    case 0x3CF:
      return graphics_[graphicsIndex_ & 15];
    case 0x3D4:
      return crtcIndex_;
    case 0x3D5:
      return crtc_[crtcIndex_ & 31];
    default:
      return 0xFF;
  }
}

void Vga::Out8(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C9:
      // The DAC takes a colour when its blue arrives; then the index moves on.
      pending_[writeComponent_] = uint8_t(value & 0x3F);
      if (++writeComponent_ == 3) {
        std::memcpy(&dac_[writeIndex_ * 3u], pending_, 3);
        writeComponent_ = 0;
        writeIndex_ = uint8_t(writeIndex_ + 1);
      }
      return;
    case 0x3C8:
      writeIndex_ = value;
      writeComponent_ = 0;
      dacReading_ = false;
      return;
    case 0x3C7:
      readIndex_ = value;
      readComponent_ = 0;
      dacReading_ = true;
      return;
    case 0x3C6:
      pelMask_ = value;
      return;
    case 0x3C0:
      if (attributeData_) {
        attribute_[attributeIndex_ & 0x1F] = value;
      } else {
        attributeIndex_ = value;
      }
      attributeData_ = !attributeData_;
      return;
    case 0x3C2:
      misc_ = value;
      return;
    case 0x3C4:
      sequencerIndex_ = value;
      return;
    case 0x3C5:
      sequencer_[sequencerIndex_ & 7] = value;
      return;
    case 0x3CE:
      graphicsIndex_ = value;
      return;
    case 0x3CF:
      graphics_[graphicsIndex_ & 15] = value;
      return;
    case 0x3D4:
      crtcIndex_ = value;
      return;
    case 0x3D5:
      crtc_[crtcIndex_ & 31] = value;
      return;
    default:
      return;  // the rest of the card's registers take no part here
  }
}

}  // namespace zirv::platform
