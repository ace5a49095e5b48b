// The two cascaded interrupt controllers: master at 20h/21h (IRQ 0-7, vectors 08h-0Fh),
// slave at A0h/A1h (IRQ 8-15, vectors 70h-77h) on the master's line 2.
#pragma once

#include <cstdint>

#include "platform/machine/device.h"

namespace zirv::platform {

class InterruptControllers : public PortDevice {
 public:
  // The command ports (the data ports follow each), and the command that ends the interrupt
  // in service.
  static constexpr uint16_t kMasterCommand = 0x20;
  static constexpr uint16_t kSlaveCommand = 0xA0;
  static constexpr uint8_t kEndOfInterrupt = 0x20;

  InterruptControllers();

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void NameAccess(const BusAccess& access, AccessName& name) const override;

  // A rising edge on line 0..15 sets its request bit. A card set to line 2 reaches the
  // master's input 2 and is taken there (vector 0Ah), as the BIOS's redirection makes it
  // appear to programs.
  void Request(int line);
  // The line the CPU would take now (request, unmasked, nothing of equal or higher priority
  // in service), or -1.
  int Deliverable() const {
    // Most calls find nothing unmasked pending; that answer must be cheap.
    if (!(irr_[0] & ~imr_[0]) && !(irr_[1] & ~imr_[1])) return -1;
    return FindDeliverable();
  }
  // The CPU takes the line: its request bit moves to in-service (for a slave line on both
  // controllers) and the vector number is returned.
  uint8_t Acknowledge(int line);

  uint8_t masterMask() const { return imr_[0]; }
  uint8_t slaveMask() const { return imr_[1]; }
  uint8_t inService(int chip) const { return isr_[chip]; }
  uint8_t requests(int chip) const { return irr_[chip]; }

 private:
  int FindDeliverable() const;
  void EndOfInterrupt(int chip);
  // The trace's words for a byte written to a controller's command port.
  static void NameCommand(uint8_t value, AccessName& name);

  uint8_t irr_[2] = {0, 0};
  uint8_t isr_[2] = {0, 0};
  uint8_t imr_[2] = {0, 0};
  uint8_t vectorBase_[2] = {0x08, 0x70};
  bool readIsr_[2] = {false, false};
  int initStep_[2] = {0, 0};  // position in an initialisation sequence (ICW2..ICW4)
  bool expectIcw3_[2] = {false, false};
  bool expectIcw4_[2] = {false, false};
  bool autoEoi_[2] = {false, false};
};

}  // namespace zirv::platform
