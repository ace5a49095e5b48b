// The GF1's ports and registers as the card maker numbers them, with the words the trace
// gives them. Written from the card's side: the driver keeps its own numbers, so each checks
// the other.
#pragma once

#include <cstdint>

namespace zirv::platform {

// Ports, as offsets from the card's base.
enum class Gf1Port : uint16_t {
  MixControl = 0x000,
  IrqStatus = 0x006,
  TimerControl = 0x008,  // selects what the timer data port reaches; the timer status on reads
  TimerData = 0x009,
  Latch = 0x00B,  // the IRQ or the DMA latch, as the mix control chose
  RegisterControl = 0x00F,
  MidiControl = 0x100,  // the MIDI status on reads, which drivers take as a delay
  MidiData = 0x101,
  VoiceSelect = 0x102,
  RegisterSelect = 0x103,
  DataLow = 0x104,  // or the whole 16 bits
  DataHigh = 0x105,
  Unused = 0x106,
  DramData = 0x107,
};

// Registers, chosen at the register select port: 00h-0Dh are the selected voice's, the rest
// the card's own.
enum class Gf1Register : uint8_t {
  VoiceControl = 0x00,
  Frequency = 0x01,
  StartHigh = 0x02,
  StartLow = 0x03,
  EndHigh = 0x04,
  EndLow = 0x05,
  RampRate = 0x06,
  RampStart = 0x07,
  RampEnd = 0x08,
  Volume = 0x09,
  CurrentHigh = 0x0A,
  CurrentLow = 0x0B,
  Pan = 0x0C,
  RampControl = 0x0D,
  ActiveVoices = 0x0E,
  IrqSource = 0x0F,
  DmaControl = 0x41,
  DmaAddress = 0x42,
  DramAddressLow = 0x43,
  DramAddressHigh = 0x44,
  TimerControl = 0x45,
  Timer1Count = 0x46,
  Timer2Count = 0x47,
  SamplingFrequency = 0x48,
  SamplingControl = 0x49,
  JoystickTrim = 0x4B,
  Reset = 0x4C,
};

// The registers below 10h are read at their number plus this; the card's others at their own.
constexpr uint8_t kGf1ReadRegister = 0x80;
// Registers below this number belong to the selected voice.
constexpr uint8_t kGf1VoiceRegisters = 0x0E;
// The number a register below 10h is read at.
constexpr uint8_t Gf1ReadNumber(Gf1Register r) { return uint8_t(uint8_t(r) | kGf1ReadRegister); }

struct Gf1RegisterInfo {
  Gf1Register number;
  bool word;  // takes 16 bits; the others take the byte written to the high data port
  const char* name;
};

// The register a number selects (a read number such as 89h included), or nullptr for a
// number with no register behind it.
const Gf1RegisterInfo* FindGf1Register(uint8_t number);
// Whether the register a number selects takes 16 bits.
bool Gf1RegisterIsWord(uint8_t number);
// The words for a port offset, read or written, or nullptr for one the card does not answer.
const char* Gf1PortName(uint16_t offset, bool write);

}  // namespace zirv::platform
