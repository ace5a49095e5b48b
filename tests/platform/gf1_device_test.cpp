// The GF1 card driven through its ports on a bare virtual PC: voices, addresses, loops,
// ramps, output rate, the DAC gate, timer 1 and its IRQ routing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/board/cards.h"
#include "platform/devices/gf1.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace zirv::platform {
namespace {

constexpr uint16_t kBase = 0x240;

struct Captured : AudioSink {
  std::vector<int16_t> samples;  // interleaved left, right
  std::vector<uint32_t> rates;
  std::vector<Ticks> times;
  void Audio(const Sound& sound) override {
    EXPECT_EQ(sound.channels, 2);
    rates.push_back(sound.rate);
    times.push_back(sound.time);
    samples.insert(samples.end(), sound.samples, sound.samples + sound.frames * 2);
  }
  size_t frames() const { return samples.size() / 2; }
};

struct IrqLog {
  std::vector<Ticks> times;
  bool acknowledgeCard = true;
};
IrqLog irqLog;

void CardHandler() {
  irqLog.times.push_back(ActiveMachine().now());
  if (irqLog.acknowledgeCard) {
    pc::In8(kBase + 0x006);
    pc::Out8(kBase + 0x103, 0x45);
    pc::Out8(kBase + 0x105, 0x00);
    pc::Out8(kBase + 0x105, 0x04);
  }
  pc::Out8(0x20, 0x20);
}

class Gf1Device : public ::testing::Test {
 protected:
  Gf1Device() : machine(MachineConfig{}), gus(machine, kBase) {
    SetActiveMachine(&machine);
    machine.AddAudioSink(&sink);
    irqLog = IrqLog{};
  }
  ~Gf1Device() override { SetActiveMachine(nullptr); }

  void Reg8(uint8_t reg, uint8_t value) {
    pc::Out8(kBase + 0x103, reg);
    pc::Out8(kBase + 0x105, value);
  }
  void Reg16(uint8_t reg, uint16_t value) {
    pc::Out8(kBase + 0x103, reg);
    pc::Out16(kBase + 0x104, value);
  }
  uint8_t Read8(uint8_t reg) {
    pc::Out8(kBase + 0x103, reg);
    return pc::In8(kBase + 0x105);
  }
  uint16_t Read16(uint8_t reg) {
    pc::Out8(kBase + 0x103, reg);
    return pc::In16(kBase + 0x104);
  }
  void Voice(uint8_t v) { pc::Out8(kBase + 0x102, v); }
  // Address registers take the address's bits 19..7 in the first and 6..0 (above a 9-bit
  // fraction) in the second.
  void Address(uint8_t highReg, uint32_t address) {
    Reg16(highReg, uint16_t((address >> 7) & 0x1FFF));
    Reg16(uint8_t(highReg + 1), uint16_t((address & 0x7F) << 9));
  }
  // The current position in 1/512 bytes.
  uint32_t Position() { return (uint32_t(Read16(0x8A)) << 16 | Read16(0x8B)) & 0x1FFFFFFFu; }

  void Poke(uint32_t address, uint8_t value) {
    Reg16(0x43, uint16_t(address));
    Reg8(0x44, uint8_t(address >> 16));
    pc::Out8(kBase + 0x107, value);
  }
  uint8_t Peek(uint32_t address) {
    Reg16(0x43, uint16_t(address));
    Reg8(0x44, uint8_t(address >> 16));
    return pc::In8(kBase + 0x107);
  }

  // Takes the card out of reset with the DAC on, all 32 voices stopped at volume 0 on
  // address 0.
  void Start(uint8_t resetValue = 0x03, int voices = 14) {
    Reg8(0x4C, 0x00);
    Reg8(0x4C, resetValue);
    Reg8(0x0E, uint8_t(0xC0 | (voices - 1)));
    for (uint8_t v = 0; v < 32; ++v) {
      Voice(v);
      Reg8(0x00, 0x03);
      Reg8(0x0D, 0x03);
      Reg16(0x09, 0);
      Address(0x0A, 0);
    }
    pc::Out8(kBase, 0x09);  // line out on, latches on
  }

  // Voice v plays from `start` to `end` with `mode`, frequency and volume, ramp stopped.
  void Play(uint8_t v, uint8_t mode, uint32_t start, uint32_t loop, uint32_t end,
            uint16_t frequency, uint16_t volume = 0xFFF0, uint8_t pan = 0) {
    Voice(v);
    Reg8(0x00, 0x03);
    Reg16(0x01, frequency);
    Address(0x0A, start);
    Address(0x02, loop);
    Address(0x04, end);
    Reg16(0x09, volume);
    Reg8(0x0C, pan);
    Reg8(0x0D, 0x03);
    Reg8(0x00, mode);
  }

  // Lets exactly n more output frames pass.
  void RunFrames(uint64_t n) {
    const uint64_t target = gus.framesRendered() + n;
    while (gus.framesRendered() < target) machine.RunUntil(machine.now() + 1);
  }

  Machine machine;
  Gf1 gus;
  Captured sink;
};

TEST_F(Gf1Device, VoiceAdvancesByValueOver1024BytesPerFrame) {
  Start();
  for (uint16_t frequency : {uint16_t(194), uint16_t(512), uint16_t(1024), uint16_t(3000)}) {
    Play(0, 0x00, 0x1000, 0x1000, 0xF0000, frequency);
    RunFrames(100);
    EXPECT_EQ(Position(), 0x1000u * 512 + 100u * (frequency / 2)) << frequency;
  }
}

TEST_F(Gf1Device, OutputInterpolatesBetweenNeighbouringSamples) {
  Start();
  // A rising line of samples 0, 2, 4, ... played at half a byte per frame, full left.
  for (uint32_t i = 0; i < 64; ++i) Poke(0x2000 + i, uint8_t(i * 2));
  sink.samples.clear();
  Play(0, 0x00, 0x2000, 0x2000, 0x2000 + 60, 512, 0xFFF0, 0);
  RunFrames(40);
  ASSERT_GE(sink.frames(), 40u);
  const size_t first = sink.frames() - 40;
  std::vector<int> left;
  for (size_t f = first; f < sink.frames(); ++f) {
    left.push_back(sink.samples[2 * f]);
    EXPECT_EQ(sink.samples[2 * f + 1], 0);  // pan 0: nothing on the right
  }
  // Whole positions give the sample, half positions the mean of the two neighbours.
  for (size_t k = 0; k + 2 < left.size(); k += 2) {
    EXPECT_NEAR(left[k + 1], (left[k] + left[k + 2]) / 2, 1) << k;
    EXPECT_NEAR(left[k + 2] - left[k], 2 * 256, 8) << k;
  }
}

TEST_F(Gf1Device, OneShotStopsAtItsEndAndLoopsReturnToTheStart) {
  Start();
  struct Case {
    uint8_t mode;
    uint32_t frames;
    uint32_t position;  // bytes after start
    uint8_t controlAfter;
  };
  // Start 0x100, loop 0x104, end 0x108, one byte per frame.
  const Case cases[] = {
      {0x00, 7, 7, 0x00},   // still playing one byte before the end
      {0x00, 8, 8, 0x01},   // stopped, on the end address
      {0x00, 20, 8, 0x01},  // and stays there
      {0x08, 8, 4, 0x08},   // loop: back to the loop start
      {0x08, 13, 5, 0x08},  // and round again
      {0x18, 8, 8, 0x58},   // back and forth: turns at the end, now decreasing
      {0x18, 11, 5, 0x58},  // on the way down
      {0x18, 12, 4, 0x18},  // turns up again at the loop start
      {0x18, 13, 5, 0x18},
  };
  for (const Case& c : cases) {
    Play(1, c.mode, 0x100, 0x104, 0x108, 1024);
    RunFrames(c.frames);
    EXPECT_EQ(Position(), (0x100u + c.position) * 512) << int(c.mode) << " " << c.frames;
    EXPECT_EQ(Read8(0x80), c.controlAfter) << int(c.mode) << " " << c.frames;
  }
}

TEST_F(Gf1Device, WaveIrqAtTheEndReachesTheLineAndIsReadBack) {
  machine.SetVector(0x0D, machine.RegisterRoutine("gus", &CardHandler));
  pc::Out8(0x21, uint8_t(pc::In8(0x21) & ~0x20));
  Start(0x07);
  pc::Out8(kBase, 0x49);
  pc::Out8(kBase + 0x00B, 2);  // line 5
  irqLog.acknowledgeCard = false;
  Play(3, 0x20, 0x100, 0x100, 0x110, 1024);
  RunFrames(15);
  EXPECT_EQ(pc::In8(kBase + 0x006) & 0x20, 0);
  RunFrames(2);
  EXPECT_EQ(pc::In8(kBase + 0x006) & 0x20, 0x20);
  EXPECT_EQ(irqLog.times.size(), 1u);
  EXPECT_EQ(Read8(0x8F), 0x20 | 0x40 | 3);  // wave IRQ (bit 7 low) of voice 3
  EXPECT_EQ(pc::In8(kBase + 0x006) & 0x20, 0);
  EXPECT_EQ(Read8(0x8F) & 0xC0, 0xC0);
}

TEST_F(Gf1Device, IrqFlagsCountOnlyTheActiveVoicesLowestFirst) {
  Start(0x07, 32);
  Play(20, 0x20, 0x100, 0x100, 0x110, 1024);  // wave IRQs of voices 20 and 6 at the same frame
  Play(6, 0x20, 0x200, 0x200, 0x210, 1024);
  Voice(2);  // and a volume IRQ of voice 2: a ramp over no distance ends in one frame
  Reg16(0x09, 0x4E00);
  Reg8(0x06, 0x1F);
  Reg8(0x07, 0x4E);
  Reg8(0x08, 0x4E);
  Reg8(0x0D, 0x60);
  RunFrames(17);
  EXPECT_EQ(pc::In8(kBase + 0x006) & 0x60, 0x60);
  // With 14 voices active, voice 20's flag is not seen, but it stays.
  Reg8(0x0E, 0xC0 | 13);
  EXPECT_EQ(Read8(0x8F), 0x20 | 0x80 | 2);  // volume IRQ (bit 6 low) of voice 2
  EXPECT_EQ(pc::In8(kBase + 0x006) & 0x60, 0x20);
  EXPECT_EQ(Read8(0x8F), 0x20 | 0x40 | 6);
  EXPECT_EQ(pc::In8(kBase + 0x006) & 0x60, 0x00);
  EXPECT_EQ(Read8(0x8F), 0xE0);
  Reg8(0x0E, 0xC0 | 31);
  EXPECT_EQ(pc::In8(kBase + 0x006) & 0x60, 0x20);
  EXPECT_EQ(Read8(0x8F), 0x20 | 0x40 | 20);
  EXPECT_EQ(Read8(0x8F), 0xE0);
  // A reset takes every flag away, the hidden ones too.
  Play(25, 0x20, 0x100, 0x100, 0x104, 1024);
  RunFrames(5);
  Reg8(0x0E, 0xC0 | 13);
  Reg8(0x4C, 0x00);
  Reg8(0x4C, 0x07);
  Reg8(0x0E, 0xC0 | 31);
  EXPECT_EQ(pc::In8(kBase + 0x006) & 0x60, 0x00);
  EXPECT_EQ(Read8(0x8F), 0xE0);
}

TEST_F(Gf1Device, RampEndsWithTheStoppedBitAfterTheFramesItsRateGives) {
  Start();
  Play(2, 0x00, 0x100, 0x100, 0x80000, 1024, 0x4E00);
  // Rate 1Fh: 31 levels a frame, from 4E0h to F10h: 2608 levels, so 85 frames.
  Reg8(0x06, 0x1F);
  Reg8(0x07, 0x4E);
  Reg8(0x08, 0xF1);
  Reg8(0x0D, 0x00);
  RunFrames(84);
  EXPECT_EQ(Read8(0x8D) & 0x01, 0);
  EXPECT_EQ(Read16(0x89), uint16_t((0x4E0 + 84 * 31) << 4));
  RunFrames(1);
  EXPECT_EQ(Read8(0x8D) & 0x01, 1);
  EXPECT_EQ(Read16(0x89), 0xF100);
  RunFrames(10);
  EXPECT_EQ(Read16(0x89), 0xF100);

  // The dividers slow the same increment by 8, 64 and 512.
  struct Case {
    uint8_t rate;
    uint32_t framesToEnd;
  };
  for (const Case& c : {Case{0x41, 8 * 16}, Case{0x81, 64 * 16}, Case{0xC4, 512 * 4}}) {
    Reg16(0x09, 0x4000);
    Reg8(0x06, c.rate);
    Reg8(0x07, 0x3F);
    Reg8(0x08, 0x41);
    Reg8(0x0D, 0x00);  // up by 16 levels from 400h to 410h
    RunFrames(c.framesToEnd - 1);
    EXPECT_EQ(Read8(0x8D) & 0x01, 0) << int(c.rate);
    RunFrames(1);
    EXPECT_EQ(Read8(0x8D) & 0x01, 1) << int(c.rate);
  }

  // Down to the same level: over no distance, so it ends in the next frame.
  Reg16(0x09, 0x4E00);
  Reg8(0x07, 0x4E);
  Reg8(0x08, 0x4E);
  Reg8(0x06, 0x1F);
  Reg8(0x0D, 0x40);
  RunFrames(1);
  EXPECT_EQ(Read8(0x8D), 0x41);
  EXPECT_EQ(Read16(0x89), 0x4E00);
}

TEST_F(Gf1Device, OutputRateFollowsTheActiveVoices) {
  struct Case {
    uint8_t value;  // register 0Eh as written
    int voices;
    uint32_t rate;
  };
  for (const Case& c : {Case{0xC0 | 7, 14, 44100}, Case{0xC0 | 13, 14, 44100},
                        Case{0xC0 | 19, 20, 30870}, Case{0xC0 | 31, 32, 19293}}) {
    Start();
    Reg8(0x0E, c.value);
    EXPECT_EQ(gus.activeVoices(), c.voices);
    EXPECT_EQ(Read8(0x8E), 0xC0 | (c.voices - 1));
    sink.samples.clear();
    sink.rates.clear();
    const Ticks from = machine.now();
    machine.RunUntil(from + 10 * kPitHz);
    // Frames fall at exact multiples of the voice cycle: 617,400 / voices per second.
    EXPECT_NEAR(double(sink.frames()), 10.0 * 617400.0 / c.voices, 1.0) << c.voices;
    ASSERT_FALSE(sink.rates.empty());
    EXPECT_EQ(sink.rates.back(), c.rate);
  }
}

TEST_F(Gf1Device, NoSoundWithoutDacOrRunBit) {
  for (uint32_t i = 0; i < 256; ++i) Poke(0x3000 + i, 0x60);  // a constant level
  struct Case {
    uint8_t reset;
    uint8_t mix;
    bool frames;
    bool sound;
  };
  for (const Case& c : {Case{0x03, 0x09, true, true}, Case{0x01, 0x09, true, false},
                        Case{0x03, 0x0B, true, false}, Case{0x00, 0x09, false, false}}) {
    Start();
    Play(0, 0x08, 0x3000, 0x3000, 0x30F0, 1024, 0xF000, 7);
    Reg8(0x4C, c.reset);
    pc::Out8(kBase, c.mix);
    sink.samples.clear();
    const uint64_t before = gus.framesRendered();
    machine.RunUntil(machine.now() + kPitHz / 100);
    EXPECT_EQ(gus.framesRendered() > before, c.frames) << int(c.reset);
    bool any = false;
    for (int16_t s : sink.samples) any = any || s != 0;
    EXPECT_EQ(any, c.sound) << int(c.reset) << " " << int(c.mix);
  }
  // Reset stops every voice.
  Start();
  Play(0, 0x08, 0x3000, 0x3000, 0x30F0, 1024);
  Reg8(0x4C, 0x00);
  Reg8(0x4C, 0x03);
  Voice(0);
  EXPECT_EQ(Read8(0x80) & 0x03, 0x03);
  EXPECT_EQ(Read8(0x8D) & 0x03, 0x03);
}

TEST_F(Gf1Device, VolumeIsLogarithmicAndPanSplitsTheSides) {
  Start();
  for (uint32_t i = 0; i < 256; ++i) Poke(0x4000 + i, 0x40);
  auto level = [&](uint16_t volume, uint8_t pan, bool right) {
    Play(0, 0x08, 0x4000, 0x4000, 0x40F0, 1024, volume, pan);
    sink.samples.clear();
    RunFrames(4);
    return double(sink.samples[sink.samples.size() - (right ? 1 : 2)]);
  };
  const double full = level(0xFFF0, 0, false);
  EXPECT_NEAR(full, 0x40 * 256, 0x40 * 256 * 0.01);
  // 256 levels are 6 dB.
  EXPECT_NEAR(level(0xEFF0, 0, false) / full, 0.5, 0.01);
  EXPECT_NEAR(level(0xDFF0, 0, false) / full, 0.25, 0.01);
  EXPECT_EQ(level(0xFFF0, 0, true), 0.0);
  EXPECT_EQ(level(0xFFF0, 15, false), 0.0);
  EXPECT_NEAR(level(0xFFF0, 15, true), full, 1.0);
  const double l7 = level(0xFFF0, 7, false), r7 = level(0xFFF0, 7, true);
  EXPECT_GT(l7, r7);
  EXPECT_NEAR(l7 * l7 + r7 * r7, full * full, full * full * 0.01);
  EXPECT_EQ(level(0x0000, 7, false), 0.0);
}

TEST_F(Gf1Device, SixteenBitVoicesReadWordsInsideTheirBank) {
  Start();
  // Sample 0x100 of the bank at 256 KB lives at byte 0x40000 + 0x200.
  const uint32_t sampleAddress = 0x40000 + 0x100;
  const uint32_t byte = 0x40000 + 0x200;
  for (uint32_t i = 0; i < 16; ++i) {
    Poke(byte + 2 * i, 0x34);
    Poke(byte + 2 * i + 1, 0x12);
  }
  Play(0, 0x0C, sampleAddress, sampleAddress, sampleAddress + 15, 1024, 0xFFF0, 0);
  sink.samples.clear();
  RunFrames(8);
  EXPECT_NEAR(sink.samples[sink.samples.size() - 2], 0x1234, 0x1234 * 0.01);
}

TEST_F(Gf1Device, DramPeekAndPokeUseTwentyAddressBits) {
  Start();
  Poke(0x00010, 0x11);
  Poke(0x10010, 0x22);
  Poke(0xF0010, 0x33);
  EXPECT_EQ(Peek(0x00010), 0x11);
  EXPECT_EQ(Peek(0x10010), 0x22);
  EXPECT_EQ(Peek(0xF0010), 0x33);
  EXPECT_EQ(gus.dram()[0xF0010], 0x33);
  // Register 44h holds bits 16..19; the rest of the byte is not an address.
  EXPECT_EQ(Peek(0x1F0010), 0x33);
}

// With nothing taking the card's sound the voices are only moved on, not mixed: a second
// card with no listener, given the same writes, must read back the same at every moment.
TEST_F(Gf1Device, VoicesMoveTheSameWhenNobodyListens) {
  Machine quietMachine{MachineConfig{}};
  Gf1 quiet(quietMachine, kBase);
  std::vector<uint32_t> readings[2];
  for (int listened = 1; listened >= 0; --listened) {
    SetActiveMachine(listened ? &machine : &quietMachine);
    Start();
    Play(0, 0x08, 0x1000, 0x1000, 0x1800, 1500);          // forward loop
    Play(1, 0x18, 0x2000, 0x2000, 0x2400, 2900);          // bidirectional loop
    Play(2, 0x20, 0x3000, 0x3000, 0x3900, 700);           // one-shot, end IRQ
    Play(3, 0x0C, 0x40000, 0x40000, 0x40300, 1024);       // 16-bit loop
    Play(4, 0x48, 0x5000, 0x5000, 0x4000, 800);           // backward loop
    Play(5, 0x08, 0x6000, 0x6000, 0x6200, 1300, 0x4000);  // forward loop with a ramp
    Reg8(0x06, 0x05);
    Reg8(0x07, 0x40);
    Reg8(0x08, 0xE0);
    Reg8(0x0D, 0x18);  // bidirectional ramp loop
    Machine& m = ActiveMachine();
    for (int step = 1; step <= 60; ++step) {
      m.RunUntil(Ticks(step) * 997);
      for (uint8_t v = 0; v < 6; ++v) {
        Voice(v);
        readings[listened].push_back(Position());
        readings[listened].push_back(Read8(0x80));
        readings[listened].push_back(Read8(0x8D));
        readings[listened].push_back(Read16(0x89));
      }
      readings[listened].push_back(pc::In8(kBase + 0x006));
    }
  }
  SetActiveMachine(&machine);
  EXPECT_FALSE(sink.samples.empty());
  EXPECT_GT(quiet.framesRendered(), 0u);
  EXPECT_EQ(quiet.framesRendered(), gus.framesRendered());
  EXPECT_EQ(readings[0], readings[1]);
}

// Measuring each voice (for an inspector) leaves the card's output as it is, and a voice's
// peak is the largest of its own frames on either side.
TEST_F(Gf1Device, MeteredVoicesSoundTheSameAndTellTheirPeaks) {
  Machine meteredMachine{MachineConfig{}};
  Gf1 metered(meteredMachine, kBase);
  Captured meteredSink;
  meteredMachine.AddAudioSink(&meteredSink);
  metered.MeterVoices(true);
  // Exactly n more frames of a card on its machine.
  auto run = [](Machine& m, const Gf1& card, uint64_t n) {
    const uint64_t target = card.framesRendered() + n;
    while (card.framesRendered() < target) m.RunUntil(m.now() + 1);
  };
  for (auto [m, card] : {std::pair<Machine*, Gf1*>{&machine, &gus}, {&meteredMachine, &metered}}) {
    SetActiveMachine(m);
    Start();
    for (uint32_t i = 0; i < 0x800; ++i) Poke(0x1000 + i, uint8_t(i * 37));
    Play(0, 0x08, 0x1000, 0x1000, 0x1800, 1500, 0xFFF0, 0);  // full left
    Play(1, 0x18, 0x1200, 0x1200, 0x1600, 2900, 0xC000, 7);
    Play(2, 0x08, 0x1300, 0x1300, 0x1700, 700, 0xE000, 15);
    run(*m, *card, 3 * Gf1::kMeterFrames);
  }
  SetActiveMachine(&machine);
  ASSERT_EQ(sink.samples.size(), meteredSink.samples.size());
  EXPECT_TRUE(sink.samples == meteredSink.samples);
  EXPECT_EQ(gus.voicePeak(0), 0) << "measured without being asked";
  for (int v = 0; v < 3; ++v) EXPECT_GT(metered.voicePeak(v), 1000) << v;
  EXPECT_EQ(metered.voicePeak(3), 0);
  // Voice 0 alone: its peak is the loudest left sample of a meter window.
  Machine aloneMachine{MachineConfig{}};
  Gf1 alone(aloneMachine, kBase);
  Captured aloneSink;
  aloneMachine.AddAudioSink(&aloneSink);
  alone.MeterVoices(true);
  SetActiveMachine(&aloneMachine);
  Start();
  for (uint32_t i = 0; i < 0x800; ++i) Poke(0x1000 + i, uint8_t(i * 37));
  Play(0, 0x08, 0x1000, 0x1000, 0x1800, 1500, 0xFFF0, 0);
  run(aloneMachine, alone, 4 * Gf1::kMeterFrames);
  int loudest = 0;
  for (size_t f = 0; f < aloneSink.frames(); ++f) {
    loudest = std::max(loudest, std::abs(int(aloneSink.samples[2 * f])));
  }
  EXPECT_GT(alone.voicePeak(0), loudest * 9 / 10);
  EXPECT_LE(alone.voicePeak(0), loudest);
  const Gf1::VoiceView view = alone.voice(0);
  EXPECT_EQ(view.frequency, 1500);
  EXPECT_EQ(view.start >> 9, 0x1000u);
  EXPECT_EQ(view.end >> 9, 0x1800u);
  EXPECT_EQ(view.control & 0x08, 0x08);
  EXPECT_EQ(view.volume, 0xFFF);
  SetActiveMachine(&machine);
}

TEST_F(Gf1Device, VoiceRegistersReadBackAtPlus80h) {
  Start();
  Play(5, 0x08, 0x12345, 0x12000, 0x13081, 0x1234, 0x8880, 11);
  Reg8(0x06, 0x3F);
  Reg8(0x07, 0x10);
  Reg8(0x08, 0xE0);
  Voice(4);
  Reg16(0x01, 0x0777);
  Voice(5);
  EXPECT_EQ(Read16(0x81), 0x1234);
  EXPECT_EQ(Read16(0x82), 0x12000 >> 7);
  EXPECT_EQ(Read16(0x84), 0x13081 >> 7);
  EXPECT_EQ(Read16(0x85), (0x13081 & 0x7F) << 9);
  EXPECT_EQ(Read8(0x86), 0x3F);
  EXPECT_EQ(Read8(0x87), 0x10);
  EXPECT_EQ(Read8(0x88), 0xE0);
  EXPECT_EQ(Read16(0x89), 0x8880);
  EXPECT_EQ(Read8(0x8C), 11);
  EXPECT_EQ(Read8(0x80), 0x08);
  EXPECT_EQ(Position() >> 9, 0x12345u);
}

class Gf1Timer : public Gf1Device {
 protected:
  // As a driver sets timer 1 going: count, IRQ enable, start, then the enable once more.
  void StartTimer1(uint8_t count) {
    pc::In8(kBase + 0x006);
    Reg8(0x46, count);
    Reg8(0x45, 0x04);
    pc::Out8(kBase + 0x008, 0x04);
    pc::Out8(kBase + 0x009, 0x01);
    Reg8(0x45, 0x00);
    Reg8(0x45, 0x04);
  }
  void Hook() {
    machine.SetVector(0x0D, machine.RegisterRoutine("gus", &CardHandler));
    pc::Out8(0x21, uint8_t(pc::In8(0x21) & ~0x20));
  }
};

TEST_F(Gf1Timer, Count236InterruptsEvery1Point6MillisecondsWhenRouted) {
  Hook();
  Start(0x07);
  pc::Out8(kBase, 0x49);       // latches on, IRQ latch next
  pc::Out8(kBase + 0x00B, 2);  // code 2: line 5
  EXPECT_EQ(gus.irqLine(), 5);
  const Ticks started = machine.now();
  StartTimer1(236);
  machine.RunUntil(started + kPitHz);
  ASSERT_EQ(irqLog.times.size(), 625u);
  for (size_t i = 0; i < irqLog.times.size(); ++i) {
    // Every 1.6 ms = 1909.09 ticks of the PC's clock, counted from the start.
    const Ticks expected = started + TicksAt((i + 1) * 16, 10000);
    EXPECT_EQ(irqLog.times[i], expected) << i;
  }
}

TEST_F(Gf1Timer, NoInterruptWithoutLatchesRoutingOrCleared) {
  struct Case {
    uint8_t mix;
    uint8_t latch;
    bool acknowledge;
    size_t interrupts;
  };
  const Case cases[] = {
      {0x49, 2, true, 62},  // routed and cleared each time: every 1.6 ms
      {0x41, 2, true, 0},   // latches disabled
      {0x49, 0, true, 0},   // no line chosen
      {0x49, 2, false, 1},  // flags never cleared: the line rises once
  };
  for (const Case& c : cases) {
    Hook();
    Start(0x07);
    irqLog = IrqLog{};
    irqLog.acknowledgeCard = c.acknowledge;
    pc::Out8(kBase, uint8_t(c.mix | 0x40));
    pc::Out8(kBase + 0x00B, c.latch);
    pc::Out8(kBase, c.mix);
    StartTimer1(236);
    machine.RunUntil(machine.now() + kPitHz / 10);
    EXPECT_EQ(irqLog.times.size(), c.interrupts) << int(c.mix) << " " << int(c.latch);
    // The status shows the expiry whichever way the line goes.
    if (!c.acknowledge || c.interrupts == 0) {
      EXPECT_EQ(pc::In8(kBase + 0x006) & 0x04, 0x04);
    }
    pc::Out8(kBase + 0x008, 0x04);
    pc::Out8(kBase + 0x009, 0x00);  // stop
    pc::Out8(kBase + 0x009, 0x80);  // clear the flags
    EXPECT_EQ(pc::In8(kBase + 0x006) & 0x04, 0);
  }
}

TEST(Gf1Cards, KindsDescribeThemselvesInUltrasnd) {
  struct Case {
    CardConfig card;
    const char* ultrasnd;
  };
  const Case cases[] = {
      {{"gus", {}}, "240,3,3,5,5"},
      {{"gus-pit", {}}, "240,3,3,0,0"},
      {{"gus", {{"port", 0x220}, {"irq", 11}}}, "220,3,3,11,11"},
      {{"gus-pit", {{"irq", 7}}}, "240,3,3,7,7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UltrasndFor(c.card), c.ultrasnd);
    EXPECT_EQ(CardEnvironment(c.card, "ULTRASND"), c.ultrasnd);
    EXPECT_EQ(CardEnvironment(c.card, "BLASTER"), "");
  }
  EXPECT_TRUE(IsCardKind("gus"));
  EXPECT_TRUE(IsCardKind("gus-pit"));
  EXPECT_THROW(UltrasndFor({"gus", {{"port", 0x280}}}), std::invalid_argument);
  EXPECT_THROW(UltrasndFor({"gus", {{"irq", 9}}}), std::invalid_argument);
  EXPECT_THROW(UltrasndFor({"gus", {{"hdma", 5}}}), std::invalid_argument);

  MachineConfig config;
  config.cards = {{"gus", {{"port", 0x260}}}};
  Machine machine(config);
  InstallCards(machine, config);
  machine.Out8(0x260 + 0x102, 0x05);
  machine.Out8(0x240 + 0x102, 0x05);
  EXPECT_EQ(machine.In8(0x260 + 0x102), 0x05);
  EXPECT_EQ(machine.In8(0x240 + 0x102), 0xFF);  // nothing at the default port
}

}  // namespace
}  // namespace zirv::platform
