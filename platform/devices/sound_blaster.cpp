#include "platform/devices/sound_blaster.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/devices/dma_controller.h"
#include "platform/pc.h"

// A portable build keeps to the plain loops even where the processor would have more.
#if defined(ZIRV_X86_VECTORS)
#include <immintrin.h>
#endif
#if defined(ZIRV_WASM_VECTORS)
#include <wasm_simd128.h>
#endif

namespace zirv::platform {

namespace {

// A byte's sample is the byte in the high half, its top bit flipped for unsigned data. The
// vector forms load a block before they store it; a block of n samples written from sample i
// ends below byte count + i + n, where the next block's bytes begin, as long as i + n <= count.
#if defined(ZIRV_X86_VECTORS)

__attribute__((target("avx512f,avx512bw"))) size_t WidenAvx512(const uint8_t* bytes,
                                                               int16_t* samples, size_t count,
                                                               uint16_t flip) {
  const __m512i flips = _mm512_set1_epi16(short(flip));
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m512i wide =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i)));
    _mm512_storeu_si512(samples + i, _mm512_xor_si512(_mm512_slli_epi16(wide, 8), flips));
  }
  return i;
}

__attribute__((target("avx2"))) size_t WidenAvx2(const uint8_t* bytes, int16_t* samples,
                                                 size_t count, uint16_t flip) {
  const __m256i flips = _mm256_set1_epi16(short(flip));
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i wide =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + i),
                        _mm256_xor_si256(_mm256_slli_epi16(wide, 8), flips));
  }
  return i;
}

size_t WidenSse2(const uint8_t* bytes, int16_t* samples, size_t count, uint16_t flip) {
  const __m128i flips = _mm_set1_epi16(short(flip));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + i),
                     _mm_xor_si128(_mm_unpacklo_epi8(_mm_setzero_si128(), eight), flips));
  }
  return i;
}

#endif

#if defined(ZIRV_WASM_VECTORS)

// Sixteen bytes at a time, each put in the high byte of its sample by interleaving zeros.
size_t WidenSimd128(const uint8_t* bytes, int16_t* samples, size_t count, uint16_t flip) {
  const v128_t flips = wasm_u16x8_splat(flip);
  const v128_t zero = wasm_i8x16_splat(0);
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const v128_t sixteen = wasm_v128_load(bytes + i);
    const v128_t low =
        wasm_i8x16_shuffle(zero, sixteen, 0, 16, 0, 17, 0, 18, 0, 19, 0, 20, 0, 21, 0, 22, 0, 23);
    const v128_t high =
        wasm_i8x16_shuffle(zero, sixteen, 0, 24, 0, 25, 0, 26, 0, 27, 0, 28, 0, 29, 0, 30, 0, 31);
    wasm_v128_store(samples + i, wasm_v128_xor(low, flips));
    wasm_v128_store(samples + i + 8, wasm_v128_xor(high, flips));
  }
  return i;
}

#endif

constexpr uint16_t kResetPort = 0x6;
constexpr uint16_t kReadPort = 0xA;
constexpr uint16_t kWritePort = 0xC;
constexpr uint16_t kStatusPort = 0xE;
constexpr uint16_t kAck16Port = 0xF;

constexpr uint8_t kReadyAnswer = 0xAA;

// What each argument byte of a command is, for the trace.
constexpr const char* kSample[] = {"sample"};
constexpr const char* kLength[] = {"length low byte", "length high byte"};
constexpr const char* kTimeConstant[] = {"time constant"};
constexpr const char* kRate[] = {"rate high byte", "rate low byte"};  // high byte first
constexpr const char* kBlockSize[] = {"size low byte", "size high byte"};
constexpr const char* kTransfer[] = {"mode", "length low byte", "length high byte"};

// What the trace calls each port, read and written.
struct PortName {
  uint16_t offset;
  const char* read;
  const char* write;
};
constexpr PortName kPortNames[] = {
    {kResetPort, "reset", "reset"},
    {kReadPort, "read data", "read data"},
    {kWritePort, "write status", "command"},
    {kStatusPort, "read status", "read status"},
    {kAck16Port, "16-bit interrupt acknowledge", "16-bit interrupt acknowledge"},
};

// What each card kind is when the command line gives no settings.
const SoundBlasterSettings kSb{DspModel::Dsp200, 0x220, 7, 1, -1};
const SoundBlasterSettings kSbPro{DspModel::Dsp302, 0x220, 7, 1, -1};
const SoundBlasterSettings kSb16{DspModel::Dsp405, 0x220, 5, 1, 5};

}  // namespace

void WidenSamples(const uint8_t* bytes, int16_t* samples, size_t count, bool signedData) {
  size_t i = 0;
#if defined(ZIRV_X86_VECTORS)
  const uint16_t flip = signedData ? 0 : 0x8000;
  switch (pc::HostVectorLevel()) {
    case pc::VectorLevel::Avx512:
      i = WidenAvx512(bytes, samples, count, flip);
      break;
    case pc::VectorLevel::Avx2:
      i = WidenAvx2(bytes, samples, count, flip);
      break;
    case pc::VectorLevel::Sse2:
      i = WidenSse2(bytes, samples, count, flip);
      break;
    case pc::VectorLevel::Simd128:
    case pc::VectorLevel::Portable:
      break;
  }
#elif defined(ZIRV_WASM_VECTORS)
  if (pc::HostVectorLevel() >= pc::VectorLevel::Simd128) {
    i = WidenSimd128(bytes, samples, count, signedData ? 0 : 0x8000);
  }
#endif
  for (; i < count; ++i) {
    const uint8_t b = bytes[i];
    samples[i] = signedData ? int16_t(int8_t(b) * 256) : int16_t((int(b) - 128) * 256);
  }
}

const SoundBlasterSettings* SoundBlasterDefaults(const std::string& kind) {
  if (kind == "sb") return &kSb;
  if (kind == "sbpro") return &kSbPro;
  if (kind == "sb16") return &kSb16;
  return nullptr;
}

SoundBlasterSettings SoundBlasterSettingsFor(const CardConfig& card) {
  const SoundBlasterSettings* defaults = SoundBlasterDefaults(card.kind);
  if (!defaults) throw std::invalid_argument("'" + card.kind + "' is not a Sound Blaster kind");
  SoundBlasterSettings s = *defaults;
  auto fail = [&](const std::string& what) {
    throw std::invalid_argument("--card " + card.kind + ": " + what);
  };
  for (const auto& [name, value] : card.settings) {
    if (name == "port") {
      if (value < 0x200 || value > 0x2F0 || (value & 0x0F) != 0) {
        fail("port must be one of 200..2F0 in steps of 10 (hexadecimal)");
      }
      s.port = uint16_t(value);
    } else if (name == "irq") {
      if (value < 2 || value > 15) fail("irq must be 2..15");
      s.irq = int(value);
    } else if (name == "dma") {
      if (value > 3) fail("dma must be 0..3");
      s.dma = int(value);
    } else if (name == "hdma") {
      if (s.model != DspModel::Dsp405) fail("only the sb16 has a high DMA channel (hdma)");
      if (value > 7 || value == 4) fail("hdma must be 0..3 or 5..7");
      s.hdma = int(value);
    } else {
      fail("unknown setting '" + name + "' (port, irq, dma, hdma)");
    }
  }
  return s;
}

std::string SoundBlasterCardEnvironment(const CardConfig& card, const std::string& variable) {
  if (variable != "BLASTER") return std::string();
  return SoundBlasterEnvironment(SoundBlasterSettingsFor(card));
}

void InstallSoundBlaster(Machine& machine, const CardConfig& card) {
  machine.Attach(std::make_unique<SoundBlaster>(machine, SoundBlasterSettingsFor(card)));
}

std::string SoundBlasterEnvironment(const SoundBlasterSettings& s) {
  char text[64];
  int type = s.model == DspModel::Dsp200 ? 1 : s.model == DspModel::Dsp302 ? 3 : 6;
  if (s.model == DspModel::Dsp405) {
    std::snprintf(text, sizeof text, "A%X I%d D%d H%d T%d", unsigned(s.port), s.irq, s.dma, s.hdma,
                  type);
  } else {
    std::snprintf(text, sizeof text, "A%X I%d D%d T%d", unsigned(s.port), s.irq, s.dma, type);
  }
  return text;
}

SoundBlaster::SoundBlaster(Machine& machine, const SoundBlasterSettings& settings)
    : machine_(machine), settings_(settings) {
  const uint16_t base = settings_.port;
  machine_.MapPorts(uint16_t(base + kResetPort), uint16_t(base + kResetPort), this);
  machine_.MapPorts(uint16_t(base + kReadPort), uint16_t(base + kReadPort), this);
  machine_.MapPorts(uint16_t(base + kWritePort), uint16_t(base + kWritePort), this);
  machine_.MapPorts(uint16_t(base + kStatusPort), uint16_t(base + kStatusPort), this);
  if (settings_.model == DspModel::Dsp405) {
    machine_.MapPorts(uint16_t(base + kAck16Port), uint16_t(base + kAck16Port), this);
  }
  machine_.AddClock(this);
  // The 16-bit card's output is not gated by the speaker commands; the older cards start
  // with their speaker off.
  speaker_ = settings_.model == DspModel::Dsp405;
  if (!machine_.services().soundBlaster) machine_.services().soundBlaster = this;
}

SoundBlaster::~SoundBlaster() {
  if (machine_.services().soundBlaster == this) machine_.services().soundBlaster = nullptr;
  const uint16_t base = settings_.port;
  for (uint16_t offset : {kResetPort, kReadPort, kWritePort, kStatusPort, kAck16Port}) {
    if (offset == kAck16Port && settings_.model != DspModel::Dsp405) continue;
    machine_.MapPorts(uint16_t(base + offset), uint16_t(base + offset), nullptr);
  }
}

uint16_t SoundBlaster::version() const {
  switch (settings_.model) {
    case DspModel::Dsp200:
      return 0x0200;
    case DspModel::Dsp302:
      return 0x0302;
    case DspModel::Dsp405:
      return 0x0405;
  }
  return 0x0200;
}

uint32_t SoundBlaster::outputRate() const { return periodDen_ / periodNum_; }

int SoundBlaster::IrqLine() const {
  // A card set to line 2 requests on the first controller's input 2: the program sees it on
  // vector 0Ah, as the AT's BIOS hands line 9 on to there.
  return settings_.irq;
}

// ---- Ports --------------------------------------------------------------------------------

uint8_t SoundBlaster::In8(uint16_t port) {
  CatchUp(machine_.now());
  switch (uint16_t(port - settings_.port)) {
    case kReadPort:
      if (!readData_.empty()) {
        lastRead_ = readData_.front();
        readData_.pop_front();
      }
      return lastRead_;
    case kWritePort:
      return Busy() ? 0xFF : 0x7F;
    case kStatusPort:
      SetPending(false, pending16_);
      return readData_.empty() ? 0x7F : 0xFF;
    case kAck16Port:
      SetPending(pending8_, false);
      return 0xFF;
    default:
      return 0xFF;
  }
}

void SoundBlaster::Out8(uint16_t port, uint8_t value) {
  CatchUp(machine_.now());
  switch (uint16_t(port - settings_.port)) {
    case kResetPort:
      Reset((value & 1) != 0);
      return;
    case kWritePort:
      WriteCommandByte(value);
      return;
    default:
      return;
  }
}

bool SoundBlaster::IsStatusPort(uint16_t port) const {
  // Polling is a wait only while time is what will change the answer: a DSP held in reset,
  // or stuck in a high-speed block whose DMA gives nothing, stays as it is however long the
  // program reads.
  switch (uint16_t(port - settings_.port)) {
    case kWritePort:
      return resetDoneAt_ != kNever || (!resetLine_ && transfer_.active && transfer_.highSpeed &&
                                        !transfer_.paused && !transfer_.stalled);
    case kStatusPort:
      return readData_.empty() && resetDoneAt_ != kNever;
    default:
      return false;
  }
}

bool SoundBlaster::Busy() const {
  return resetLine_ || resetDoneAt_ != kNever || (transfer_.active && transfer_.highSpeed);
}

// ---- Trace names --------------------------------------------------------------------------

void SoundBlaster::NameAccess(const BusAccess& access, AccessName& name) const {
  const uint16_t offset = uint16_t(access.port - settings_.port);
  for (const PortName& p : kPortNames) {
    if (p.offset != offset) continue;
    name.Add("dsp ");
    if (access.write && offset == kWritePort) return NameCommandByte(uint8_t(access.value), name);
    name.Add(access.write ? p.write : p.read);
    if (access.write && offset == kResetPort) name.Add(access.value & 1 ? ": hold" : ": release");
    if (!access.write && offset == kStatusPort && pending8_) {
      name.Add(", acknowledges the 8-bit interrupt");
    }
    return;
  }
}

// The byte's meaning follows the DSP's state: a new command, or the next argument of the
// command that waits for its arguments.
void SoundBlaster::NameCommandByte(uint8_t value, AccessName& name) const {
  if (Busy()) {
    name.Add("command: busy, the byte is lost");
  } else if (command_) {
    name.Format("%s: %s", command_->name, command_->arguments[arguments_.size()]);
  } else if (const Command* c = CommandFor(value)) {
    name.Format("command: %s", c->name);
  } else {
    name.Format("command: %02Xh, unknown to DSP %u.%02u", value, unsigned(version() >> 8),
                unsigned(version() & 0xFF));
  }
}

// ---- Reset and commands -------------------------------------------------------------------

void SoundBlaster::Reset(bool line) {
  if (line) {
    if (resetLine_) return;
    resetLine_ = true;
    // Reset aborts whatever the DSP was doing, high-speed mode included.
    transfer_ = Transfer{};
    readData_.clear();
    command_ = nullptr;
    arguments_.clear();
    resetDoneAt_ = kNever;
    SetPending(false, false);
    return;
  }
  if (!resetLine_) return;
  resetLine_ = false;
  resetDoneAt_ = machine_.now() + kResetTime;
  speaker_ = settings_.model == DspModel::Dsp405;
}

// Written from the card's side: the driver keeps its own numbers, so each checks the other.
const SoundBlaster::Command SoundBlaster::kCommands[] = {
    {0x10, 0x10, 0x0100, 1, "direct 8-bit output", &SoundBlaster::DirectOutput, kSample},
    {0x14, 0x14, 0x0100, 2, "8-bit single-cycle output", &SoundBlaster::SingleCycleOutput8,
     kLength},
    {0x1C, 0x1C, 0x0200, 0, "8-bit auto-init output", &SoundBlaster::AutoInitOutput8},
    {0x40, 0x40, 0x0100, 1, "set time constant", &SoundBlaster::SetTimeConstant, kTimeConstant},
    {0x41, 0x41, 0x0400, 2, "set output rate", &SoundBlaster::SetOutputRate, kRate},
    {0x48, 0x48, 0x0201, 2, "set block size", &SoundBlaster::SetBlockSize, kBlockSize},
    {0x90, 0x90, 0x0201, 0, "8-bit high-speed auto-init output",
     &SoundBlaster::HighSpeedAutoInitOutput8},
    {0x91, 0x91, 0x0201, 0, "8-bit high-speed single-cycle output",
     &SoundBlaster::HighSpeedOutput8},
    {0xB0, 0xBF, 0x0400, 3, "16-bit transfer", &SoundBlaster::ProgrammedTransfer, kTransfer},
    {0xC0, 0xCF, 0x0400, 3, "8-bit transfer", &SoundBlaster::ProgrammedTransfer, kTransfer},
    {0xD0, 0xD0, 0x0100, 0, "halt 8-bit DMA", &SoundBlaster::HaltDma8},
    {0xD1, 0xD1, 0x0100, 0, "speaker on", &SoundBlaster::SpeakerOn},
    {0xD3, 0xD3, 0x0100, 0, "speaker off", &SoundBlaster::SpeakerOff},
    {0xD4, 0xD4, 0x0100, 0, "continue 8-bit DMA", &SoundBlaster::ContinueDma8},
    {0xD5, 0xD5, 0x0400, 0, "halt 16-bit DMA", &SoundBlaster::HaltDma16},
    {0xD6, 0xD6, 0x0400, 0, "continue 16-bit DMA", &SoundBlaster::ContinueDma16},
    {0xD9, 0xD9, 0x0400, 0, "exit 16-bit auto-init", &SoundBlaster::ExitAutoInit16},
    {0xDA, 0xDA, 0x0200, 0, "exit 8-bit auto-init", &SoundBlaster::ExitAutoInit8},
    {0xE1, 0xE1, 0x0100, 0, "DSP version", &SoundBlaster::ReportVersion},
};

const SoundBlaster::Command* SoundBlaster::CommandFor(uint8_t opcode) const {
  for (const Command& c : kCommands) {
    if (opcode >= c.first && opcode <= c.last) return version() >= c.minimumVersion ? &c : nullptr;
  }
  return nullptr;
}

void SoundBlaster::WriteCommandByte(uint8_t value) {
  if (Busy()) return;  // a busy DSP does not see the byte
  if (!command_) {
    command_ = CommandFor(value);
    if (!command_) return;
    opcode_ = value;
    arguments_.clear();
  } else {
    arguments_.push_back(value);
  }
  if (arguments_.size() == command_->argumentBytes) {
    const Command* ready = command_;
    command_ = nullptr;
    (this->*ready->run)();
  }
}

uint32_t SoundBlaster::ArgumentWord(size_t i) const {
  return uint32_t(arguments_[i] | (uint32_t(arguments_[i + 1]) << 8));
}

// ---- What the commands do -----------------------------------------------------------------

// Direct output of one sample: not used by DMA players, not rendered here.
void SoundBlaster::DirectOutput() {}

void SoundBlaster::SingleCycleOutput8() { StartTransfer(ArgumentWord(0) + 1, TransferMode{}); }

void SoundBlaster::AutoInitOutput8() { StartTransfer(blockSize_, {.autoInit = true}); }

// The next sample keeps its moment; a new period counts from there.
void SoundBlaster::KeepNextSampleMoment() {
  if (transfer_.active && !transfer_.paused && !transfer_.stalled) {
    transfer_.baseTime = SampleTime(transfer_.done);
    transfer_.baseIndex = transfer_.done;
  }
}

void SoundBlaster::SetTimeConstant() {
  KeepNextSampleMoment();
  periodNum_ = 256u - arguments_[0];
  periodDen_ = 1000000;
}

void SoundBlaster::SetOutputRate() {
  KeepNextSampleMoment();
  uint32_t rate = (uint32_t(arguments_[0]) << 8) | arguments_[1];  // high byte first
  periodNum_ = 1;
  periodDen_ = std::clamp<uint32_t>(rate, 5000, 45000);
}

void SoundBlaster::SetBlockSize() { blockSize_ = ArgumentWord(0) + 1; }

// The older DSPs take no command until a high-speed block ends; the 16-bit card's stay open.
void SoundBlaster::HighSpeedAutoInitOutput8() {
  StartTransfer(blockSize_, {.autoInit = true, .highSpeed = settings_.model != DspModel::Dsp405});
}

void SoundBlaster::HighSpeedOutput8() {
  StartTransfer(blockSize_, {.highSpeed = settings_.model != DspModel::Dsp405});
}

// Bxh and Cxh: bit 3 asks for input, bit 2 for auto-init; the mode byte's bit 4 for signed
// samples.
void SoundBlaster::ProgrammedTransfer() {
  if (opcode_ & 0x08) return;  // input: there is nothing to record from
  const uint8_t mode = arguments_[0];
  StartTransfer(ArgumentWord(1) + 1, {.sixteenBit = opcode_ < 0xC0,
                                      .signedData = (mode & 0x10) != 0,
                                      .autoInit = (opcode_ & 0x02) != 0});
}

void SoundBlaster::HaltDma8() {
  if (transfer_.active && !transfer_.sixteenBit) Pause();
}

void SoundBlaster::ContinueDma8() {
  if (transfer_.active && !transfer_.sixteenBit) Continue();
}

void SoundBlaster::HaltDma16() {
  if (transfer_.active && transfer_.sixteenBit) Pause();
}

void SoundBlaster::ContinueDma16() {
  if (transfer_.active && transfer_.sixteenBit) Continue();
}

void SoundBlaster::SpeakerOn() { speaker_ = true; }

void SoundBlaster::SpeakerOff() {
  // The 16-bit card keeps its output on whatever the speaker commands say.
  if (settings_.model != DspModel::Dsp405) speaker_ = false;
}

void SoundBlaster::ExitAutoInit16() {
  if (transfer_.sixteenBit) transfer_.autoInit = false;
}

void SoundBlaster::ExitAutoInit8() {
  if (!transfer_.sixteenBit) transfer_.autoInit = false;
}

void SoundBlaster::ReportVersion() {
  readData_.push_back(uint8_t(version() >> 8));
  readData_.push_back(uint8_t(version()));
}

void SoundBlaster::StartTransfer(uint32_t length, TransferMode mode) {
  transfer_ = Transfer{};
  transfer_.active = true;
  transfer_.sixteenBit = mode.sixteenBit;
  transfer_.signedData = mode.signedData;
  transfer_.autoInit = mode.autoInit;
  transfer_.highSpeed = mode.highSpeed;
  transfer_.length = length;
  transfer_.baseTime = machine_.now();
}

void SoundBlaster::Pause() {
  if (transfer_.paused) return;
  transfer_.paused = true;
  Ticks next = SampleTime(transfer_.done);
  Ticks now = machine_.now();
  transfer_.pausedLead = (transfer_.stalled || next < now) ? 0 : next - now;
}

void SoundBlaster::Continue() {
  if (!transfer_.paused) return;
  transfer_.paused = false;
  transfer_.baseIndex = transfer_.done;
  transfer_.baseTime = machine_.now() + transfer_.pausedLead;
}

// ---- Output -------------------------------------------------------------------------------

Ticks SoundBlaster::SampleTime(uint32_t index) const {
  unsigned __int128 elapsed = (unsigned __int128)(index - transfer_.baseIndex) * periodNum_;
  return transfer_.baseTime + TicksAt(elapsed, periodDen_);
}

size_t SoundBlaster::PullSamples(int16_t* samples, size_t count) {
  DmaControllers* dma = machine_.services().dma;
  if (!dma) return 0;
  Transfer& t = transfer_;
  if (!t.sixteenBit) {
    // The bytes land in the upper half of the sample buffer and widen in place, front to
    // back: each sample written lies before every byte still to be read.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(samples) + count;
    const size_t got = dma->PullBytes(settings_.dma, bytes, count);
    WidenSamples(bytes, samples, got, t.signedData);
    return got;
  }
  uint16_t* words = reinterpret_cast<uint16_t*>(samples);
  size_t got = 0;
  if (settings_.hdma >= 4) {
    got = dma->PullWords(settings_.hdma, words, count);
  } else {
    // A 16-bit transfer on a byte channel takes each sample as two bytes, low byte first;
    // a low byte taken before the channel stopped waits for its high byte.
    for (; got < count; ++got) {
      if (!t.haveLowByte) {
        if (!dma->PullByte(settings_.hdma, t.lowByte)) break;
        t.haveLowByte = true;
      }
      uint8_t high = 0;
      if (!dma->PullByte(settings_.hdma, high)) break;
      t.haveLowByte = false;
      words[got] = uint16_t(t.lowByte | (uint16_t(high) << 8));
    }
  }
  for (size_t i = 0; i < got; ++i) {
    samples[i] = t.signedData ? int16_t(words[i]) : int16_t(uint16_t(words[i] ^ 0x8000u));
  }
  return got;
}

void SoundBlaster::Render(Ticks until) {
  Transfer& t = transfer_;
  if (!t.active || t.paused || t.stalled) return;
  const bool gated = !speaker_ && settings_.model != DspModel::Dsp405;
  rendered_.clear();
  if (t.done >= t.length || until < t.baseTime) return;
  // Sample baseIndex + x plays at baseTime + ceil(x * periodNum * kPitHz / periodDen), so the
  // ones due by `until` are those with x * periodNum * kPitHz <= (until - baseTime) *
  // periodDen: one division for the whole run instead of one per sample.
  const unsigned __int128 reach = (unsigned __int128)(until - t.baseTime) * periodDen_ /
                                  ((unsigned __int128)periodNum_ * kPitHz);
  const uint32_t end =
      uint32_t(std::min<unsigned __int128>(t.length, (unsigned __int128)t.baseIndex + reach + 1u));
  const Ticks first = SampleTime(t.done);
  if (t.done < end) {
    const size_t want = end - t.done;
    rendered_.resize(want);
    const size_t got = PullSamples(rendered_.data(), want);
    // The DSP keeps asking for its byte; nothing plays until the channel gives it.
    if (got < want) t.stalled = true;
    rendered_.resize(got);
    if (gated) std::fill(rendered_.begin(), rendered_.end(), int16_t(0));
    t.done += uint32_t(got);
    samplesPlayed_ += got;
  }
  if (!rendered_.empty()) {
    machine_.EmitAudio({first, outputRate(), 1, rendered_.data(), rendered_.size(), card_});
  }
}

SoundBlaster::TransferView SoundBlaster::transfer() const {
  const Transfer& t = transfer_;
  TransferView view;
  view.active = t.active;
  view.sixteenBit = t.sixteenBit;
  view.signedData = t.signedData;
  view.highSpeed = t.highSpeed;
  view.autoInit = t.autoInit;
  view.paused = t.paused;
  view.stalled = t.stalled;
  view.length = t.length;
  view.done = t.done;
  if (t.active) view.channel = t.sixteenBit ? settings_.hdma : settings_.dma;
  return view;
}

bool SoundBlaster::ChannelReady() const {
  const DmaControllers* dma = machine_.services().dma;
  int channel = transfer_.sixteenBit ? settings_.hdma : settings_.dma;
  return dma && channel >= 0 && channel <= 7 && !dma->channel(channel).masked;
}

void SoundBlaster::CatchUp(Ticks until) {
  Transfer& t = transfer_;
  if (t.active && t.stalled && !t.paused && ChannelReady()) {
    // Try the channel again: if the program has unmasked it since, the samples go on from
    // the moment it did (at the latest, now).
    t.stalled = false;
    t.baseIndex = t.done;
    t.baseTime = machine_.now();
  }
  Render(until);
}

Ticks SoundBlaster::NextEvent() const {
  Ticks next = resetDoneAt_;
  const Transfer& t = transfer_;
  if (t.active && !t.paused) {
    if (!t.stalled) {
      next = std::min(next, SampleTime(t.length));
    } else if (ChannelReady()) {
      // The program has unmasked the channel since the DSP stalled: the rest of the block
      // plays from now on, as CatchUp will start it.
      unsigned __int128 rest = (unsigned __int128)(t.length - t.done) * periodNum_;
      next = std::min(next, machine_.now() + TicksAt(rest, periodDen_));
    }
  }
  return next;
}

void SoundBlaster::RunEvent(Ticks now) {
  if (resetDoneAt_ <= now) {
    resetDoneAt_ = kNever;
    readData_.push_back(kReadyAnswer);
  }
  Render(now);
  Transfer& t = transfer_;
  if (t.active && !t.paused && !t.stalled && t.done >= t.length && SampleTime(t.length) <= now) {
    EndBlock(now);
  }
}

void SoundBlaster::EndBlock(Ticks /*now*/) {
  Transfer& t = transfer_;
  ++blocksEnded_;
  const Ticks end = SampleTime(t.length);
  if (t.sixteenBit) {
    SetPending(pending8_, true);
  } else {
    SetPending(true, pending16_);
  }
  if (t.autoInit) {
    t.done = 0;
    t.baseIndex = 0;
    t.baseTime = end;
  } else {
    t.active = false;
    t.highSpeed = false;
  }
}

void SoundBlaster::SetPending(bool eightBit, bool sixteenBit) {
  const bool wasHigh = pending8_ || pending16_;
  pending8_ = eightBit;
  pending16_ = sixteenBit;
  // The line stays up until the program acknowledges; the controller sees one edge.
  if (!wasHigh && (pending8_ || pending16_)) machine_.RaiseIrq(IrqLine());
}

}  // namespace zirv::platform
