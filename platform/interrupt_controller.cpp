#include "platform/interrupt_controller.h"

namespace zirv::platform {

InterruptControllers::InterruptControllers() {
  // As the BIOS leaves them: only the timer, the keyboard and the cascade are unmasked.
  imr_[0] = 0xF8;
  imr_[1] = 0xFF;
}

int InterruptControllers::Rank(int line) {
  if (line < 2) return line;
  if (line >= 8) return line - 6;  // 8..15 rank 2..9, inside the master's line 2
  if (line == 2) return 2;
  return line + 7;  // 3..7 rank 10..14
}

bool InterruptControllers::Blocked(int line) const {
  // Blocked by anything of equal or higher priority in service on the master; a slave line is
  // also blocked by the slave's own in-service lines of equal or higher priority.
  int masterLine = line >= 8 ? 2 : line;
  for (int l = 0; l <= masterLine; ++l) {
    if (isr_[0] & (1u << l)) return true;
  }
  if (line >= 8) {
    for (int l = 0; l <= line - 8; ++l) {
      if (isr_[1] & (1u << l)) return true;
    }
  }
  return false;
}

void InterruptControllers::Request(int line) {
  if (line < 0 || line > 15) return;
  if (line >= 8) {
    irr_[1] = uint8_t(irr_[1] | (1u << (line - 8)));
  } else {
    irr_[0] = uint8_t(irr_[0] | (1u << line));
  }
}

int InterruptControllers::Deliverable() const {
  int best = -1;
  int bestRank = 100;
  for (int line = 0; line < 16; ++line) {
    if (line == 2) continue;  // the cascade carries the slave's lines
    int chip = line >= 8 ? 1 : 0;
    int bit = line & 7;
    if (!(irr_[chip] & (1u << bit))) continue;
    if (imr_[chip] & (1u << bit)) continue;
    if (chip == 1 && (imr_[0] & 0x04)) continue;
    if (Blocked(line)) continue;
    int r = Rank(line);
    if (r < bestRank) {
      bestRank = r;
      best = line;
    }
  }
  return best;
}

uint8_t InterruptControllers::Acknowledge(int line) {
  if (line >= 8) {
    int bit = line - 8;
    irr_[1] = uint8_t(irr_[1] & ~(1u << bit));
    isr_[1] = uint8_t(isr_[1] | (1u << bit));
    isr_[0] = uint8_t(isr_[0] | 0x04);
    return uint8_t(vectorBase_[1] + bit);
  }
  irr_[0] = uint8_t(irr_[0] & ~(1u << line));
  isr_[0] = uint8_t(isr_[0] | (1u << line));
  return uint8_t(vectorBase_[0] + line);
}

void InterruptControllers::EndOfInterrupt(int chip) {
  // Non-specific: the highest-priority in-service line of this controller (lowest number).
  for (int bit = 0; bit < 8; ++bit) {
    if (isr_[chip] & (1u << bit)) {
      isr_[chip] = uint8_t(isr_[chip] & ~(1u << bit));
      return;
    }
  }
}

uint8_t InterruptControllers::In8(uint16_t port) {
  int chip = (port & 0x80) ? 1 : 0;
  if (port & 1) return imr_[chip];
  return readIsr_[chip] ? isr_[chip] : irr_[chip];
}

void InterruptControllers::Out8(uint16_t port, uint8_t value) {
  int chip = (port & 0x80) ? 1 : 0;
  if ((port & 1) == 0) {
    if (value & 0x10) {  // ICW1 starts an initialisation sequence
      initStep_[chip] = 1;
      expectIcw4_[chip] = (value & 0x01) != 0;
      imr_[chip] = 0;
      isr_[chip] = 0;
      irr_[chip] = 0;
      return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
      if (value & 0x02) readIsr_[chip] = (value & 0x01) != 0;
      return;
    }
    // OCW2
    uint8_t command = uint8_t(value & 0xE0);
    if (command == 0x20) {
      EndOfInterrupt(chip);
    } else if (command == 0x60) {  // specific EOI
      isr_[chip] = uint8_t(isr_[chip] & ~(1u << (value & 7)));
    }
    return;
  }
  switch (initStep_[chip]) {
    case 1:
      vectorBase_[chip] = uint8_t(value & 0xF8);
      initStep_[chip] = 2;
      return;
    case 2:  // ICW3 (cascade wiring)
      initStep_[chip] = expectIcw4_[chip] ? 3 : 0;
      return;
    case 3:  // ICW4
      initStep_[chip] = 0;
      return;
    default:
      imr_[chip] = value;
  }
}

}  // namespace zirv::platform
