/*
 * Finds the wavetable card from ULTRASND, resets it and drives its voices, timer 1 and DRAM
 * through port writes. ParseUltrasnd must set cardPort before GusInit, which derives gusPorts from
 * it and resets the card; register access depends on both. The card keeps one selected voice and
 * one selected register, shared with the interrupt handlers. A voice operation therefore selects
 * and writes within one stretch of disabled interrupts. Voice operations and DRAM byte access
 * return with interrupts enabled, while the two timer functions restore the caller's flags.
 */
#include "sound/internal/gus_card.h"

#include <string>

#include "platform/pc.h"
#include "player/card_driver.h"

namespace zirv::sound {

using player::soundCard;

// All zero until GusSetPorts runs, so register access before that would go to port 0. The values
// are copies: a later change of cardPort needs GusSetPorts again.
GusPorts gusPorts;

namespace {

constexpr int kResetDelays = 10;
constexpr int kDelayReads = 7;

uint16_t Port(uint16_t offset) { return uint16_t(soundCard.cardPort + offset); }

// A text read as a decimal number the way the settings are read: leading blanks skipped, then
// nothing but digits. Gives false for anything else (an empty text included).
bool ReadDecimal(const std::string& text, uint32_t& value) {
  // On false, value keeps what the caller put there. Blanks after the digits are refused as well.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;
  uint32_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10u + uint32_t(text[i] - '0');
    // Tested after each digit, so v is at most 65,535 before the next multiplication and cannot
    // overflow.
    if (v > 0xFFFFu) return false;
  }
  value = v;
  return true;
}

// A text without a comma stays whole. "240,1" is thus reduced to "1", which ParseUltrasnd does not
// take for an IRQ because no comma follows it.
void DeleteThroughComma(std::string& text) {
  size_t comma = text.find(',');
  if (comma != std::string::npos) text.erase(0, comma + 1);
}

}  // namespace

// ---- Settings -----------------------------------------------------------------------------

uint16_t ParseUltrasnd() {
  // With "240,1,1,11,7" the port is 0x200 + 4 * 0x10 = 0x240, the text left after three deletions
  // is "11,7" and the IRQ is 11. A first field that is not a multiple of ten from 210 to 270 gives
  // 0 and leaves soundCard untouched.
  std::string text = pc::GetEnv("ULTRASND");
  uint32_t number = 0;
  if (!ReadDecimal(text.substr(0, 3), number)) number = 0;
  if (number < 210 || number > 270 || number % 10 != 0) return 0;
  const uint16_t port = uint16_t(0x200 + (number - 200) / 10 * 0x10);
  // Drop the port and the two DMA fields.
  for (int i = 0; i < 3; ++i) DeleteThroughComma(text);
  // An IRQ set beforehand wins over the variable. If it ends as 0, GusStart uses the PC timer as
  // its clock.
  if (soundCard.cardIrq == 0) {
    // The IRQ field counts only when a further field follows it.
    size_t comma = text.find(',');
    std::string field = comma == std::string::npos ? std::string() : text.substr(0, comma);
    uint32_t irq = 0;
    soundCard.cardIrq = ReadDecimal(field, irq) ? uint16_t(irq) : uint16_t(0);
  }
  soundCard.cardPort = port;
  return port;
}

// The latch port takes this code as the IRQ setting only after kGusMixSelectIrqLatch has gone to
// the mix control, as GusStart does.
uint8_t GusLatchCode(uint16_t irq) {
  switch (irq) {
    case 2:
      return 1;
    case 5:
      return 2;
    case 3:
      return 3;
    case 7:
      return 4;
    case 11:
      return 5;
    case 12:
      return 6;
    case 15:
      return 7;
    default:
      return 5;
  }
}

void GusInit() {
  soundCard.driverFamily = player::FamilyGus;
  // Must precede GusReset, whose register writes go through gusPorts.
  GusSetPorts();
  GusReset();
  GusReset();
}

void GusSetPorts() {
  gusPorts.voiceSelect = Port(kGusVoiceSelect);
  gusPorts.registerSelect = Port(kGusRegisterSelect);
  gusPorts.dataLow = Port(kGusDataLow);
  gusPorts.dataHigh = Port(kGusDataHigh);
  gusPorts.dramData = Port(kGusDramData);
}

// The values read are dropped; the time the port reads take is the delay. GusReset's ten calls in
// a row make 70 reads.
void GusDelay() {
  for (int i = 0; i < kDelayReads; ++i) pc::In8(Port(kGusDelayPort));
}

// ---- Plain register access ----------------------------------------------------------------

void GusSelectVoice(uint8_t voice) { pc::Out8(gusPorts.voiceSelect, voice); }

// The selection lasts until the next one, even across a change of voice. GusFinishRamps relies on
// this to read one register of several voices.
void GusSelectRegister(uint8_t reg) { pc::Out8(gusPorts.registerSelect, reg); }

void GusWrite8(uint8_t reg, uint8_t value) {
  GusSelectRegister(reg);
  pc::Out8(gusPorts.dataHigh, value);
}

// The 16-bit write at dataLow covers dataHigh too, the next port up.
void GusWrite16(uint8_t reg, uint16_t value) {
  GusSelectRegister(reg);
  pc::Out16(gusPorts.dataLow, value);
}

uint8_t GusRead8(uint8_t reg) {
  GusSelectRegister(reg);
  return pc::In8(gusPorts.dataHigh);
}

// Address 0x12345 gives 0x0246 in the first register and 0x45 << 9 = 0x8A00 in the second. Bits
// above 19 are dropped.
void GusWriteAddress(uint8_t firstReg, uint32_t address) {
  GusWrite16(firstReg, uint16_t((address >> 7) & 0x1FFFu));
  GusWrite16(uint8_t(firstReg + 1), uint16_t((address & 0x7Fu) << 9));
}

// ---- DRAM ---------------------------------------------------------------------------------

uint8_t GusPeek(uint32_t address) {
  pc::DisableInterrupts();
  GusWrite16(kGusDramAddressLow, uint16_t(address));
  GusWrite8(kGusDramAddressHigh, uint8_t(address >> 16));
  const uint8_t value = pc::In8(gusPorts.dramData);
  pc::EnableInterrupts();
  return value;
}

void GusPoke(uint32_t address, uint8_t value) {
  pc::DisableInterrupts();
  GusWrite16(kGusDramAddressLow, uint16_t(address));
  GusWrite8(kGusDramAddressHigh, uint8_t(address >> 16));
  pc::Out8(gusPorts.dramData, value);
  pc::EnableInterrupts();
}

// ---- Reset and voices ---------------------------------------------------------------------

void GusReset() {
  pc::DisableInterrupts();
  // 0 holds the card in reset and 1 releases it; both states get time to settle before the next
  // register write.
  GusWrite8(kGusReset, 0x00);
  for (int i = 0; i < kResetDelays; ++i) GusDelay();
  GusWrite8(kGusReset, 0x01);
  for (int i = 0; i < kResetDelays; ++i) GusDelay();
  GusWrite8(kGusDmaControl, 0);
  pc::In8(Port(kGusIrqStatus));
  GusDelay();
  GusWrite8(kGusDmaControl, 0);
  GusWrite8(kGusTimerSettings, 0);
  GusWrite8(kGusSamplingControl, 0);
  GusDelay();
  pc::In8(Port(kGusIrqStatus));
  pc::EnableInterrupts();

  // The two bytes a parked voice runs over.
  GusWrite8(kGusDramAddressHigh, 0);
  GusWrite16(kGusDramAddressLow, 0);
  pc::Out8(gusPorts.dramData, 0);
  // The high address bits written above still hold, so only the low half changes.
  GusWrite16(kGusDramAddressLow, 1);
  pc::Out8(gusPorts.dramData, 0);

  GusSetActiveVoices(13);

  // Needed again because GusSetActiveVoices returns with interrupts enabled.
  pc::DisableInterrupts();
  pc::In8(Port(kGusIrqStatus));
  GusDelay();
  // The card's interrupts come on only after its DMA, timer and sampling sources have been
  // switched off.
  GusWrite8(kGusReset, 0x07);  // run, DAC on, interrupts on
  GusDelay();
  pc::Out8(Port(kGusRegisterControl), 5);
  pc::Out8(Port(kGusMixControl), 0x0B);
  pc::Out8(Port(kGusLatches), 0);
  pc::Out8(Port(kGusRegisterControl), 0);
  GusDelay();
  pc::Out8(Port(kGusMixControl), kGusMixLatchesOn);
  pc::EnableInterrupts();
}

void GusShutdown() {
  GusReset();
  // Must follow GusReset, which leaves line in off.
  pc::Out8(Port(kGusMixControl), kGusMixAllOn);
}

namespace {
// Covers all 32 voices, active or not, and leaves voice 31 selected. The caller must have
// interrupts disabled.
void SilenceAllVoices() {
  for (uint8_t v = 0; v < 32; ++v) {
    GusSelectVoice(v);
    GusWrite8(kGusVoiceControl, kGusStopRequest);
    GusWrite8(kGusRampControl, kGusStopRequest);
    GusWrite16(kGusPosition, 0);
    GusWrite16(kGusPosition + 1, 0);
    GusWrite16(kGusVolume, 0);
  }
}

void ClearDmaTimerSampling() {
  GusWrite8(kGusDmaControl, 0);
  GusWrite8(kGusTimerSettings, 0);
  GusWrite8(kGusSamplingControl, 0);
}
}  // namespace

void GusSetActiveVoices(int16_t last) {
  pc::DisableInterrupts();
  SilenceAllVoices();
  // The card plays at least 14 voices.
  if (last < 13) last = 13;
  ClearDmaTimerSampling();
  // The register takes the index of the last voice with the two top bits set: 13 gives 0xCD. The
  // count also sets the card's mixing rate, so frequencies computed for another count play at a
  // different pitch.
  GusWrite8(kGusActiveVoices, uint8_t(uint8_t(last) | 0xC0));
  SilenceAllVoices();
  ClearDmaTimerSampling();
  pc::EnableInterrupts();
}

void GusSetFrequency(uint8_t voice, uint16_t value) {
  pc::DisableInterrupts();
  GusSelectVoice(voice);
  GusWrite16(kGusFrequency, value);
  pc::EnableInterrupts();
}

void GusSetPan(uint8_t voice, uint8_t pan) {
  pc::DisableInterrupts();
  GusSelectVoice(voice);
  GusWrite8(kGusPan, pan);
  pc::EnableInterrupts();
}

void GusSetVolume(uint8_t voice, uint16_t volume) {
  pc::DisableInterrupts();
  GusSelectVoice(voice);
  // A ramp still running would move the volume away from the value written next.
  GusWrite8(kGusRampControl, kGusStopRequest);
  GusWrite16(kGusVolume, volume);
  pc::EnableInterrupts();
}

void GusStopVoice(uint8_t voice) {
  pc::DisableInterrupts();
  GusSelectVoice(voice);
  GusWrite8(kGusRampControl, kGusStopRequest);
  // A stopped voice still puts out the sample it rests on, so its volume has to be 0 as well.
  GusWrite16(kGusVolume, 0);
  GusWrite8(kGusRampControl, kGusStopRequest);
  // Read back so that the loop and other mode bits survive: 0x28 becomes 0x0B.
  const uint8_t control = GusRead8(kGusRead | kGusVoiceControl);
  // Stopped and stop requested, with the wave IRQ taken away.
  GusWrite8(kGusVoiceControl, uint8_t((control & 0xDF) | 0x03));
  pc::EnableInterrupts();
}

void GusSetPosition(uint8_t voice, uint32_t address) {
  pc::DisableInterrupts();
  GusSelectVoice(voice);
  GusWriteAddress(kGusPosition, address);
  pc::EnableInterrupts();
}

void GusSetVoiceAddresses(uint8_t voice, uint8_t mode, uint32_t current, uint32_t loopStart,
                          uint32_t end) {
  pc::DisableInterrupts();
  GusSelectVoice(voice);
  // Each address takes two register writes; a running voice could meet a half-changed position or
  // end.
  GusWrite8(kGusVoiceControl, kGusStopRequest);
  GusWriteAddress(kGusPosition, current);
  GusWriteAddress(kGusLoopStart, loopStart);
  GusWriteAddress(kGusEnd, end);
  // Clearing bit 0, the stopped bit, sets the voice running at once. GusStop therefore calls
  // GusStopVoice afterwards.
  GusWrite8(kGusVoiceControl, uint8_t(mode & 0xFE));
  pc::EnableInterrupts();
}

void GusStartVoice(uint8_t voice, uint8_t mode, uint32_t start, uint32_t loopStart, uint32_t end,
                   uint16_t frequency, uint16_t volume) {
  pc::DisableInterrupts();
  GusSelectVoice(voice);
  GusWrite8(kGusRampControl, kGusStopRequest);
  GusWrite8(kGusVoiceControl, kGusStopRequest);
  GusWrite16(kGusFrequency, frequency);
  GusWriteAddress(kGusPosition, start);
  GusWriteAddress(kGusLoopStart, loopStart);
  GusWriteAddress(kGusEnd, end);
  GusWrite16(kGusVolume, volume);
  // Written last, so the voice starts only once its frequency, addresses and volume are in place.
  GusWrite8(kGusVoiceControl, uint8_t(mode & 0xFE));
  pc::EnableInterrupts();
}

// Both volumes are the upper 8 bits of the 16-bit volume, so from 0x40 is written as 0x4000. The
// ramp ends with that precision only, and GusFinishRamps then writes the exact target.
void GusRampVolume(uint8_t voice, uint16_t from, uint16_t to, uint8_t rate) {
  pc::DisableInterrupts();
  GusSelectVoice(voice);
  GusWrite8(kGusRampControl, kGusStopRequest);
  GusWrite16(kGusVolume, uint16_t(from << 8));
  GusWrite8(kGusRampRateRegister, rate);
  // The ramp runs between a lower start and an upper end; the direction says which it heads for.
  if (int16_t(to) > int16_t(from)) {
    GusWrite8(kGusRampEnd, uint8_t(to));
    GusWrite8(kGusRampStart, uint8_t(from));
    GusWrite8(kGusRampControl, kGusRampUp);
  } else {
    // Going from 0xA0 to 0x60 sets the end to 0xA0 and the start to 0x60, with the direction down.
    // Equal volumes come here too.
    GusWrite8(kGusRampEnd, uint8_t(from));
    GusWrite8(kGusRampStart, uint8_t(to));
    GusWrite8(kGusRampControl, kGusRampDown);
  }
  pc::EnableInterrupts();
}

// ---- Timer --------------------------------------------------------------------------------

void GusStartTimer(uint8_t count) {
  // Restoring the flags keeps interrupts disabled for a caller that had them so.
  const uint16_t flags = pc::SaveFlags();
  pc::DisableInterrupts();
  pc::In8(Port(kGusIrqStatus));
  // The timer counts up and expires on overflow: a count of 20 loads 236 and expires after 20
  // steps of 80 microseconds, 625 times a second. A count of 0 loads 0, which is 256 steps.
  GusWrite8(kGusTimer1Count, uint8_t(256u - count));
  GusWrite8(kGusTimerSettings, 0x04);
  // The control port picks timer register 4, and the 1 sent to the data port starts timer 1.
  pc::Out8(Port(kGusTimerControl), 0x04);
  pc::Out8(Port(kGusTimerData), 0x01);
  // Taking the enable away and giving it back clears anything pending and arms the IRQ.
  GusSelectRegister(kGusTimerSettings);
  // One selection serves both writes. GusTimerInterrupt repeats this pair to acknowledge each
  // expiry.
  pc::Out8(gusPorts.dataHigh, 0x00);
  pc::Out8(gusPorts.dataHigh, 0x04);
  pc::RestoreFlags(flags);
}

// Stops the timers' interrupts, not the timers: register 45h without its enables keeps timer 1
// from raising the line, and 80h at the timer data port clears the flags, while timer 1 goes on
// counting until GusStartTimer sets it up again.
void GusStopTimers() {
  const uint16_t flags = pc::SaveFlags();
  pc::DisableInterrupts();
  pc::In8(Port(kGusIrqStatus));
  // The enable goes before the flags are cleared; otherwise timer 1, still counting, could expire
  // in between and leave an interrupt pending.
  GusWrite8(kGusTimerSettings, 0x00);
  pc::Out8(Port(kGusTimerControl), 0x04);
  pc::Out8(Port(kGusTimerData), 0x80);
  pc::In8(Port(kGusIrqStatus));
  pc::RestoreFlags(flags);
}

}  // namespace zirv::sound
