/*
 * Describes the card's registers and ports by searching two constant tables from the front.
 * Register lookups and the width query share one search, so a register's read and write numbers
 * give the same entry. Port offsets have their own search, because their wording can depend on the
 * direction of the access. Nothing here changes at run time, and the pointers handed out refer to
 * static data, so they stay valid and must not be freed.
 */
#include "platform/devices/gf1_registers.h"

namespace zirv::platform {

namespace {

// An enumerator without a row here is unknown to both register functions. Row order is free, since
// the numbers are distinct.
constexpr Gf1RegisterInfo kRegisters[] = {
    {Gf1Register::VoiceControl, false, "voice control"},
    {Gf1Register::Frequency, true, "frequency"},
    {Gf1Register::StartHigh, true, "start address high"},
    {Gf1Register::StartLow, true, "start address low"},
    {Gf1Register::EndHigh, true, "end address high"},
    {Gf1Register::EndLow, true, "end address low"},
    {Gf1Register::RampRate, false, "ramp rate"},
    {Gf1Register::RampStart, false, "ramp start"},
    {Gf1Register::RampEnd, false, "ramp end"},
    {Gf1Register::Volume, true, "volume"},
    {Gf1Register::CurrentHigh, true, "current address high"},
    {Gf1Register::CurrentLow, true, "current address low"},
    {Gf1Register::Pan, false, "pan"},
    {Gf1Register::RampControl, false, "ramp control"},
    {Gf1Register::ActiveVoices, false, "active voices"},
    {Gf1Register::IrqSource, false, "irq source"},
    {Gf1Register::DmaControl, false, "dma control"},
    {Gf1Register::DmaAddress, true, "dma address"},
    {Gf1Register::DramAddressLow, true, "dram address low"},
    {Gf1Register::DramAddressHigh, false, "dram address high"},
    {Gf1Register::TimerControl, false, "timer control"},
    {Gf1Register::Timer1Count, false, "timer 1 count"},
    {Gf1Register::Timer2Count, false, "timer 2 count"},
    {Gf1Register::SamplingFrequency, false, "sampling frequency"},
    {Gf1Register::SamplingControl, false, "sampling control"},
    {Gf1Register::JoystickTrim, false, "joystick trim"},
    {Gf1Register::Reset, false, "reset"},
};

struct PortName {
  Gf1Port offset;
  const char* read;
  const char* write;
};

// Both wordings are filled in even where they agree, because a null result means the offset has no
// row. 106h has one, so it gets a name.
constexpr PortName kPorts[] = {
    {Gf1Port::MixControl, "mix control", "mix control"},
    {Gf1Port::IrqStatus, "irq status", "irq status"},
    {Gf1Port::TimerControl, "timer status", "timer select"},
    {Gf1Port::TimerData, "timer data", "timer data"},
    {Gf1Port::Latch, "latch", "latch"},
    {Gf1Port::RegisterControl, "register control", "register control"},
    {Gf1Port::MidiControl, "midi status", "midi control"},
    {Gf1Port::MidiData, "midi data", "midi data"},
    {Gf1Port::VoiceSelect, "voice select", "voice select"},
    {Gf1Port::RegisterSelect, "register select", "register select"},
    {Gf1Port::DataLow, "data low", "data low"},
    {Gf1Port::DataHigh, "data high", "data high"},
    {Gf1Port::Unused, "port 106h, no register", "port 106h, no register"},
    {Gf1Port::DramData, "dram data", "dram data"},
};

}  // namespace

const Gf1RegisterInfo* FindGf1Register(uint8_t number) {
  // 89h becomes 09h, the volume. C1h keeps its top bit, as 41h is not below 10h, and so matches no
  // row.
  if ((number & kGf1ReadRegister) && (number & 0x7F) < 0x10) number = uint8_t(number & 0x7F);
  for (const Gf1RegisterInfo& r : kRegisters) {
    if (uint8_t(r.number) == number) return &r;
  }
  return nullptr;
}

bool Gf1RegisterIsWord(uint8_t number) {
  const Gf1RegisterInfo* r = FindGf1Register(number);
  // An unknown number gives false, just as a byte-wide register does; only FindGf1Register tells
  // them apart.
  return r && r->word;
}

const char* Gf1PortName(uint16_t offset, bool write) {
  for (const PortName& p : kPorts) {
    // Offset 008h gives "timer select" for a write and "timer status" for a read.
    if (uint16_t(p.offset) == offset) return write ? p.write : p.read;
  }
  return nullptr;
}

}  // namespace zirv::platform
