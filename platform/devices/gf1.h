// The wavetable card's GF1 chip as the program reaches it through its ports: 1 MB of sample
// DRAM, 32 voices that play 8-bit or 16-bit data forwards, backwards, once, looped or
// back and forth, with linear interpolation between neighbouring samples, a logarithmic
// volume that hardware ramps move, a pan position per voice, output at the rate the number
// of active voices gives, timer 1 and timer 2 with their flags, and an IRQ line chosen
// through the latch.
//
// Ports, from the base 2x0h: +0 mix control, +6 IRQ status, +8/+9 timer control and data,
// +Bh IRQ/DMA latch, +Fh register control, +100h MIDI status (read only as a delay),
// +102h voice select, +103h register select, +104h data low (or the whole 16 bits),
// +105h data high, +107h DRAM data.
//
// Output is rendered lazily: before time moves on (and before every port access) the chip
// renders its frames up to that moment with the registers that held, so every write takes
// effect at its own virtual instant. Frames go to the machine's audio sinks as signed
// 16-bit stereo at the current rate (44,100 Hz with 14 active voices).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/gf1_registers.h"
#include "platform/machine/device.h"
#include "platform/machine/machine.h"

namespace zirv::platform {

struct Gf1Settings {
  uint16_t port = 0x240;
  // What the environment tells programs (the card itself learns its line from the latch).
  int dma = 3;
  int irq = 5;  // 0: the card is described without an IRQ
};

// The kinds the card table offers: "gus" (IRQ 5) and "gus-pit" (no IRQ, so programs clock
// themselves from the PC timer). nullptr for another kind.
const Gf1Settings* Gf1Defaults(const std::string& kind);
// The settings of a card entry, its port= and irq= overrides applied; throws
// std::invalid_argument with a message for a bad kind or value.
Gf1Settings Gf1SettingsFor(const CardConfig& card);
// The ULTRASND value that describes the card: "240,3,3,5,5" (port, the two DMA channels, the
// two IRQ lines).
std::string Gf1Environment(const Gf1Settings& settings);
std::string UltrasndFor(const CardConfig& card);
// The card table's environment entry: the ULTRASND value, empty for other variables; bad
// settings throw std::invalid_argument whichever variable is asked for.
std::string Gf1CardEnvironment(const CardConfig& card, const std::string& variable);
// Builds the card into a machine.
void InstallGf1(Machine& machine, const CardConfig& card);

class Gf1 : public Component, public PortDevice, public ClockedDevice {
 public:
  static constexpr uint32_t kDramBytes = 1u << 20;
  static constexpr int kVoices = 32;
  static constexpr int kMinActiveVoices = 14;
  // The chip visits one voice every 1.619695497 microseconds, so a frame of n voices lasts
  // n times that: 617,400 / n frames a second (44,100 Hz at 14 voices, 30,870 at 20).
  static constexpr uint32_t kVoiceVisitsPerSecond = 617400;

  Gf1(Machine& machine, uint16_t port);
  ~Gf1() override;

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  bool IsStatusPort(uint16_t port) const override;
  void NameAccess(const BusAccess& access, AccessName& name) const override;

  Ticks NextEvent() const override;
  void RunEvent(Ticks now) override;
  void CatchUp(Ticks until) override;

  // ---- What reports and tests look at ----
  uint16_t port() const { return port_; }
  int activeVoices() const { return activeVoices_; }
  // The output rate as the sinks are told it (whole hertz).
  uint32_t outputRate() const { return kVoiceVisitsPerSecond / uint32_t(activeVoices_); }
  bool running() const { return (reset_ & 0x01) != 0; }
  bool dacEnabled() const { return (reset_ & 0x02) != 0; }
  // The line the IRQ latch routes the card to, or -1 (latch code 0).
  int irqLine() const;
  uint64_t framesRendered() const { return framesRendered_; }
  uint64_t timerExpiries(int timer) const { return timers_[timer & 1].expiries; }
  const uint8_t* dram() const { return dram_.data(); }

  // A voice's registers as the chip holds them: addresses in 1/512 bytes (20 address bits and
  // 9 of fraction), the 12-bit volume level, the control bytes as the registers read.
  struct VoiceView {
    uint32_t position = 0, start = 0, end = 0;
    uint16_t frequency = 0;
    uint16_t volume = 0;
    uint8_t control = 0, rampControl = 0, rampRate = 0, rampStart = 0, rampEnd = 0, pan = 0;
    uint16_t peak = 0;  // see voicePeak
  };
  VoiceView voice(int n) const;
  // Measuring each voice's output costs a pass over its frames, so it is done only while a
  // host that shows it asks; it changes nothing of the card's output.
  void MeterVoices(bool on) { meterVoices_ = on; }
  // The largest output of voice n on either side in the last kMeterFrames frames rendered
  // with sound (0 when nobody listens or nobody asked), of 32,767.
  static constexpr uint32_t kMeterFrames = 1024;
  uint16_t voicePeak(int n) const { return voicePeak_[size_t(n & 31)]; }

 private:
  struct Voice {
    uint32_t position = 0;  // address << 9 | 9-bit fraction
    uint32_t start = 0;     // loop start, same form
    uint32_t end = 0;       // end, same form
    int32_t volume = 0;     // 12-bit level << 9 (the low bits hold the ramp's fraction)
    uint16_t frequency = 0;
    uint8_t control = 0x03;      // stopped
    uint8_t rampControl = 0x03;  // stopped
    uint8_t rampRate = 0;
    uint8_t rampStart = 0;
    uint8_t rampEnd = 0;
    uint8_t pan = 7;
  };

  struct Timer {
    uint8_t count = 0;  // register 46h / 47h
    bool running = false;
    bool masked = false;   // the timer data port's mask bit: no expiry flag
    bool expired = false;  // flag behind the timer control port's status
    bool pending = false;  // IRQ status flag (only with its enable in register 45h)
    uint32_t unitMicroseconds = 80;
    Ticks base = 0;      // when the timer was started
    uint64_t units = 0;  // units from `base` to the next expiry
    Ticks next = kNever;
    uint64_t expiries = 0;
  };

  // The port number of one of the card's ports.
  uint16_t At(Gf1Port offset) const { return uint16_t(port_ + uint16_t(offset)); }
  void WriteRegister(uint8_t reg, uint16_t value);
  uint16_t ReadRegister(uint8_t reg);
  void WriteVoiceRegister(Voice& v, Gf1Register reg, uint16_t value);
  uint16_t ReadVoiceRegister(const Voice& v, Gf1Register reg) const;
  void WriteTimerControl(uint8_t value);
  void WriteReset(uint8_t value);
  void SetActiveVoices(int voices);
  void WriteTimerData(uint8_t value);
  void StartTimer(Timer& t, Ticks now);
  void ScheduleTimer(Timer& t);
  void WriteLatch(uint8_t value);
  uint8_t TimerStatus() const;
  // Where the DRAM data port reaches: the address in registers 43h and 44h.
  uint32_t DramAddress() const;
  // The trace's words for a register number and for the latch port.
  void NameRegister(uint8_t number, bool ofVoice, AccessName& name) const;
  void NameLatch(AccessName& name) const;
  uint8_t IrqStatus() const;
  uint8_t ReadIrqSource();
  void UpdateIrq();

  Ticks FrameTime(uint64_t index) const;
  uint64_t FramesBefore(Ticks until) const;
  void Render(Ticks until);
  // CatchUp for the card's own port accesses, inline: most find the next frame not yet due.
  void CatchUpNow() {
    const Ticks until = machine_.now();
    if (running() && !(nextFrameKnown_ && until <= nextFrameAt_)) Render(until);
  }
  // Renders the next frames into output_, or only moves the voices on when no one takes the
  // card's sound (then returns false and output_ holds nothing new).
  bool RenderBlock(uint32_t frames);
  // Every active voice's frames, into mixLeft_/mixRight_ or (kMix false) only moved on.
  template <bool kMix>
  void RenderVoices(uint32_t frames);
  // One voice's frames into left and right; kMix false moves it exactly as mixing would,
  // without its sound.
  template <bool kSixteenBit, bool kMix>
  void RenderVoice(Voice& v, uint32_t frames, int32_t* left, int32_t* right);
  // The same, through a buffer of the voice's own whose largest frame is its peak.
  template <bool kSixteenBit>
  void RenderMeteredVoice(Voice& v, uint32_t frames);
  void EndMeterBlock(uint32_t frames);
  int32_t SampleAt(const Voice& v) const;
  bool StepAddress(Voice& v);
  bool StepVolume(Voice& v);

  Machine& machine_;
  // Which of the machine's sound cards this is, for its sound.
  const uint8_t card_ = machine_.AddSoundCard();
  uint16_t port_;

  std::vector<uint8_t> dram_;
  std::array<Voice, kVoices> voices_{};
  int activeVoices_ = kMinActiveVoices;

  uint8_t mixControl_ = 0x03;  // line in and line out off, latches disabled
  uint8_t irqLatch_ = 0;
  uint8_t dmaLatch_ = 0;
  uint8_t registerControl_ = 0;
  uint8_t voiceSelect_ = 0;
  uint8_t registerSelect_ = 0;
  uint8_t dataLow_ = 0;
  uint8_t reset_ = 0;         // held in reset from power-on until a driver lets it run
  uint8_t timerControl_ = 0;  // register 45h
  uint8_t timerSelect_ = 0;   // last byte written to +8
  uint8_t dmaControl_ = 0;
  uint8_t samplingControl_ = 0;
  uint16_t dramAddressLow_ = 0;
  uint8_t dramAddressHigh_ = 0;
  std::array<Timer, 2> timers_{};
  bool irqAsserted_ = false;
  int assertedLine_ = -1;
  bool voiceIrqPending_ = false;
  bool newVoiceIrq_ = false;  // a voice raised its IRQ flag while rendering
  // The voices whose wave or volume IRQ flag is up, one bit each: the card's status reads
  // and IRQ updates, many a tick, look at these instead of at every voice.
  uint32_t wavePending_ = 0;
  uint32_t rampPending_ = 0;
  uint32_t VoiceBit(const Voice& v) const { return 1u << uint32_t(&v - voices_.data()); }
  uint32_t ActiveVoiceBits() const;

  // The frame clock: frame k after the base is due at FrameTime(k).
  Ticks frameBase_ = 0;
  uint64_t framesSinceBase_ = 0;
  // When frame framesSinceBase_ plays, while the frame clock stays as it is.
  Ticks nextFrameAt_ = 0;
  bool nextFrameKnown_ = false;
  uint64_t framesRendered_ = 0;

  // Per-block mixing buffers.
  static constexpr uint32_t kBlockFrames = 512;
  std::array<int32_t, kBlockFrames> mixLeft_{};
  std::array<int32_t, kBlockFrames> mixRight_{};
  std::array<int16_t, kBlockFrames * 2> output_{};
  // The meters: the voice's own frames of a block, each voice's peak so far in this meter
  // window and in the last one.
  bool meterVoices_ = false;
  std::array<int32_t, kBlockFrames> voiceLeft_{};
  std::array<int32_t, kBlockFrames> voiceRight_{};
  std::array<uint16_t, kVoices> meterPeak_{};
  std::array<uint16_t, kVoices> voicePeak_{};
  uint32_t meterFrames_ = 0;
  std::array<int32_t, 4096> gain_{};
  std::array<int32_t, 16> panLeft_{};
  std::array<int32_t, 16> panRight_{};
};

}  // namespace zirv::platform
