// The BIOS as it stands after power-on: the vector table with its own handlers (timer tick,
// keyboard, video service, the other hardware lines and the unused vectors), and the BIOS
// data area at 0040:0000 with the tick count, the keyboard buffer and the video mode.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine/machine.h"

namespace zirv::platform {

class Bios : public Component {
 public:
  // The BIOS data area and what lives in it.
  static constexpr uint16_t kDataSegment = 0x0040;
  static constexpr uint16_t kEquipment = 0x0010;
  static constexpr uint16_t kMemorySize = 0x0013;
  static constexpr uint16_t kShiftFlags = 0x0017;
  static constexpr uint16_t kKeyHead = 0x001A;
  static constexpr uint16_t kKeyTail = 0x001C;
  static constexpr uint16_t kKeyBuffer = 0x001E;
  static constexpr uint16_t kKeyBufferStart = 0x0080;
  static constexpr uint16_t kKeyBufferEnd = 0x0082;
  static constexpr uint16_t kVideoMode = 0x0049;
  static constexpr uint16_t kColumns = 0x004A;
  static constexpr uint16_t kPageSize = 0x004C;
  static constexpr uint16_t kActivePage = 0x0062;
  static constexpr uint16_t kTickCount = 0x006C;
  static constexpr uint16_t kMidnight = 0x0070;
  static constexpr uint16_t kRows = 0x0084;
  static constexpr uint16_t kKeyboardStatus = 0x0096;  // bit 0: inside E1h, bit 1: after E0h
  // A day of timer ticks at 1,193,182 / 65,536 Hz: the count goes back to 0 at this value.
  static constexpr uint32_t kTicksPerDay = 0x1800B0;
  // The poll key under which tick count reads are told to the machine.
  static constexpr uint32_t kTickPollKey = 0x0040006Cu;

  explicit Bios(Machine& machine);
  ~Bios() override;

  uint32_t tickCount() const;
  void SetTickCount(uint32_t count);
  // The BIOS keyboard buffer: a word is the character in the low byte and the scan code in
  // the high byte. PutKey is false (the key is lost) when the buffer is full.
  bool TakeKey(uint16_t& key);
  bool PutKey(uint16_t key);
  uint8_t videoMode() const;
  // The cursor of the first text page: 0040:0050 (column) and 0040:0051 (row).
  static constexpr uint16_t kCursor = 0x0050;
  // The screen of the colour text modes, B800:0000.
  static constexpr uint32_t kTextScreen = 0xB8000;

  // The video service's teletype output, the way DOS's console output reaches the screen in
  // a colour text mode: each character at the cursor (its cell's attribute kept), the cursor
  // moved on, and the screen scrolled up at its last row. A line ends with '\n' as the
  // program writes it (a new line at column 0); '\r' goes to column 0, '\b' one back, a tab
  // to the next multiple of 8. In any other mode the screen is left as it is.
  void WriteTeletype(std::string_view text);

  // The default handlers' work, also reached directly by tests.
  void TimerTick();
  void KeyboardCode(uint8_t scanCode);
  void VideoService(pc::Registers& regs);

 private:
  // The video service's functions, by the number in AH; a number with no row leaves the
  // registers alone.
  struct VideoFunction {
    uint8_t number;
    const char* name;
    void (Bios::*run)(pc::Registers&);
  };
  static const VideoFunction kVideoFunctions[];
  void SetModeFunction(pc::Registers& regs);
  void GetModeFunction(pc::Registers& regs);
  void DisplayCombination(pc::Registers& regs);

  uint8_t* Data(uint16_t offset) const;
  uint16_t Word(uint16_t offset) const;
  void SetWord(uint16_t offset, uint16_t value);
  void SetVideoMode(uint8_t mode);
  // The teletype's steps (bios_teletype.cpp).
  void TeletypeNewLine(uint8_t& row, uint8_t rows, uint16_t columns);

  Machine& machine_;
};

}  // namespace zirv::platform
