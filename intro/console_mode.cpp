#include "intro/internal/console_mode.h"

#include "platform/pc.h"

namespace zirv::intro {

ConsoleMode consoleMode;

namespace {

constexpr uint8_t kVideoService = 0x10;
constexpr uint8_t kSetMode = 0x00;
constexpr uint8_t kGetMode = 0x0F;
constexpr uint16_t kLoadFont8x8 = 0x1112;  // character generator: the 8x8 font, 43/50 lines
constexpr uint8_t kColourText80 = 3;
constexpr uint8_t kMonoText = 7;
constexpr uint8_t kStandardRows = 25;

// The BIOS keeps the number of text rows, less one, at 0040:0084.
constexpr pc::FarPtr kBiosRows{0x0084, 0x0040};

bool IsTextMode(uint8_t mode) { return mode <= kColourText80 || mode == kMonoText; }

uint8_t CurrentMode() {
  pc::Registers regs;
  regs.setAh(kGetMode);
  pc::Interrupt(kVideoService, regs);
  return uint8_t(regs.al() & 0x7Fu);  // bit 7 only says the screen was not cleared
}

void SetMode(uint8_t mode) {
  pc::Registers regs;
  regs.setAh(kSetMode);
  regs.setAl(mode);
  pc::Interrupt(kVideoService, regs);
}

}  // namespace

void InitConsole() {
  uint8_t mode = CurrentMode();
  if (!IsTextMode(mode)) {
    SetMode(kColourText80);
    mode = kColourText80;
  }
  consoleMode.startMode = mode;
  const uint8_t rowsLessOne = *pc::Memory(kBiosRows);
  consoleMode.startRows = rowsLessOne == 0 ? kStandardRows : uint8_t(rowsLessOne + 1);
}

void RestoreTextMode() {
  SetMode(consoleMode.startMode);
  if (consoleMode.startRows > kStandardRows) {
    // A screen of 43 or 50 lines comes back through the small font.
    pc::Registers regs;
    regs.setAx(kLoadFont8x8);
    regs.setBl(0);
    pc::Interrupt(kVideoService, regs);
  }
}

}  // namespace zirv::intro
