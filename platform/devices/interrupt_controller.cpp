#include "platform/devices/interrupt_controller.h"

namespace zirv::platform {

InterruptControllers::InterruptControllers() {
  // As the BIOS leaves them: only the timer, the keyboard and the cascade are unmasked.
  imr_[0] = 0xF8;
  imr_[1] = 0xFF;
}

void InterruptControllers::Request(int line) {
  if (line < 0 || line > 15) return;
  if (line >= 8) {
    irr_[1] = uint8_t(irr_[1] | (1u << (line - 8)));
  } else {
    irr_[0] = uint8_t(irr_[0] | (1u << line));
  }
}

// The end-of-interrupt commands (OCW2, bits 7-5): non-specific, or for the line in bits 2-0.
constexpr uint8_t kRotateOnEndOfInterrupt = 0xA0;
constexpr uint8_t kSpecificEndOfInterrupt = 0x60;
constexpr uint8_t kRotateOnSpecificEndOfInterrupt = 0xE0;

// The lowest-numbered set bit of a byte, or 8.
static int LowestBit(uint32_t bits) { return bits ? __builtin_ctz(bits) : 8; }

int InterruptControllers::FindDeliverable() const {
  // Fixed priorities, 0 highest on each controller. The slave's lines all come in on the
  // master's input 2, so on the whole they rank between lines 1 and 3.
  int slaveLine = -1;
  uint32_t slavePending = uint32_t(irr_[1] & ~imr_[1]);
  if (slavePending) {
    int request = LowestBit(slavePending);
    // The slave passes a request on only when nothing of equal or higher priority is in
    // service there.
    if (request < LowestBit(isr_[1])) slaveLine = request;
  }
  uint32_t masterPending = uint32_t(irr_[0] & ~imr_[0]);
  // The cascade input sees the slave's request unless it is masked itself.
  if (slaveLine >= 0 && !(imr_[0] & 0x04)) masterPending |= 0x04;
  if (!masterPending) return -1;
  int input = LowestBit(masterPending);
  if (input >= LowestBit(isr_[0])) return -1;  // equal or higher priority in service
  if (input != 2) return input;
  // Input 2 carries a card set to line 2 itself, or the slave.
  if (irr_[0] & ~imr_[0] & 0x04) return 2;
  return 8 + slaveLine;
}

uint8_t InterruptControllers::Acknowledge(int line) {
  if (line >= 8) {
    int bit = line - 8;
    irr_[1] = uint8_t(irr_[1] & ~(1u << bit));
    if (!autoEoi_[1]) isr_[1] = uint8_t(isr_[1] | (1u << bit));
    if (!autoEoi_[0]) isr_[0] = uint8_t(isr_[0] | 0x04);
    return uint8_t(vectorBase_[1] + bit);
  }
  irr_[0] = uint8_t(irr_[0] & ~(1u << line));
  if (!autoEoi_[0]) isr_[0] = uint8_t(isr_[0] | (1u << line));
  return uint8_t(vectorBase_[0] + line);
}

void InterruptControllers::EndOfInterrupt(int chip) {
  // Non-specific: the highest-priority in-service line of this controller (lowest number).
  int bit = LowestBit(isr_[chip]);
  if (bit < 8) isr_[chip] = uint8_t(isr_[chip] & ~(1u << bit));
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
      expectIcw3_[chip] = (value & 0x02) == 0;  // cascaded, not single
      expectIcw4_[chip] = (value & 0x01) != 0;
      autoEoi_[chip] = false;
      readIsr_[chip] = false;
      imr_[chip] = 0;
      isr_[chip] = 0;
      irr_[chip] = 0;
      return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
      if (value & 0x02) readIsr_[chip] = (value & 0x01) != 0;
      return;
    }
    // OCW2. Priority rotation is not modelled: the rotating forms end the interrupt like
    // their plain twins.
    switch (value & 0xE0) {
      case kEndOfInterrupt:
      case kRotateOnEndOfInterrupt:
        EndOfInterrupt(chip);
        break;
      case kSpecificEndOfInterrupt:
      case kRotateOnSpecificEndOfInterrupt:
        isr_[chip] = uint8_t(isr_[chip] & ~(1u << (value & 7)));
        break;
      default:
        break;
    }
    return;
  }
  switch (initStep_[chip]) {
    case 1:  // ICW2: vector base
      vectorBase_[chip] = uint8_t(value & 0xF8);
      initStep_[chip] = expectIcw3_[chip] ? 2 : (expectIcw4_[chip] ? 3 : 0);
      return;
    case 2:  // ICW3: cascade wiring, fixed on this board
      initStep_[chip] = expectIcw4_[chip] ? 3 : 0;
      return;
    case 3:  // ICW4
      autoEoi_[chip] = (value & 0x02) != 0;
      initStep_[chip] = 0;
      return;
    default:
      imr_[chip] = value;
  }
}

// ---- Trace names --------------------------------------------------------------------------

void InterruptControllers::NameAccess(const BusAccess& access, AccessName& name) const {
  const int chip = (access.port & 0x80) ? 1 : 0;
  name.Add(chip ? "pic slave " : "pic master ");
  if (!(access.port & 1)) {
    if (!access.write) {
      name.Add(readIsr_[chip] ? "in service" : "requests");
      return;
    }
    name.Add("command");
    NameCommand(uint8_t(access.value), name);
    return;
  }
  // The data port takes the initialisation words in turn, the mask otherwise.
  static constexpr const char* kSteps[4] = {"mask", "vector base", "cascade wiring", "mode"};
  name.Add(access.write ? kSteps[initStep_[chip] & 3] : "mask");
}

void InterruptControllers::NameCommand(uint8_t value, AccessName& name) {
  if (value & 0x10) {
    name.Add(": initialisation");
  } else if ((value & 0x18) == 0x08) {
    name.Add(": register select");
  } else if ((value & 0x60) == kEndOfInterrupt) {
    name.Add(": end of interrupt");
  } else if ((value & 0x60) == kSpecificEndOfInterrupt) {
    name.Format(": end of interrupt, line %d", value & 7);
  } else {
    name.Add(": priority");
  }
}

}  // namespace zirv::platform
