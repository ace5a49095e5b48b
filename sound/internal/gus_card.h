// The wavetable card as the program reaches it: its settings from ULTRASND, its ports and
// registers, reset, the number of active voices, the voice and timer register operations that
// playback uses, and DRAM byte access. Every register sequence runs with interrupts disabled,
// because the card's interrupt handlers select voices and registers themselves.
#pragma once

#include <array>
#include <cstdint>

namespace zirv::sound {

// Ports relative to cardPort.
constexpr uint16_t kGusMixControl = 0x000;
constexpr uint16_t kGusIrqStatus = 0x006;
constexpr uint16_t kGusTimerControl = 0x008;
constexpr uint16_t kGusTimerData = 0x009;
constexpr uint16_t kGusLatches = 0x00B;
constexpr uint16_t kGusRegisterControl = 0x00F;
constexpr uint16_t kGusDelayPort = 0x100;
constexpr uint16_t kGusVoiceSelect = 0x102;
constexpr uint16_t kGusRegisterSelect = 0x103;
constexpr uint16_t kGusDataLow = 0x104;
constexpr uint16_t kGusDataHigh = 0x105;
constexpr uint16_t kGusDramData = 0x107;

// Global registers.
constexpr uint8_t kGusActiveVoices = 0x0E;
constexpr uint8_t kGusDmaControl = 0x41;
constexpr uint8_t kGusDramAddressLow = 0x43;
constexpr uint8_t kGusDramAddressHigh = 0x44;
constexpr uint8_t kGusTimerSettings = 0x45;
constexpr uint8_t kGusTimer1Count = 0x46;
constexpr uint8_t kGusSamplingControl = 0x49;
constexpr uint8_t kGusReset = 0x4C;

// Voice registers of the selected voice; a read selects the number plus kGusRead.
constexpr uint8_t kGusVoiceControl = 0x00;
constexpr uint8_t kGusFrequency = 0x01;
constexpr uint8_t kGusLoopStart = 0x02;  // and 0x03
constexpr uint8_t kGusEnd = 0x04;        // and 0x05
constexpr uint8_t kGusRampRateRegister = 0x06;
constexpr uint8_t kGusRampStart = 0x07;
constexpr uint8_t kGusRampEnd = 0x08;
constexpr uint8_t kGusVolume = 0x09;
constexpr uint8_t kGusPosition = 0x0A;  // and 0x0B
constexpr uint8_t kGusPan = 0x0C;
constexpr uint8_t kGusRampControl = 0x0D;
constexpr uint8_t kGusRead = 0x80;

// Values written to the voice and ramp controls.
constexpr uint8_t kGusStopRequest = 0x02;
constexpr uint8_t kGusModeLoop = 0x08;
constexpr uint8_t kGusModeOnce = 0x00;
constexpr uint8_t kGusRampUp = 0x00;
constexpr uint8_t kGusRampDown = 0x40;

// Mix control values.
constexpr uint8_t kGusMixLatchesOn = 0x09;       // line out on, line in off, latches enabled
constexpr uint8_t kGusMixSelectIrqLatch = 0x49;  // the same, next latch write goes to the IRQ latch
constexpr uint8_t kGusMixAllOn = 0x08;           // line in and line out on

// The card's sample memory.
constexpr uint32_t kGusDramBytes = 1u << 20;

// The five ports from +102h on, derived from cardPort.
struct GusPorts {
  uint16_t voiceSelect = 0;
  uint16_t registerSelect = 0;
  uint16_t dataLow = 0;
  uint16_t dataHigh = 0;
  uint16_t dramData = 0;
};

extern GusPorts gusPorts;

// ULTRASND read into cardPort and (when it is still 0) cardIrq; gives the port or 0.
uint16_t ParseUltrasnd();
// The latch code for an IRQ line: 2, 5, 3, 7, 11, 12, 15 give 1..7, every other line 5.
uint8_t GusLatchCode(uint16_t irq);

void GusInit();
void GusSetPorts();
void GusDelay();
uint8_t GusPeek(uint32_t address);
void GusPoke(uint32_t address, uint8_t value);
void GusReset();
void GusShutdown();
void GusSetActiveVoices(int16_t last);

void GusSetFrequency(uint8_t voice, uint16_t value);
void GusSetPan(uint8_t voice, uint8_t pan);
void GusSetVolume(uint8_t voice, uint16_t volume);
void GusStopVoice(uint8_t voice);
void GusSetPosition(uint8_t voice, uint32_t address);
void GusSetVoiceAddresses(uint8_t voice, uint8_t mode, uint32_t current, uint32_t loopStart,
                          uint32_t end);
void GusStartVoice(uint8_t voice, uint8_t mode, uint32_t start, uint32_t loopStart, uint32_t end,
                   uint16_t frequency, uint16_t volume);
void GusRampVolume(uint8_t voice, uint16_t from, uint16_t to, uint8_t rate);

void GusStartTimer(uint8_t count);
void GusStopTimers();

// Register access without any interrupt handling, for sequences that already run with
// interrupts disabled (and for the interrupt handlers, which never meet each other).
void GusSelectVoice(uint8_t voice);
void GusSelectRegister(uint8_t reg);
void GusWrite8(uint8_t reg, uint8_t value);
void GusWrite16(uint8_t reg, uint16_t value);
uint8_t GusRead8(uint8_t reg);
// A DRAM address in a register pair: bits 19..7 in the first, bits 6..0 above the 9-bit
// fraction in the second.
void GusWriteAddress(uint8_t firstReg, uint32_t address);

}  // namespace zirv::sound
