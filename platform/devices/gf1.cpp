#include "platform/devices/gf1.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/devices/gf1_registers.h"
#include "platform/devices/gf1_voice_mixing.h"

namespace zirv::platform {

namespace {

struct PortRange {
  Gf1Port first, last;
};
constexpr PortRange kPortRanges[] = {
    {Gf1Port::MixControl, Gf1Port::MixControl},
    {Gf1Port::IrqStatus, Gf1Port::IrqStatus},
    {Gf1Port::TimerControl, Gf1Port::TimerData},
    {Gf1Port::Latch, Gf1Port::Latch},
    {Gf1Port::RegisterControl, Gf1Port::RegisterControl},
    {Gf1Port::MidiControl, Gf1Port::MidiData},
    {Gf1Port::VoiceSelect, Gf1Port::DramData},
};

// Voice control and ramp control bits.
constexpr uint8_t kStopped = 0x01;
constexpr uint8_t kStop = 0x02;
constexpr uint8_t kSixteenBit = 0x04;  // voice control only
constexpr uint8_t kLoop = 0x08;
constexpr uint8_t kBidirectional = 0x10;
constexpr uint8_t kIrqEnable = 0x20;
constexpr uint8_t kDecreasing = 0x40;
constexpr uint8_t kIrqPending = 0x80;

// Mix control bits.
constexpr uint8_t kLineOutOff = 0x02;
constexpr uint8_t kLatchesEnabled = 0x08;
constexpr uint8_t kSelectIrqLatch = 0x40;

constexpr uint32_t kAddressMask = 0x1FFFFFFFu;  // 20 address bits and 9 fraction bits
constexpr uint32_t kDramMask = Gf1::kDramBytes - 1;

// The timer data port answers only while the timer control port holds this.
constexpr uint8_t kTimerDataSelected = 0x04;

// The halves of an address as its two registers give them: the high register address bits
// 19-7 in its bits 12-0, the low one bits 6-0 in its bits 15-9 with the fraction below them,
// of which the start and the end keep the top four bits.
uint32_t HighAddress(uint32_t address, uint16_t value) {
  return (address & 0xFFFFu) | (uint32_t(value & 0x1FFF) << 16);
}
uint32_t LowAddress(uint32_t address, uint16_t value) {
  return (address & ~0xFFFFu) | (value & 0xFFE0u);
}

// The lines behind IRQ latch codes 1..7. Line 2 is taken at the master's input 2, as the AT's
// BIOS makes it appear to programs.
constexpr int kLatchLines[8] = {-1, 2, 5, 3, 7, 11, 12, 15};

const Gf1Settings kGus{0x240, 3, 5};
const Gf1Settings kGusPit{0x240, 3, 0};

}  // namespace

// ---- Card table entries -------------------------------------------------------------------

const Gf1Settings* Gf1Defaults(const std::string& kind) {
  if (kind == "gus") return &kGus;
  if (kind == "gus-pit") return &kGusPit;
  return nullptr;
}

Gf1Settings Gf1SettingsFor(const CardConfig& card) {
  const Gf1Settings* defaults = Gf1Defaults(card.kind);
  if (!defaults) throw std::invalid_argument("'" + card.kind + "' is not a GF1 card kind");
  Gf1Settings s = *defaults;
  auto fail = [&](const std::string& what) {
    throw std::invalid_argument("--card " + card.kind + ": " + what);
  };
  for (const auto& [name, value] : card.settings) {
    if (name == "port") {
      if (value < 0x210 || value > 0x270 || (value & 0x0F) != 0) {
        fail("port must be one of 210..270 in steps of 10 (hexadecimal)");
      }
      s.port = uint16_t(value);
    } else if (name == "irq") {
      // 0 describes the card without a line; the others are the lines the latch can reach.
      static constexpr uint32_t kLines[] = {0, 2, 3, 5, 7, 11, 12, 15};
      if (std::find(std::begin(kLines), std::end(kLines), value) == std::end(kLines)) {
        fail("irq must be 0 (none) or one of 2, 3, 5, 7, 11, 12, 15");
      }
      s.irq = int(value);
    } else if (name == "dma") {
      if (value < 1 || value > 7 || value == 4) fail("dma must be 1..3 or 5..7");
      s.dma = int(value);
    } else {
      fail("unknown setting '" + name + "' (port, irq, dma)");
    }
  }
  return s;
}

std::string Gf1Environment(const Gf1Settings& s) {
  char text[48];
  std::snprintf(text, sizeof text, "%X,%d,%d,%d,%d", unsigned(s.port), s.dma, s.dma, s.irq, s.irq);
  return text;
}

std::string UltrasndFor(const CardConfig& card) { return Gf1Environment(Gf1SettingsFor(card)); }

std::string Gf1CardEnvironment(const CardConfig& card, const std::string& variable) {
  // The settings are checked whichever variable is asked for.
  const std::string ultrasnd = UltrasndFor(card);
  return variable == "ULTRASND" ? ultrasnd : std::string();
}

void InstallGf1(Machine& machine, const CardConfig& card) {
  machine.Attach(std::make_unique<Gf1>(machine, Gf1SettingsFor(card).port));
}

// ---- The card -----------------------------------------------------------------------------

Gf1::Gf1(Machine& machine, uint16_t port) : machine_(machine), port_(port), dram_(kDramBytes) {
  for (const PortRange& r : kPortRanges) {
    machine_.MapPorts(At(r.first), At(r.last), this);
  }
  machine_.AddClock(this);
  if (!machine_.services().gf1) machine_.services().gf1 = this;
  timers_[0].unitMicroseconds = 80;
  timers_[1].unitMicroseconds = 320;

  // Gain of a 12-bit level: exponent in the top 4 bits, mantissa in the low 8, proportional
  // to (256 + mantissa) x 2^exponent, so 4095 is (just under) 2^24 and 256 levels are 6 dB.
  for (uint32_t level = 0; level < 4096; ++level) {
    uint32_t exponent = level >> 8;
    uint32_t mantissa = level & 0xFF;
    gain_[level] = int32_t((256u + mantissa) << exponent);
  }
  // Constant power between the sides: 0 all left, 15 all right.
  for (int p = 0; p < 16; ++p) {
    double angle = double(p) / 15.0 * (3.14159265358979323846 / 2.0);
    panLeft_[size_t(p)] = int32_t(std::lround(32767.0 * std::cos(angle)));
    panRight_[size_t(p)] = int32_t(std::lround(32767.0 * std::sin(angle)));
  }
}

Gf1::~Gf1() {
  if (machine_.services().gf1 == this) machine_.services().gf1 = nullptr;
  for (const PortRange& r : kPortRanges) {
    machine_.MapPorts(At(r.first), At(r.last), nullptr);
  }
}

int Gf1::irqLine() const { return kLatchLines[irqLatch_ & 0x07]; }

Gf1::VoiceView Gf1::voice(int n) const {
  const Voice& v = voices_[size_t(n & 31)];
  VoiceView view;
  view.position = v.position;
  view.start = v.start;
  view.end = v.end;
  view.frequency = v.frequency;
  view.volume = uint16_t(uint32_t(v.volume >> 9) & 0xFFF);
  view.control = v.control;
  view.rampControl = v.rampControl;
  view.rampRate = v.rampRate;
  view.rampStart = v.rampStart;
  view.rampEnd = v.rampEnd;
  view.pan = v.pan;
  view.peak = voicePeak(n);
  return view;
}

bool Gf1::IsStatusPort(uint16_t port) const {
  // The timer flags change only with time, so a read that repeats the one just before it
  // (nothing accessed between, the same answer) is a wait for the next event. A read after
  // other accesses is a fresh look and takes no time: the two reads of a driver's timer stop,
  // with the register writes between them, both happen at the same moment. A timer whose
  // flags were cleared with 80h at the timer data port is still running, so this stays a
  // status port then; with no timer running there is nothing to wait for, and even
  // back-to-back reads stay reads.
  const Gf1Port offset = Gf1Port(port - port_);
  return (offset == Gf1Port::IrqStatus || offset == Gf1Port::TimerControl) &&
         (timers_[0].running || timers_[1].running);
}

// ---- Ports --------------------------------------------------------------------------------

uint8_t Gf1::In8(uint16_t port) {
  CatchUpNow();
  switch (Gf1Port(port - port_)) {
    case Gf1Port::IrqStatus:
      return IrqStatus();
    case Gf1Port::TimerControl:
      return TimerStatus();
    case Gf1Port::MidiControl:
      return 0x02;  // transmit register empty, nothing received
    case Gf1Port::VoiceSelect:
      return voiceSelect_;
    case Gf1Port::RegisterSelect:
      return registerSelect_;
    case Gf1Port::DataLow:
      return uint8_t(ReadRegister(registerSelect_));
    case Gf1Port::DataHigh:
      return uint8_t(ReadRegister(registerSelect_) >> 8);
    case Gf1Port::DramData:
      return dram_[DramAddress()];
    default:
      return 0xFF;
  }
}

void Gf1::Out8(uint16_t port, uint8_t value) {
  CatchUpNow();
  switch (Gf1Port(port - port_)) {
    case Gf1Port::MixControl:
      mixControl_ = value;
      UpdateIrq();
      break;
    case Gf1Port::TimerControl:
      timerSelect_ = value;
      break;
    case Gf1Port::TimerData:
      if (timerSelect_ == kTimerDataSelected) WriteTimerData(value);
      break;
    case Gf1Port::Latch:
      WriteLatch(value);
      break;
    case Gf1Port::RegisterControl:
      registerControl_ = value;
      break;
    case Gf1Port::VoiceSelect:
      voiceSelect_ = value;
      break;
    case Gf1Port::RegisterSelect:
      registerSelect_ = value;
      break;
    case Gf1Port::DataLow:
      // The low half of a 16-bit register waits for the high half.
      dataLow_ = value;
      break;
    case Gf1Port::DataHigh:
      WriteRegister(registerSelect_, uint16_t(dataLow_ | (uint16_t(value) << 8)));
      break;
    case Gf1Port::DramData:
      dram_[DramAddress()] = value;
      break;
    default:
      break;
  }
}

uint8_t Gf1::TimerStatus() const {
  // The timer status as the FM-compatible timers show it.
  uint8_t status = 0;
  if (timers_[0].expired) status |= 0x40;
  if (timers_[1].expired) status |= 0x20;
  if (status) status |= 0x80;
  return status;
}

uint32_t Gf1::DramAddress() const {
  return (uint32_t(dramAddressHigh_) << 16 | dramAddressLow_) & kDramMask;
}

void Gf1::WriteLatch(uint8_t value) {
  // Boards with a register control port use it to put other registers behind +Bh; the
  // latches are reached only while it is 0.
  if (registerControl_ != 0) return;
  if (mixControl_ & kSelectIrqLatch) {
    irqLatch_ = value;
  } else {
    dmaLatch_ = value;
  }
  UpdateIrq();
}

// ---- Registers ----------------------------------------------------------------------------

void Gf1::WriteRegister(uint8_t reg, uint16_t value) {
  const uint8_t byte = uint8_t(value >> 8);
  if (reg < kGf1VoiceRegisters) {
    WriteVoiceRegister(voices_[voiceSelect_ & 0x1F], Gf1Register(reg),
                       Gf1RegisterIsWord(reg) ? value : byte);
    return;
  }
  switch (Gf1Register(reg)) {
    case Gf1Register::ActiveVoices:
      SetActiveVoices((byte & 0x1F) + 1);
      break;
    case Gf1Register::DmaControl:
      dmaControl_ = byte;
      break;
    case Gf1Register::DramAddressLow:
      dramAddressLow_ = value;
      break;
    case Gf1Register::DramAddressHigh:
      dramAddressHigh_ = uint8_t(byte & 0x0F);
      break;
    case Gf1Register::TimerControl:
      WriteTimerControl(byte);
      break;
    case Gf1Register::Timer1Count:
      timers_[0].count = byte;
      break;
    case Gf1Register::Timer2Count:
      timers_[1].count = byte;
      break;
    case Gf1Register::SamplingControl:
      samplingControl_ = byte;
      break;
    case Gf1Register::Reset:
      WriteReset(byte);
      break;
    default:
      break;  // DMA address, sampling rate, joystick trim: nothing here depends on them
  }
}

uint16_t Gf1::ReadRegister(uint8_t reg) {
  if (reg >= kGf1ReadRegister && reg < kGf1ReadRegister + kGf1VoiceRegisters) {
    uint8_t r = uint8_t(reg & 0x0F);
    uint16_t v = ReadVoiceRegister(voices_[voiceSelect_ & 0x1F], Gf1Register(r));
    return Gf1RegisterIsWord(r) ? v : uint16_t(v << 8);
  }
  // The byte registers answer in the high byte.
  switch (reg) {
    case Gf1ReadNumber(Gf1Register::ActiveVoices):
      return uint16_t(uint16_t(0xC0 | (activeVoices_ - 1)) << 8);
    case Gf1ReadNumber(Gf1Register::IrqSource):
      return uint16_t(uint16_t(ReadIrqSource()) << 8);
    case uint8_t(Gf1Register::DmaControl):
      // Reading the DMA control also acknowledges a finished transfer; none happens here.
      return uint16_t(uint16_t(dmaControl_ & 0xBF) << 8);
    case uint8_t(Gf1Register::TimerControl):
      return uint16_t(uint16_t(timerControl_) << 8);
    case uint8_t(Gf1Register::SamplingControl):
      return uint16_t(uint16_t(samplingControl_) << 8);
    case uint8_t(Gf1Register::Reset):
      return uint16_t(uint16_t(reset_) << 8);
    default:
      return 0xFFFF;
  }
}

void Gf1::WriteVoiceRegister(Voice& v, Gf1Register reg, uint16_t value) {
  switch (reg) {
    case Gf1Register::VoiceControl:
      v.control = uint8_t((v.control & kIrqPending) | (value & 0x7F));
      break;
    case Gf1Register::Frequency:
      v.frequency = value;
      break;
    case Gf1Register::StartHigh:
      v.start = HighAddress(v.start, value);
      break;
    case Gf1Register::StartLow:
      v.start = LowAddress(v.start, value);
      break;
    case Gf1Register::EndHigh:
      v.end = HighAddress(v.end, value);
      break;
    case Gf1Register::EndLow:
      v.end = LowAddress(v.end, value);
      break;
    case Gf1Register::RampRate:
      v.rampRate = uint8_t(value);
      break;
    case Gf1Register::RampStart:
      v.rampStart = uint8_t(value);
      break;
    case Gf1Register::RampEnd:
      v.rampEnd = uint8_t(value);
      break;
    case Gf1Register::Volume:
      v.volume = int32_t(uint32_t(value >> 4) << 9);
      break;
    case Gf1Register::CurrentHigh:
      v.position = HighAddress(v.position, value);
      break;
    case Gf1Register::CurrentLow:
      // The current position keeps its fraction: all 16 bits count.
      v.position = (v.position & ~0xFFFFu) | value;
      break;
    case Gf1Register::Pan:
      v.pan = uint8_t(value & 0x0F);
      break;
    case Gf1Register::RampControl:
      v.rampControl = uint8_t((v.rampControl & kIrqPending) | (value & 0x7F));
      break;
    default:
      break;
  }
}

uint16_t Gf1::ReadVoiceRegister(const Voice& v, Gf1Register reg) const {
  switch (reg) {
    case Gf1Register::VoiceControl:
      return v.control;
    case Gf1Register::Frequency:
      return v.frequency;
    case Gf1Register::StartHigh:
      return uint16_t((v.start >> 16) & 0x1FFF);
    case Gf1Register::StartLow:
      return uint16_t(v.start);
    case Gf1Register::EndHigh:
      return uint16_t((v.end >> 16) & 0x1FFF);
    case Gf1Register::EndLow:
      return uint16_t(v.end);
    case Gf1Register::RampRate:
      return v.rampRate;
    case Gf1Register::RampStart:
      return v.rampStart;
    case Gf1Register::RampEnd:
      return v.rampEnd;
    case Gf1Register::Volume:
      return uint16_t(uint32_t(v.volume >> 9) << 4);
    case Gf1Register::CurrentHigh:
      return uint16_t((v.position >> 16) & 0x1FFF);
    case Gf1Register::CurrentLow:
      return uint16_t(v.position);
    case Gf1Register::Pan:
      return v.pan;
    case Gf1Register::RampControl:
      return v.rampControl;
    default:
      return 0xFFFF;
  }
}

void Gf1::WriteTimerControl(uint8_t value) {
  timerControl_ = value;
  // Taking an enable away clears its IRQ; putting it back re-arms the timer's IRQ.
  if (!(value & 0x04)) timers_[0].pending = false;
  if (!(value & 0x08)) timers_[1].pending = false;
  UpdateIrq();
}

void Gf1::WriteReset(uint8_t value) {
  const bool wasRunning = running();
  reset_ = uint8_t(value & 0x07);
  if (!running()) {
    // Held in reset: every voice and ramp stops, the timers stop and forget their flags,
    // and the chip comes back with 14 voices.
    for (Voice& v : voices_) {
      v.control = uint8_t((v.control | kStopped | kStop) & ~kIrqPending);
      v.rampControl = uint8_t((v.rampControl | kStopped | kStop) & ~kIrqPending);
    }
    wavePending_ = 0;
    rampPending_ = 0;
    for (Timer& t : timers_) {
      t.running = false;
      t.expired = false;
      t.pending = false;
      t.next = kNever;
    }
    timerControl_ = 0;
    dmaControl_ = 0;
    samplingControl_ = 0;
    voiceIrqPending_ = false;
    activeVoices_ = kMinActiveVoices;
    nextFrameKnown_ = false;
  } else if (!wasRunning) {
    // The frame clock starts with the chip.
    frameBase_ = machine_.now();
    framesSinceBase_ = 0;
    nextFrameKnown_ = false;
  }
  UpdateIrq();
}

void Gf1::SetActiveVoices(int voices) {
  voices = std::max(voices, kMinActiveVoices);
  if (voices == activeVoices_) return;
  // Frames rendered so far keep their times; the next one comes at its old moment and the
  // ones after it at the new pace.
  if (running()) {
    frameBase_ = FrameTime(framesSinceBase_);
    framesSinceBase_ = 0;
  }
  activeVoices_ = voices;
  nextFrameKnown_ = false;
}

// ---- Trace names --------------------------------------------------------------------------

void Gf1::NameAccess(const BusAccess& access, AccessName& name) const {
  const uint16_t offset = uint16_t(access.port - port_);
  const char* port = Gf1PortName(offset, access.write);
  if (!port) return;
  name.Add("gf1 ");
  switch (Gf1Port(offset)) {
    case Gf1Port::RegisterSelect:
      name.Add(port);
      if (access.write) NameRegister(uint8_t(access.value), false, name.Add(": "));
      return;
    case Gf1Port::DataLow:
    case Gf1Port::DataHigh:
      // A word at the low data port is the whole register.
      name.Add(access.word ? "data" : port).Add(": ");
      NameRegister(registerSelect_, true, name);
      return;
    case Gf1Port::VoiceSelect:
      name.Add(port);
      if (access.write) name.Format(": voice %u", access.value & 0x1Fu);
      return;
    case Gf1Port::DramData:
      name.Format("%s at %05Xh", port, unsigned(DramAddress()));
      return;
    case Gf1Port::Latch:
      NameLatch(name);
      return;
    case Gf1Port::TimerData:
      name.Add(port);
      if (!access.write) return;
      if (timerSelect_ != kTimerDataSelected) {
        name.Add(": not selected, no effect");
      } else if (access.value & 0x80) {
        name.Add(": clear the timer flags");
      } else {
        name.Format(": timer 1 %s, timer 2 %s", access.value & 0x01 ? "on" : "off",
                    access.value & 0x02 ? "on" : "off");
      }
      return;
    default:
      name.Add(port);
      return;
  }
}

void Gf1::NameRegister(uint8_t number, bool ofVoice, AccessName& name) const {
  const Gf1RegisterInfo* r = FindGf1Register(number);
  if (!r) {
    name.Format("%02Xh, no register", number);
    return;
  }
  name.Format("%02Xh %s", number, r->name);
  const bool read = (number & kGf1ReadRegister) != 0 && uint8_t(r->number) < 0x10;
  if (read && !ofVoice) name.Add(" (read)");
  if (ofVoice && uint8_t(r->number) < kGf1VoiceRegisters) {
    name.Format(" of voice %u", voiceSelect_ & 0x1Fu);
  }
}

void Gf1::NameLatch(AccessName& name) const {
  if (registerControl_ != 0) {
    name.Format("latch port, register control %02Xh", registerControl_);
  } else {
    name.Add(mixControl_ & kSelectIrqLatch ? "irq latch" : "dma latch");
  }
}

// ---- Timers -------------------------------------------------------------------------------

void Gf1::WriteTimerData(uint8_t value) {
  if (value & 0x80) {
    // Clears the timer flags.
    for (Timer& t : timers_) {
      t.expired = false;
      t.pending = false;
    }
    UpdateIrq();
    return;
  }
  timers_[0].masked = (value & 0x40) != 0;
  timers_[1].masked = (value & 0x20) != 0;
  const bool start[2] = {(value & 0x01) != 0, (value & 0x02) != 0};
  for (int i = 0; i < 2; ++i) {
    Timer& t = timers_[size_t(i)];
    if (start[i] && !t.running) {
      StartTimer(t, machine_.now());
    } else if (!start[i] && t.running) {
      t.running = false;
      t.next = kNever;
    }
  }
}

void Gf1::StartTimer(Timer& t, Ticks now) {
  t.running = true;
  t.base = now;
  t.units = 256u - t.count;
  ScheduleTimer(t);
}

void Gf1::ScheduleTimer(Timer& t) {
  // Counted from the start in whole units so that the period stays exact over long runs.
  unsigned __int128 microseconds = (unsigned __int128)t.units * t.unitMicroseconds;
  t.next = t.base + Ticks((microseconds * kPitHz + 999999u) / 1000000u);
}

Ticks Gf1::NextEvent() const { return std::min(timers_[0].next, timers_[1].next); }

void Gf1::RunEvent(Ticks now) {
  CatchUp(now);
  for (int i = 0; i < 2; ++i) {
    Timer& t = timers_[size_t(i)];
    while (t.running && t.next <= now) {
      ++t.expiries;
      if (!t.masked) t.expired = true;
      if (timerControl_ & (i == 0 ? 0x04 : 0x08)) t.pending = true;
      // The counter reloads from its register at every overflow.
      t.units += 256u - t.count;
      ScheduleTimer(t);
    }
  }
  UpdateIrq();
}

// ---- Interrupts ---------------------------------------------------------------------------

uint32_t Gf1::ActiveVoiceBits() const {
  return activeVoices_ >= 32 ? ~0u : (1u << activeVoices_) - 1u;
}

uint8_t Gf1::IrqStatus() const {
  uint8_t status = 0;
  if (timers_[0].pending) status |= 0x04;
  if (timers_[1].pending) status |= 0x08;
  if (wavePending_ & ActiveVoiceBits()) status |= 0x20;
  if (rampPending_ & ActiveVoiceBits()) status |= 0x40;
  return status;
}

uint8_t Gf1::ReadIrqSource() {
  // The lowest voice with a pending wave or volume IRQ; bits 7 and 6 are low for the kind
  // pending. Reading takes the IRQs of that voice away.
  const uint32_t pending = (wavePending_ | rampPending_) & ActiveVoiceBits();
  if (pending == 0) return 0xE0;
  const int i = __builtin_ctz(pending);
  Voice& v = voices_[size_t(i)];
  const bool wave = (v.control & kIrqPending) != 0;
  const bool volume = (v.rampControl & kIrqPending) != 0;
  v.control = uint8_t(v.control & ~kIrqPending);
  v.rampControl = uint8_t(v.rampControl & ~kIrqPending);
  wavePending_ &= ~(1u << i);
  rampPending_ &= ~(1u << i);
  UpdateIrq();
  return uint8_t(0x20 | (wave ? 0 : 0x80) | (volume ? 0 : 0x40) | i);
}

void Gf1::UpdateIrq() {
  voiceIrqPending_ = (reset_ & 0x04) && ((wavePending_ | rampPending_) & ActiveVoiceBits());
  const bool pending = timers_[0].pending || timers_[1].pending || voiceIrqPending_;
  const int line = irqLine();
  const bool assert = pending && (mixControl_ & kLatchesEnabled) && line >= 0;
  // The line rises once per burst of flags: another edge needs the flags cleared first.
  if (assert && (!irqAsserted_ || line != assertedLine_)) machine_.RaiseIrq(line);
  irqAsserted_ = assert;
  assertedLine_ = assert ? line : -1;
}

// ---- Rendering ----------------------------------------------------------------------------

Ticks Gf1::FrameTime(uint64_t index) const {
  unsigned __int128 num = (unsigned __int128)index * uint32_t(activeVoices_) * kPitHz;
  return frameBase_ + Ticks((num + kVoiceVisitsPerSecond - 1) / kVoiceVisitsPerSecond);
}

uint64_t Gf1::FramesBefore(Ticks until) const {
  // Frames k with FrameTime(k) < until: ceil(k a / b) < u exactly when k a / b <= u - 1.
  if (until <= frameBase_) return 0;
  unsigned __int128 u = until - frameBase_ - 1;
  unsigned __int128 a = (unsigned __int128)uint32_t(activeVoices_) * kPitHz;
  return uint64_t(u * kVoiceVisitsPerSecond / a) + 1;
}

void Gf1::CatchUp(Ticks until) {
  if (!running()) return;
  Render(until);
}

void Gf1::Render(Ticks until) {
  // Most calls come from port accesses between two frames: nothing is due before the next.
  if (nextFrameKnown_ && until <= nextFrameAt_) return;
  uint64_t due = FramesBefore(until);
  while (framesSinceBase_ < due) {
    uint32_t n = uint32_t(std::min<uint64_t>(due - framesSinceBase_, kBlockFrames));
    const Ticks first = FrameTime(framesSinceBase_);
    const bool sounded = RenderBlock(n);
    machine_.EmitAudio({first, outputRate(), 2, sounded ? output_.data() : nullptr, n, card_});
    framesSinceBase_ += n;
    framesRendered_ += n;
  }
  nextFrameAt_ = FrameTime(framesSinceBase_);
  nextFrameKnown_ = true;
  if (newVoiceIrq_) {
    newVoiceIrq_ = false;
    UpdateIrq();
  }
}

template <bool kMix>
void Gf1::RenderVoices(uint32_t frames) {
  for (int i = 0; i < activeVoices_; ++i) {
    Voice& v = voices_[size_t(i)];
    const bool sixteen = (v.control & kSixteenBit) != 0;
    if (kMix && meterVoices_) {
      if (sixteen) {
        RenderMeteredVoice<true>(v, frames);
      } else {
        RenderMeteredVoice<false>(v, frames);
      }
    } else if (sixteen) {
      RenderVoice<true, kMix>(v, frames, mixLeft_.data(), mixRight_.data());
    } else {
      RenderVoice<false, kMix>(v, frames, mixLeft_.data(), mixRight_.data());
    }
  }
}

template <bool kSixteenBit>
void Gf1::RenderMeteredVoice(Voice& v, uint32_t frames) {
  std::fill_n(voiceLeft_.begin(), frames, 0);
  std::fill_n(voiceRight_.begin(), frames, 0);
  RenderVoice<kSixteenBit, true>(v, frames, voiceLeft_.data(), voiceRight_.data());
  // Whole numbers add up to the same sum in any order: the mix is the one without meters.
  int32_t peak = 0;
  for (uint32_t f = 0; f < frames; ++f) {
    mixLeft_[f] += voiceLeft_[f];
    mixRight_[f] += voiceRight_[f];
    peak = std::max({peak, std::abs(voiceLeft_[f]), std::abs(voiceRight_[f])});
  }
  uint16_t& kept = meterPeak_[size_t(&v - voices_.data())];
  kept = uint16_t(std::max<int32_t>(kept, std::min(peak, 32767)));
}

void Gf1::EndMeterBlock(uint32_t frames) {
  if (!meterVoices_) return;
  meterFrames_ += frames;
  if (meterFrames_ < kMeterFrames) return;
  voicePeak_ = meterPeak_;
  meterPeak_.fill(0);
  meterFrames_ = 0;
}

bool Gf1::RenderBlock(uint32_t frames) {
  if (!machine_.audioWanted()) {
    // Nobody listens: the voices move on exactly as they would, without their sound.
    RenderVoices<false>(frames);
    return false;
  }
  std::fill_n(mixLeft_.begin(), frames, 0);
  std::fill_n(mixRight_.begin(), frames, 0);
  RenderVoices<true>(frames);
  EndMeterBlock(frames);
  // Nothing leaves the card with the DAC off or line out disabled; the voices run on.
  const bool audible = dacEnabled() && !(mixControl_ & kLineOutOff);
  for (uint32_t f = 0; f < frames; ++f) {
    int32_t l = audible ? std::clamp(mixLeft_[f], -32768, 32767) : 0;
    int32_t r = audible ? std::clamp(mixRight_[f], -32768, 32767) : 0;
    output_[2 * f] = int16_t(l);
    output_[2 * f + 1] = int16_t(r);
  }
  return true;
}

int32_t Gf1::SampleAt(const Voice& v) const {
  if (v.control & kSixteenBit) {
    const uint32_t address = (v.position >> 9) & kDramMask;
    const int32_t fraction = int32_t(v.position & 0x1FF);
    // 16-bit data: the voice counts samples, each two bytes, low first, inside its 256 KB bank.
    auto word = [&](uint32_t a) {
      uint32_t bank = a & 0xC0000u;
      uint32_t p = bank | ((a << 1) & 0x3FFFFu);
      return int32_t(int16_t(uint16_t(dram_[p] | (dram_[p | 1u] << 8))));
    };
    const int32_t s0 = word(address);
    const int32_t s1 = word((address + 1) & kDramMask);
    // The chip weighs the two neighbours by the position's fraction.
    return s0 + (((s1 - s0) * fraction) >> 9);
  }
  return InterpolateBytes(dram_.data(), kDramMask, v.position);
}

bool Gf1::StepAddress(Voice& v) {
  // Returns true when the voice reached its end in this step.
  const uint32_t increment = uint32_t(v.frequency >> 1);  // 1/512 bytes (bit 0 is not used)
  if (!(v.control & kDecreasing)) {
    v.position += increment;
    if (v.position < v.end) return false;
    const uint32_t over = v.position - v.end;
    if (v.control & kLoop) {
      const uint32_t length = v.end > v.start ? v.end - v.start : 0;
      if (v.control & kBidirectional) {
        v.control |= kDecreasing;
        v.position = v.end - (length ? over % length : 0);
      } else {
        v.position = v.start + (length ? over % length : 0);
      }
    } else {
      v.position = v.end;
      v.control |= kStopped;
    }
  } else {
    if (v.position > v.start + increment) {
      v.position -= increment;
      return false;
    }
    const uint32_t under = v.start + increment - v.position;
    if (v.control & kLoop) {
      const uint32_t length = v.end > v.start ? v.end - v.start : 0;
      if (v.control & kBidirectional) {
        v.control &= uint8_t(~kDecreasing);
        v.position = v.start + (length ? under % length : 0);
      } else {
        v.position = v.end - (length ? under % length : 0);
      }
    } else {
      v.position = v.start;
      v.control |= kStopped;
    }
  }
  v.position &= kAddressMask;
  if (v.control & kIrqEnable) {
    v.control |= kIrqPending;
    wavePending_ |= VoiceBit(v);
    newVoiceIrq_ = true;
  }
  return true;
}

bool Gf1::StepVolume(Voice& v) {
  // The level moves by increment / divider (1, 8, 64, 512) each frame, toward the end when
  // increasing and toward the start when decreasing.
  static constexpr int kShift[4] = {9, 6, 3, 0};
  const int32_t delta = int32_t(v.rampRate & 0x3F) << kShift[v.rampRate >> 6];
  const int32_t low = int32_t(v.rampStart) << 13;
  const int32_t high = int32_t(v.rampEnd) << 13;
  if (!(v.rampControl & kDecreasing)) {
    v.volume += delta;
    if (v.volume < high) return false;
    if ((v.rampControl & kLoop) && (v.rampControl & kBidirectional)) {
      v.volume = high;
      v.rampControl |= kDecreasing;
    } else if (v.rampControl & kLoop) {
      v.volume = low;
    } else {
      v.volume = high;
      v.rampControl |= kStopped;
    }
  } else {
    v.volume -= delta;
    if (v.volume > low) return false;
    if ((v.rampControl & kLoop) && (v.rampControl & kBidirectional)) {
      v.volume = low;
      v.rampControl &= uint8_t(~kDecreasing);
    } else if (v.rampControl & kLoop) {
      v.volume = high;
    } else {
      v.volume = low;
      v.rampControl |= kStopped;
    }
  }
  if (v.rampControl & kIrqEnable) {
    v.rampControl |= kIrqPending;
    rampPending_ |= VoiceBit(v);
    newVoiceIrq_ = true;
  }
  return true;
}

template <bool kSixteenBitData, bool kMix>
void Gf1::RenderVoice(Voice& v, uint32_t frames, int32_t* left, int32_t* right) {
  const int32_t panL = panLeft_[v.pan];
  const int32_t panR = panRight_[v.pan];
  bool playing = !(v.control & (kStopped | kStop));
  bool ramping = !(v.rampControl & (kStopped | kStop));
  if (!playing && !ramping) {
    if constexpr (!kMix) return;
    // A stopped voice still sounds its current sample at its current volume; that is why
    // drivers park voices on zero bytes.
    const Sides sides = ScaleToSides(SampleAt(v), gain_[size_t(v.volume >> 9) & 0xFFF], panL, panR);
    const int32_t l = sides.left;
    const int32_t r = sides.right;
    if (l == 0 && r == 0) return;
    for (uint32_t f = 0; f < frames; ++f) {
      left[f] += l;
      right[f] += r;
    }
    return;
  }
  const uint8_t* dram = dram_.data();
  for (uint32_t f = 0; f < frames; ++f) {
    if ((!kSixteenBitData || !kMix) && playing && !ramping && !(v.control & kDecreasing)) {
      // Playing forward at a steady volume, nothing but the position changes until the
      // voice reaches its end: those frames run without the per-frame checks. The step
      // that reaches the end (and all that follows it) goes the general way below.
      const uint32_t increment = uint32_t(v.frequency >> 1);
      uint32_t run = frames - f;
      if (increment > 0) {
        const uint32_t room = v.position < v.end ? (v.end - 1u - v.position) / increment : 0u;
        run = std::min(run, room);
      }
      if constexpr (kMix) {
        const SteadyRun steady{
            dram, kDramBytes, v.position, increment, gain_[size_t(v.volume >> 9) & 0xFFF],
            panL, panR};
        v.position = MixSteadyRun(steady, left + f, right + f, run);
        f += run;
      } else {
        v.position += run * increment;  // the run stops short of the end: no wrap
        f += run;
      }
      if (f == frames) break;
    }
    if constexpr (kMix) {
      const int32_t sample =
          kSixteenBitData ? SampleAt(v) : InterpolateBytes(dram, kDramMask, v.position);
      const Sides sides = ScaleToSides(sample, gain_[size_t(v.volume >> 9) & 0xFFF], panL, panR);
      left[f] += sides.left;
      right[f] += sides.right;
    }
    if (playing && StepAddress(v)) playing = !(v.control & (kStopped | kStop));
    if (ramping && StepVolume(v)) ramping = !(v.rampControl & (kStopped | kStop));
  }
}

}  // namespace zirv::platform
