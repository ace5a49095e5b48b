// The Sound Blaster models driven through their ports, with the DMA controllers and the
// interrupt controllers of a bare virtual PC around them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/board/cards.h"
#include "platform/devices/dma_controller.h"
#include "platform/devices/sound_blaster.h"
#include "platform/machine/machine.h"

namespace zirv::platform {
namespace {

// Plays blocks on the emulated Sound Blaster cards by writing the same ports a program would, and
// checks interrupt times, output samples and DMA counts to the tick. Make builds a machine with
// DMA controllers and one card and must come first; Reset then brings the DSP to its ready state,
// ByteChannel or WordChannel programs the transfer, and Dsp sends the commands. As the clock runs,
// samples reach the Captured sink and block ends reach CardHandler, which logs into the global
// irqLog. The last two tests check card settings, their environment strings and rejected
// overrides.
constexpr uint32_t kBuffer = 0x20000;  // linear address of the test's sample bytes

// Joins the samples of all deliveries into one run and keeps the time, rate and length of each
// delivery apart. The samples are copied here, so the checks do not depend on the caller's buffer.
struct Captured : AudioSink {
  struct Block {
    Ticks time;
    uint32_t rate;
    size_t frames;
  };
  std::vector<int16_t> samples;
  std::vector<Block> blocks;
  void Audio(const Sound& sound) override {
    // With one channel a frame is one sample, which is what lets the insert below use frames as
    // the sample count.
    EXPECT_EQ(sound.channels, 1);
    blocks.push_back({sound.time, sound.rate, sound.frames});
    samples.insert(samples.end(), sound.samples, sound.samples + sound.frames);
  }
};

// What the card's interrupt handler sees.
struct IrqLog {
  Machine* machine = nullptr;
  uint16_t ackPort = 0;  // read to acknowledge the card, 0 for none
  uint16_t commandPort = 0;
  std::vector<uint8_t> restart;  // DSP bytes the handler sends, as a player restarts a block
  // Set when the card sits on IRQ 8 to 15, where the handler has to end the interrupt at the
  // second controller as well as the first.
  bool highLine = false;
  std::vector<Ticks> times;
};
IrqLog irqLog;

// The time is logged before any port is touched. The card is acknowledged before a new block is
// started, since a line that is still up would give no new edge at that block's end.
void CardHandler() {
  irqLog.times.push_back(irqLog.machine->now());
  if (irqLog.ackPort) irqLog.machine->In8(irqLog.ackPort);
  for (uint8_t b : irqLog.restart) irqLog.machine->Out8(irqLog.commandPort, b);
  if (irqLog.highLine) irqLog.machine->Out8(0xA0, 0x20);
  irqLog.machine->Out8(0x20, 0x20);
}

class SoundBlasterDevice : public ::testing::Test {
 protected:
  // An irq of -1 and an hdma of -2 keep the defaults of the kind; any other hdma, -1 included, is
  // passed on. The kind must be known, because SoundBlasterDefaults returns null otherwise and is
  // dereferenced here. A test may call this again: the old machine is replaced, and dma_ and sb_
  // are set to the new devices.
  void Make(const std::string& kind, int irq = -1, int hdma = -2) {
    machine_ = std::make_unique<Machine>(MachineConfig{});
    dma_ = &machine_->Attach(std::make_unique<DmaControllers>(*machine_));
    SoundBlasterSettings settings = *SoundBlasterDefaults(kind);
    if (irq >= 0) settings.irq = irq;
    if (hdma != -2) settings.hdma = hdma;
    sb_ = &machine_->Attach(std::make_unique<SoundBlaster>(*machine_, settings));
    base_ = settings.port;
    machine_->AddAudioSink(&audio_);
    irqLog = IrqLog{};
    irqLog.machine = machine_.get();
    irqLog.ackPort = uint16_t(base_ + 0xE);
    irqLog.commandPort = uint16_t(base_ + 0xC);
    // Only the contents are replaced. The object keeps its address, so the sink registered above
    // stays valid; tests use the same assignment to drop earlier samples.
    audio_ = Captured{};
    machine_->SetVector(uint8_t(8 + settings.irq), machine_->RegisterRoutine("card", CardHandler));
    machine_->Out8(0x21, uint8_t(machine_->In8(0x21) & ~(1u << settings.irq)));
  }

  uint8_t* Bytes() { return machine_->At(kBuffer); }
  // Sends the bytes without polling the busy bit, so the DSP must be ready. The high-speed test
  // relies on this to write a byte while the DSP is locked.
  void Dsp(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) machine_->Out8(uint16_t(base_ + 0xC), b);
  }
  // Reading this port also acknowledges the card's 8-bit interrupt, so a test about an
  // unacknowledged card must not call it between blocks.
  bool DataAvailable() { return (machine_->In8(uint16_t(base_ + 0xE)) & 0x80) != 0; }
  uint8_t ReadData() { return machine_->In8(uint16_t(base_ + 0xA)); }
  // Also takes the AAh out of the data port, so the next ReadData returns the answer to the next
  // command.
  void Reset() {
    machine_->Out8(uint16_t(base_ + 6), 1);
    machine_->Out8(uint16_t(base_ + 6), 0);
    // Polling the status port waits for the answer.
    while (!DataAvailable()) {
    }
    EXPECT_EQ(ReadData(), 0xAA);
  }

  // Single transfers, memory to card, no auto-initialise: as a single-cycle player sets up.
  void ByteChannel(int ch, uint32_t linear, uint32_t bytes) {
    // The channel stays masked while it is half programmed and is released by the last write.
    machine_->Out8(0x0A, uint8_t(4 | ch));
    // Resets the byte pointer, so the paired writes to the address and count ports go low byte
    // first, then high byte.
    machine_->Out8(0x0C, 0);
    machine_->Out8(0x0B, uint8_t(0x48 | ch));
    machine_->Out8(uint16_t(2 * ch), uint8_t(linear));
    machine_->Out8(uint16_t(2 * ch), uint8_t(linear >> 8));
    // The page ports do not follow the channel numbers, hence the table.
    static const uint8_t pages[4] = {0x87, 0x83, 0x81, 0x82};
    machine_->Out8(pages[ch], uint8_t(linear >> 16));
    // The count register holds one less than the length: 1,000 bytes are written as 999, E7h then
    // 03h, and 0x10000 bytes still fit as FFFFh.
    machine_->Out8(uint16_t(2 * ch + 1), uint8_t(bytes - 1));
    machine_->Out8(uint16_t(2 * ch + 1), uint8_t((bytes - 1) >> 8));
    machine_->Out8(0x0A, uint8_t(ch));
  }
  // Takes channels 4 to 7 and a length in words. The steps are those of ByteChannel, but the ports
  // of the second controller lie two apart: channel 5 has its address at C4h and its count at C6h.
  void WordChannel(int ch, uint32_t linear, uint32_t words) {
    int n = ch - 4;
    machine_->Out8(0xD4, uint8_t(4 | n));
    machine_->Out8(0xD8, 0);
    machine_->Out8(0xD6, uint8_t(0x48 | n));
    // The high channels count addresses in words. Bit 16 of the linear address becomes bit 15
    // here, which is why the page below drops its lowest bit: 0x20000 gives address 0 and page 2.
    uint16_t address = uint16_t(linear >> 1);
    machine_->Out8(uint16_t(0xC0 + 4 * n), uint8_t(address));
    machine_->Out8(uint16_t(0xC0 + 4 * n), uint8_t(address >> 8));
    static const uint8_t pages[4] = {0x8F, 0x8B, 0x89, 0x8A};
    machine_->Out8(pages[n], uint8_t((linear >> 16) & 0xFE));
    machine_->Out8(uint16_t(0xC2 + 4 * n), uint8_t(words - 1));
    machine_->Out8(uint16_t(0xC2 + 4 * n), uint8_t((words - 1) >> 8));
    machine_->Out8(0xD4, uint8_t(n));
  }

  std::unique_ptr<Machine> machine_;
  // The machine owns both devices; these pointers last until the next Make.
  DmaControllers* dma_ = nullptr;
  SoundBlaster* sb_ = nullptr;
  uint16_t base_ = 0;
  Captured audio_;
};

TEST_F(SoundBlasterDevice, ResetAnswersAAhAfterTheLineDrops) {
  Make("sb");
  machine_->Out8(0x226, 1);
  EXPECT_FALSE(DataAvailable());
  EXPECT_EQ(machine_->In8(0x22C) & 0x80, 0x80) << "busy while held in reset";
  machine_->Out8(0x226, 0);
  Ticks released = machine_->now();
  EXPECT_FALSE(DataAvailable());
  while (!DataAvailable()) {
  }
  // The exact match needs a poll that moves the clock to the moment of the answer and not past it.
  EXPECT_EQ(machine_->now() - released, SoundBlaster::kResetTime);
  EXPECT_EQ(machine_->In8(0x22C) & 0x80, 0) << "ready once it has answered";
  EXPECT_EQ(ReadData(), 0xAA);
  EXPECT_FALSE(DataAvailable());
}

TEST_F(SoundBlasterDevice, VersionQueryPerKind) {
  struct Case {
    const char* kind;
    uint8_t major, minor;
  } cases[] = {{"sb", 2, 0}, {"sbpro", 3, 2}, {"sb16", 4, 5}};
  for (const Case& c : cases) {
    Make(c.kind);
    Reset();
    // E1h answers with two bytes, the major version first.
    Dsp({0xE1});
    EXPECT_EQ(ReadData(), c.major) << c.kind;
    EXPECT_EQ(ReadData(), c.minor) << c.kind;
  }
}

TEST_F(SoundBlasterDevice, SingleCycleBlockTakesItsLengthAtTheRateAndRaisesOneIrq) {
  Make("sb");
  Reset();
  const uint32_t n = 1000;
  for (uint32_t i = 0; i < n; ++i) Bytes()[i] = uint8_t(i * 7);
  ByteChannel(1, kBuffer, n);
  Ticks start = machine_->now();
  // D1h turns the speaker on. 40h sets the time constant: 256 - 211 = 45 microseconds a sample, or
  // 22,222 a second. 14h starts an 8-bit block whose length is sent less one, low byte first: 999
  // is E7h, 03h.
  Dsp({0xD1, 0x40, 211, 0x14, uint8_t(n - 1), uint8_t((n - 1) >> 8)});
  EXPECT_TRUE(sb_->transferring());
  machine_->RunUntil(start + TicksAt(1, 1));  // a whole second: time for many blocks

  // 1,000 samples of 45 microseconds each.
  ASSERT_EQ(irqLog.times.size(), 1u);
  EXPECT_EQ(irqLog.times[0] - start, TicksAt(n * 45, 1000000));
  EXPECT_FALSE(sb_->transferring());
  ASSERT_EQ(audio_.samples.size(), n);
  for (uint32_t i = 0; i < n; ++i) {
    // Bytes are unsigned with silence at 128, so 0 becomes -32768 and 7 becomes (7 - 128) * 256 =
    // -30976.
    ASSERT_EQ(audio_.samples[i], int16_t((int(uint8_t(i * 7)) - 128) * 256)) << i;
  }
  EXPECT_EQ(audio_.blocks.front().time, start);
  EXPECT_EQ(audio_.blocks.front().rate, 22222u);
  // The channel reached its terminal count with the last byte and masked itself.
  EXPECT_TRUE(dma_->channel(1).masked);
}

TEST_F(SoundBlasterDevice, BlockRestartedAtTheInterruptFollowsWithoutAGap) {
  Make("sb");
  Reset();
  irqLog.restart = {0x14, 99, 0};
  // The channel is given 64 KB, far more than the blocks use, so it does not reach its terminal
  // count and mask itself between them.
  ByteChannel(1, kBuffer, 0x10000);
  Ticks start = machine_->now();
  Dsp({0xD1, 0x40, 211, 0x14, 99, 0});
  // Stops halfway through the fifth block, so exactly four have ended.
  machine_->RunUntil(start + TicksAt(450 * 45, 1000000));
  // Blocks of 100 end at 100, 200, 300, 400 samples (each restarted at the previous end).
  ASSERT_EQ(irqLog.times.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    Ticks blockStart = i ? irqLog.times[i - 1] : start;
    EXPECT_EQ(irqLog.times[i] - blockStart, TicksAt(100 * 45, 1000000)) << i;
  }
  ASSERT_GE(audio_.samples.size(), 400u);
  // Each block's first sample arrives with the block's start: right where the previous
  // block's samples, one period apart, would have gone on.
  for (const Captured::Block& b : audio_.blocks) {
    Ticks offset = b.time - start;
    // Converts ticks to a position in samples. It must equal the number of frames delivered
    // earlier, and the tolerance leaves room for times rounded to whole ticks.
    double samplePos = double(offset) * 22222.2222 / double(kPitHz);
    size_t before = 0;
    for (const Captured::Block& c : audio_.blocks) {
      if (c.time < b.time) before += c.frames;
    }
    EXPECT_NEAR(samplePos, double(before), 0.1);
  }
}

TEST_F(SoundBlasterDevice, HighSpeedBlockNeedsDsp201AndLocksTheDsp) {
  // DSP 2.00 does not know 48h and 91h: the bytes fall through as unknown commands.
  Make("sb");
  Reset();
  ByteChannel(1, kBuffer, 2048);
  Dsp({0xD1, 0x40, 211, 0x48, 0xFF, 0x03, 0x91});
  EXPECT_FALSE(sb_->transferring());
  machine_->RunUntil(machine_->now() + 1000000);
  EXPECT_TRUE(irqLog.times.empty());

  Make("sbpro");
  Reset();
  ByteChannel(1, kBuffer, 2048);
  Ticks start = machine_->now();
  // 48h sets the block length, 03FFh for 1,024 samples, and 91h starts the block at high speed.
  Dsp({0xD1, 0x40, 211, 0x48, 0xFF, 0x03, 0x91});
  EXPECT_TRUE(sb_->transferring());
  EXPECT_EQ(machine_->In8(0x22C) & 0x80, 0x80) << "busy during the high-speed block";
  Dsp({0xE1});  // not taken
  EXPECT_FALSE(DataAvailable());
  // Waiting for the DSP to become ready lasts until the block has ended.
  while (machine_->In8(0x22C) & 0x80) {
  }
  EXPECT_EQ(machine_->now() - start, TicksAt(1024 * 45, 1000000));
  ASSERT_EQ(irqLog.times.size(), 1u);
  EXPECT_EQ(audio_.samples.size(), 1024u);
  // The channel was given 2,048 bytes, so 1,024 are left and the register shows one less.
  EXPECT_EQ(dma_->channel(1).currentCount, 1023) << "1,024 bytes taken from channel 1";
}

TEST_F(SoundBlasterDevice, SixteenBitBlockRunsOnTheHighChannelOfTheSb16Only) {
  Make("sbpro");
  Reset();
  WordChannel(5, kBuffer, 2048);
  Dsp({0x40, 211, 0xB0, 0x00, 0xFF, 0x03});
  EXPECT_FALSE(sb_->transferring()) << "B0h is unknown before DSP 4";

  Make("sb16");
  // A 16-bit block is acknowledged at base + 0Fh, not base + 0Eh. Make sets the 8-bit port, so
  // this has to follow it.
  irqLog.ackPort = 0x22F;
  Reset();
  uint16_t* words = reinterpret_cast<uint16_t*>(Bytes());
  // The block is played as unsigned 16-bit samples with silence at 8000h, so word i should come
  // out as i * 3.
  for (int i = 0; i < 2048; ++i) words[i] = uint16_t(0x8000 + i * 3);
  WordChannel(5, kBuffer, 2048);
  // The byte channel is made ready too, so its unchanged count proves that the card did not use
  // it.
  ByteChannel(1, kBuffer, 2048);
  Ticks start = machine_->now();
  Dsp({0x40, 211, 0xB0, 0x00, 0xFF, 0x03});
  machine_->RunUntil(start + 1000000);
  ASSERT_EQ(irqLog.times.size(), 1u);
  EXPECT_EQ(irqLog.times[0] - start, TicksAt(1024 * 45, 1000000));
  ASSERT_EQ(audio_.samples.size(), 1024u);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(audio_.samples[i], int16_t(i * 3)) << i;
  EXPECT_EQ(dma_->channel(5).currentCount, 1023) << "the word channel carried the block";
  EXPECT_EQ(dma_->channel(1).currentCount, 2047) << "the byte channel stayed untouched";
}

TEST_F(SoundBlasterDevice, SixteenBitBlockOnAByteChannelTakesTwoBytesASample) {
  // Setting hdma to 1 sends the 16-bit transfers through byte channel 1.
  Make("sb16", -1, 1);
  irqLog.ackPort = 0x22F;
  Reset();
  uint8_t* b = Bytes();
  b[0] = 0x34;
  b[1] = 0x92;
  b[2] = 0x00;
  b[3] = 0x80;
  ByteChannel(1, kBuffer, 4);
  // The length counts samples, not bytes: 1 means two samples, which use up the four bytes. The
  // first is 9234h, low byte first, and 9234h - 8000h = 1234h.
  Dsp({0x40, 211, 0xB0, 0x00, 0x01, 0x00});
  machine_->RunUntil(machine_->now() + 100000);
  ASSERT_EQ(irqLog.times.size(), 1u);
  ASSERT_EQ(audio_.samples.size(), 2u);
  EXPECT_EQ(audio_.samples[0], int16_t(0x1234));
  EXPECT_EQ(audio_.samples[1], 0);
}

TEST_F(SoundBlasterDevice, UnknownCommandIsIgnored) {
  Make("sb");
  Reset();
  // If either unknown byte waited for a parameter, it would swallow the E1h and no version would
  // come back.
  Dsp({0x55, 0x07, 0xE1});  // neither byte starts a command; E1h still answers
  EXPECT_EQ(ReadData(), 2);
  EXPECT_EQ(ReadData(), 0);
  EXPECT_FALSE(sb_->transferring());
}

TEST_F(SoundBlasterDevice, SpeakerOffSilencesOnlyTheEightBitModels) {
  struct Case {
    const char* kind;
    bool silent;
  } cases[] = {{"sb", true}, {"sbpro", true}, {"sb16", false}};
  for (const Case& c : cases) {
    Make(c.kind);
    Reset();
    // F0h is 112 above silence, and 112 * 256 = 7000h, the value expected when the card is heard.
    for (int i = 0; i < 64; ++i) Bytes()[i] = 0xF0;
    ByteChannel(1, kBuffer, 64);
    // A reset leaves the speaker off: the 8-bit cards play nothing audible without D1h.
    Dsp({0x40, 211, 0x14, 63, 0});
    machine_->RunUntil(machine_->now() + 100000);
    ASSERT_EQ(audio_.samples.size(), 64u) << c.kind;
    ASSERT_EQ(irqLog.times.size(), 1u) << c.kind << ": the block still ends with its IRQ";
    for (int16_t s : audio_.samples) ASSERT_EQ(s, c.silent ? 0 : 0x7000) << c.kind;
    // On, then off again in the middle of a block.
    audio_ = Captured{};
    ByteChannel(1, kBuffer, 64);
    Dsp({0xD1, 0x14, 63, 0});
    // Sample 32 is due 32 periods after the start. Stopping one tick earlier leaves samples 0 to
    // 31 played with the speaker on and makes 32 the first one after D3h.
    machine_->RunUntil(machine_->now() + TicksAt(32 * 45, 1000000) - 1);
    Dsp({0xD3});
    machine_->RunUntil(machine_->now() + 100000);
    ASSERT_EQ(audio_.samples.size(), 64u);
    EXPECT_EQ(audio_.samples[31], 0x7000) << c.kind;
    EXPECT_EQ(audio_.samples[32], c.silent ? 0 : 0x7000) << c.kind;
  }
}

TEST_F(SoundBlasterDevice, MaskedChannelStallsTheBlockUntilItIsUnmasked) {
  Make("sb");
  Reset();
  // Channel 3 is programmed, but the card sits on channel 1, which stays masked: the DSP
  // waits for its bytes and never interrupts.
  ByteChannel(3, kBuffer, 100);
  Dsp({0xD1, 0x40, 211, 0x14, 99, 0});
  machine_->RunUntil(machine_->now() + 1000000);
  EXPECT_TRUE(irqLog.times.empty());
  EXPECT_TRUE(audio_.samples.empty());
  EXPECT_EQ(machine_->In8(0x22C) & 0x80, 0) << "a normal-speed block does not lock the DSP";
  // Given its channel, the block plays from then on.
  ByteChannel(1, kBuffer, 100);
  // The block's full length is counted from here, which shows that no sample time passed while the
  // channel was masked.
  Ticks resumed = machine_->now();
  machine_->RunUntil(resumed + 1000000);
  ASSERT_EQ(irqLog.times.size(), 1u);
  EXPECT_EQ(irqLog.times[0] - resumed, TicksAt(100 * 45, 1000000));
  EXPECT_EQ(audio_.samples.size(), 100u);
}

TEST_F(SoundBlasterDevice, HaltAndContinueStretchTheBlock) {
  Make("sb");
  Reset();
  ByteChannel(1, kBuffer, 100);
  Ticks start = machine_->now();
  Dsp({0xD1, 0x40, 211, 0x14, 99, 0});
  machine_->RunUntil(start + 1000);
  // D0h halts the block and D4h below continues it, 50,000 ticks later.
  Dsp({0xD0});
  machine_->RunUntil(start + 51000);
  EXPECT_TRUE(irqLog.times.empty());
  size_t played = audio_.samples.size();
  EXPECT_EQ(played, 19u) << "samples at 0, 45, ... 810 microseconds";
  Dsp({0xD4});
  machine_->RunUntil(start + 1000000);
  ASSERT_EQ(irqLog.times.size(), 1u);
  EXPECT_EQ(audio_.samples.size(), 100u);
  // Sample 19 was due a little after the halt; it keeps that distance from the continue.
  Ticks lead = TicksAt(19 * 45, 1000000) - 1000;
  // Samples 19 to 99 remain, 81 in all, and the interrupt comes one period after the last of them
  // starts. The end is therefore 81 periods after sample 19.
  EXPECT_EQ(irqLog.times[0] - start, 51000 + lead + TicksAt(81 * 45, 1000000));
}

TEST_F(SoundBlasterDevice, UnacknowledgedCardRaisesNoFurtherInterrupt) {
  Make("sb");
  irqLog.ackPort = 0;  // the handler forgets to read 22Eh
  Reset();
  ByteChannel(1, kBuffer, 0x10000);
  Dsp({0xD1, 0x40, 211, 0x14, 9, 0});
  machine_->RunUntil(machine_->now() + 10000);
  ASSERT_EQ(irqLog.times.size(), 1u);
  Dsp({0x14, 9, 0});
  machine_->RunUntil(machine_->now() + 10000);
  EXPECT_EQ(irqLog.times.size(), 1u) << "the line never went down, so no new edge";
  // The second block did end. CardHandler ended its interrupt at the controller, so only the
  // card's own line, still up, keeps the second interrupt away.
  EXPECT_EQ(sb_->blocksEnded(), 2u);
  // This read lowers the line, so the end of the third block makes a new edge.
  machine_->In8(0x22E);
  Dsp({0x14, 9, 0});
  machine_->RunUntil(machine_->now() + 10000);
  EXPECT_EQ(irqLog.times.size(), 2u);
}

TEST_F(SoundBlasterDevice, CardOnHighLineInterruptsThroughTheSecondController) {
  Make("sb16", 10);
  irqLog.highLine = true;
  machine_->SetVector(0x72, machine_->RegisterRoutine("card", CardHandler));
  machine_->Out8(0xA1, uint8_t(machine_->In8(0xA1) & ~0x04));
  Reset();
  ByteChannel(1, kBuffer, 10);
  Dsp({0x40, 211, 0x14, 9, 0});
  machine_->RunUntil(machine_->now() + 10000);
  ASSERT_EQ(irqLog.times.size(), 1u) << "taken on line 10, vector 72h";
  // Both controllers must be free again, which takes an end of interrupt sent to each.
  EXPECT_EQ(machine_->pic().inService(0), 0);
  EXPECT_EQ(machine_->pic().inService(1), 0);
}

TEST(SoundBlasterKinds, DefaultsAndEnvironment) {
  EXPECT_EQ(SoundBlasterEnvironment(*SoundBlasterDefaults("sb")), "A220 I7 D1 T1");
  EXPECT_EQ(SoundBlasterEnvironment(*SoundBlasterDefaults("sbpro")), "A220 I7 D1 T3");
  EXPECT_EQ(SoundBlasterEnvironment(*SoundBlasterDefaults("sb16")), "A220 I5 D1 H5 T6");
  SoundBlasterSettings s = *SoundBlasterDefaults("sb16");
  s.port = 0x240;
  s.irq = 10;
  s.dma = 3;
  s.hdma = 7;
  EXPECT_EQ(SoundBlasterEnvironment(s), "A240 I10 D3 H7 T6");
  // An unknown kind gives null and no exception, so callers have to check before they dereference
  // it.
  EXPECT_EQ(SoundBlasterDefaults("gus"), nullptr);
}

TEST(SoundBlasterKinds, OverridesChangeTheCardAndItsBlasterString) {
  CardConfig card{"sb16", {{"port", 0x240}, {"irq", 10}, {"dma", 3}, {"hdma", 7}}};
  EXPECT_EQ(CardEnvironment(card, "BLASTER"), "A240 I10 D3 H7 T6");
  // A variable that does not belong to the card gives an empty string.
  EXPECT_EQ(CardEnvironment(card, "ULTRASND"), "");
  // Settings that are not overridden keep the defaults of the kind.
  EXPECT_EQ(CardEnvironment(CardConfig{"sbpro", {{"irq", 5}}}, "BLASTER"), "A220 I5 D1 T3");

  MachineConfig config;
  config.cards = {card};
  Machine machine(config);
  InstallCards(machine, config);
  machine.Out8(0x246, 1);
  machine.Out8(0x246, 0);
  while (!(machine.In8(0x24E) & 0x80)) {
  }
  EXPECT_EQ(machine.In8(0x24A), 0xAA) << "the card answers at its own port";
  // A read of a port that no device claims returns FFh.
  EXPECT_EQ(machine.In8(0x22A), 0xFF) << "and nothing at the default one";

  // Each entry overrides a single setting, so each refusal can be traced to that one value.
  const CardConfig bad[] = {
      {"sb", {{"hdma", 5}}},   {"sb", {{"irq", 16}}},     {"sb", {{"dma", 4}}},
      {"sb16", {{"hdma", 4}}}, {"sb", {{"port", 0x225}}}, {"sbpro", {{"port", 0x300}}},
  };
  for (const CardConfig& c : bad) {
    EXPECT_THROW(SoundBlasterSettingsFor(c), std::invalid_argument) << c.kind;
  }
}

}  // namespace
}  // namespace zirv::platform
