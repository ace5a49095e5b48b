// A Sound Blaster family card as the program reaches it: the DSP behind base +6 (reset),
// +Ah (read data), +Ch (command and data; busy flag on reads), +Eh (data available; reading
// acknowledges the 8-bit interrupt) and, on the 16-bit card, +Fh (acknowledges the 16-bit
// interrupt). Output blocks pull their samples through the DMA controller at the time-constant
// rate and raise the card's IRQ line when they end.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/machine/device.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_config.h"

namespace zirv::platform {

// The DSP generations the card kinds carry.
enum class DspModel : uint8_t {
  Dsp200,  // "sb": DSP 2.00, no high-speed commands
  Dsp302,  // "sbpro": DSP 3.02, high-speed capable
  Dsp405,  // "sb16": DSP 4.05, 16-bit transfers on the high DMA channel
};

// The DSP's 8-bit samples as 16-bit ones: a byte b becomes (b - 128) x 256, or b x 256 for
// signed data. The bytes may lie in the upper half of `samples` itself, from byte `count` on
// (or later), as the DMA pull leaves them: the samples are written front to back, each before
// any byte still to be read. In the fastest form the host's vector level allows.
void WidenSamples(const uint8_t* bytes, int16_t* samples, size_t count, bool signedData);

struct SoundBlasterSettings {
  DspModel model = DspModel::Dsp200;
  uint16_t port = 0x220;
  int irq = 7;
  int dma = 1;    // channel of the 8-bit transfers (0..3)
  int hdma = -1;  // channel of the 16-bit transfers on the 16-bit card (5..7, or 0..3)
};

// The kinds the card table offers and what each starts from: nullptr for an unknown kind.
const SoundBlasterSettings* SoundBlasterDefaults(const std::string& kind);
// A card of the configuration: its kind's defaults with the port, irq, dma and hdma it
// overrides. Throws std::invalid_argument, with a message naming the setting, for a value no
// such card can be set to.
SoundBlasterSettings SoundBlasterSettingsFor(const CardConfig& card);
// The BLASTER value that describes a card: "A220 I7 D1 T1", with " H5" on the 16-bit card.
std::string SoundBlasterEnvironment(const SoundBlasterSettings& settings);

// The card table's entries for the Sound Blaster kinds.
std::string SoundBlasterCardEnvironment(const CardConfig& card, const std::string& variable);
void InstallSoundBlaster(Machine& machine, const CardConfig& card);

class SoundBlaster : public Component, public PortDevice, public ClockedDevice {
 public:
  // How long the DSP takes after the reset line drops before it answers AAh.
  static constexpr Ticks kResetTime = TicksAt(100, 1000000);

  SoundBlaster(Machine& machine, const SoundBlasterSettings& settings);
  ~SoundBlaster() override;

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  bool IsStatusPort(uint16_t port) const override;
  void NameAccess(const BusAccess& access, AccessName& name) const override;

  Ticks NextEvent() const override;
  void RunEvent(Ticks now) override;
  void CatchUp(Ticks until) override;

  const SoundBlasterSettings& settings() const { return settings_; }
  uint16_t version() const;
  // The sample rate the DSP is set to, in whole hertz as output is labelled.
  uint32_t outputRate() const;
  bool speakerOn() const { return speaker_; }
  bool transferring() const { return transfer_.active; }
  uint64_t blocksEnded() const { return blocksEnded_; }
  uint64_t samplesPlayed() const { return samplesPlayed_; }
  // The block the DSP plays: its kind, length and how far it got, and the DMA channel it
  // takes its samples from (-1 while none plays).
  struct TransferView {
    bool active = false, sixteenBit = false, signedData = false, highSpeed = false,
         autoInit = false, paused = false, stalled = false;
    uint32_t length = 0, done = 0;
    int channel = -1;
  };
  TransferView transfer() const;

 private:
  struct Transfer {
    bool active = false;
    bool sixteenBit = false;
    bool signedData = false;
    bool highSpeed = false;  // the DSP takes no command until the block ends
    bool autoInit = false;
    bool paused = false;
    bool stalled = false;  // the DMA channel gave nothing: waiting for it
    uint32_t length = 0;   // samples in the block
    uint32_t done = 0;     // samples played of the block
    // The sample clock: sample `baseIndex` plays at `baseTime`, the next ones every
    // periodNum / periodDen seconds after it.
    Ticks baseTime = 0;
    uint32_t baseIndex = 0;
    Ticks pausedLead = 0;      // while paused: how far ahead of the pause the next sample was
    bool haveLowByte = false;  // a 16-bit sample on a byte channel waits for its high byte
    uint8_t lowByte = 0;
  };

  // What a command asks of a block besides its length.
  struct TransferMode {
    bool sixteenBit = false;
    bool signedData = false;
    bool autoInit = false;
    bool highSpeed = false;
  };

  // The commands the DSP answers, as the card maker numbers them: a row per opcode (or per
  // range of opcodes that share one meaning), the DSP version that brought it, how many
  // argument bytes follow it, what it does once they are in, and what each argument byte
  // is. A byte that starts no row of this DSP's version is dropped.
  struct Command {
    uint8_t first;
    uint8_t last;
    uint16_t minimumVersion;
    uint8_t argumentBytes;
    const char* name;
    void (SoundBlaster::*run)();
    const char* const* arguments = nullptr;  // argumentBytes of them
  };
  static const Command kCommands[];
  const Command* CommandFor(uint8_t opcode) const;

  void Reset(bool line);
  void WriteCommandByte(uint8_t value);
  // The trace's words for a byte written to the command port.
  void NameCommandByte(uint8_t value, AccessName& name) const;
  // The command's argument bytes i and i + 1 as a word, low byte first.
  uint32_t ArgumentWord(size_t i) const;
  void StartTransfer(uint32_t length, TransferMode mode);

  void DirectOutput();
  void SingleCycleOutput8();
  void AutoInitOutput8();
  void SetTimeConstant();
  void SetOutputRate();
  void KeepNextSampleMoment();
  void SetBlockSize();
  void HighSpeedAutoInitOutput8();
  void HighSpeedOutput8();
  void ProgrammedTransfer();
  void HaltDma8();
  void ContinueDma8();
  void HaltDma16();
  void ContinueDma16();
  void SpeakerOn();
  void SpeakerOff();
  void ExitAutoInit16();
  void ExitAutoInit8();
  void ReportVersion();
  void Pause();
  void Continue();
  void EndBlock(Ticks now);
  Ticks SampleTime(uint32_t index) const;
  // Up to `count` samples of the transfer from its DMA channel, as the DSP takes them one
  // after another; returns how many came before the channel stopped giving data.
  size_t PullSamples(int16_t* samples, size_t count);
  bool ChannelReady() const;
  void Render(Ticks until);
  void SetPending(bool eightBit, bool sixteenBit);
  bool Busy() const;
  int IrqLine() const;

  Machine& machine_;
  // Which of the machine's sound cards this is, for its sound.
  const uint8_t card_ = machine_.AddSoundCard();
  SoundBlasterSettings settings_;

  bool resetLine_ = false;
  Ticks resetDoneAt_ = kNever;
  std::deque<uint8_t> readData_;
  uint8_t lastRead_ = 0xFF;

  uint8_t opcode_ = 0;
  const Command* command_ = nullptr;  // waiting for its arguments
  std::vector<uint8_t> arguments_;

  // Sample period in seconds as a fraction: (256 - time constant) / 1,000,000 after 40h,
  // 1 / rate after 41h.
  uint32_t periodNum_ = 256;
  uint32_t periodDen_ = 1000000;
  uint32_t blockSize_ = 0x800;  // 48h: samples of the next high-speed or auto-init block
  bool speaker_ = false;

  Transfer transfer_;
  bool pending8_ = false;
  bool pending16_ = false;
  uint64_t blocksEnded_ = 0;
  uint64_t samplesPlayed_ = 0;
  std::vector<int16_t> rendered_;
};

}  // namespace zirv::platform
