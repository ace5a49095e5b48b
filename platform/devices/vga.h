// The VGA as the program sees it: display memory at A000h (mode 13h) and B800h (text), the
// 6-bit colour look-up table behind 3C7h/3C8h/3C9h, and the input status register 3DAh with
// the vertical retrace of a 70.086 Hz frame. The monitor samples memory and colours at the
// start of every retrace.
#pragma once

#include <array>
#include <cstdint>

#include "platform/devices/vga_registers.h"
#include "platform/machine/device.h"
#include "platform/machine/machine.h"

namespace zirv::platform {

class Vga : public Component, public PortDevice, public ClockedDevice {
 public:
  // Dot clock 25.175 MHz, 800 dots a line, 449 lines a frame (the 400-line timing of mode 13h
  // and the 80x25 text mode).
  static constexpr uint64_t kDotHz = 25175000;
  static constexpr uint64_t kDotsPerLine = 800;
  static constexpr uint64_t kLinesPerFrame = 449;
  static constexpr uint64_t kDisplayLines = 400;
  static constexpr uint64_t kRetraceLine = 412;  // retrace lines 412 and 413 of each frame
  static constexpr uint64_t kRetraceLines = 2;

  explicit Vga(Machine& machine);
  ~Vga() override;

  // The BIOS video service's mode set: 13h clears A000:0000 (64 KB) and loads the default
  // 256-colour palette; 03h (and the other colour text modes) blanks the text memory at
  // B800:0000 with attribute 07h and loads the text palette. Bit 7 of the mode keeps the
  // memory as it is.
  void SetMode(uint8_t mode);
  uint8_t mode() const { return mode_; }

  // 256 triples red, green, blue, 6 bits each.
  const uint8_t* dac() const { return dac_.data(); }
  // The colour register each of the 16 attribute colours shows, as the attribute controller
  // is set at a mode set (brown's green halved, as on the real card).
  static constexpr uint8_t kAttributeColours[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  // Retraces begun since power-on.
  uint64_t retraces() const { return retraces_; }
  // The moment retrace `k` (0 = the first after power-on) begins and ends.
  static Ticks RetraceStart(uint64_t k);
  static Ticks RetraceEnd(uint64_t k);

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  bool IsStatusPort(uint16_t port) const override { return VgaPort(port) == VgaPort::InputStatus1; }
  void NameAccess(const BusAccess& access, AccessName& name) const override;

  Ticks NextEvent() const override { return inRetrace_ ? retraceEnd_ : retraceStart_; }
  void RunEvent(Ticks now) override;

 private:
  static Ticks LineStart(uint64_t line);
  void ScheduleFrame(uint64_t k);
  uint8_t Status() const;
  void LoadGraphicsPalette();
  void LoadTextPalette();
  uint8_t ReadDacData();
  void WriteDacData(uint8_t value);
  void WriteAttribute(uint8_t value);
  // The trace's words for a register of a file reached at an index or data port.
  static void NameRegister(VgaRegisterFile file, uint8_t index, AccessName& name);

  Machine& machine_;
  uint8_t mode_ = 0x03;
  std::array<uint8_t, 768> dac_{};
  uint8_t writeIndex_ = 0;
  uint8_t writeComponent_ = 0;
  uint8_t readIndex_ = 0;
  uint8_t readComponent_ = 0;
  uint8_t pending_[3] = {0, 0, 0};  // red and green wait for blue
  bool dacReading_ = false;         // the last selection was for reading (3C7h state)
  uint8_t pelMask_ = 0xFF;

  // Registers the program does not use are kept so that reads give back what was written.
  uint8_t sequencerIndex_ = 0;
  std::array<uint8_t, 8> sequencer_{};
  uint8_t graphicsIndex_ = 0;
  std::array<uint8_t, 16> graphics_{};
  uint8_t crtcIndex_ = 0;
  std::array<uint8_t, 32> crtc_{};
  uint8_t attributeIndex_ = 0;
  bool attributeData_ = false;  // the attribute flip-flop: next write to 3C0h is data
  std::array<uint8_t, 32> attribute_{};
  uint8_t misc_ = 0x67;

  // The frame being scanned: its retrace number and the moments that shape the status bits.
  uint64_t frame_ = 0;
  bool inRetrace_ = false;
  Ticks retraceStart_ = 0;
  Ticks retraceEnd_ = 0;
  Ticks blankStart_ = 0;  // display disabled from here ...
  Ticks blankEnd_ = 0;    // ... and, for the previous frame, until here
  uint64_t retraces_ = 0;
};

}  // namespace zirv::platform
