// The driver on a virtual PC with a Sound Blaster model: the DSP conversation of each kind,
// the chain of blocks its interrupt keeps going, the interrupt's end, and the failures that
// real hardware shows.
#include <cstring>

#include "sb_fixture.h"

namespace zirv::sound::test {
namespace {

using player::soundCard;

struct AudioLog : platform::AudioSink {
  std::vector<int16_t> samples;
  std::vector<platform::Ticks> times;
  void Audio(const platform::Sound& sound) override {
    times.push_back(sound.time);
    samples.insert(samples.end(), sound.samples, sound.samples + sound.frames);
  }
};

// Lets virtual time pass in the main flow, as the show does between its frames.
void WaitTicks(uint32_t ticks) {
  const uint32_t start = pc::BiosTickCount();
  while (pc::BiosTickCount() - start < ticks) {
  }
}

std::vector<uint8_t> Writes(const std::vector<PortAccess>& all, uint16_t port) {
  std::vector<uint8_t> out;
  for (const PortAccess& a : all) {
    if (a.write && a.port == port) out.push_back(a.value);
  }
  return out;
}

size_t Count(const std::vector<std::string>& lines, const std::string& what) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.find(what) != std::string::npos;
  return n;
}

struct KindCase {
  const char* blaster;
  const char* card;
  std::vector<uint8_t> prepare;  // SbInit and SbStart up to the first block
  std::vector<uint8_t> start;    // StartOutput
  std::vector<uint8_t> restart;  // RestartBlock, after the acknowledge
  std::vector<uint8_t> stop;     // StopDsp
  uint16_t ackPort;
};

TEST(SbDriver, EachKindChainsItsBlocksFromTheInterrupt) {
  const KindCase cases[] = {
      {"A220 I7 D1 T1",
       "sb",
       {0xD1, 0xD0, 0xD1, 0xD0},
       {0x40, 211, 0x14, 0xFF, 0x03},
       {0x14, 0xFF, 0x03},
       {0xD3, 0xD0},
       0x22E},
      {"A220 I7 D1 T3",
       "sbpro",
       {0xD1, 0xD0, 0xD1, 0xD0},
       {0x40, 211, 0x48, 0xFF, 0x03, 0x91},
       {0x48, 0xFF, 0x03, 0x91},
       {0xD3, 0xD0, 0xDA, 0xD0},
       0x22E},
      {"A220 I5 D1 H5 T6",
       "sb16",
       {0xD1, 0xD0, 0xD1, 0xD5},
       {0x40, 211, 0xB0, 0x00, 0xFF, 0x03},
       {0xB0, 0x00, 0xFF, 0x03},
       {0xD3, 0xD5, 0xD9, 0xD5},
       0x22F},
  };
  for (const KindCase& c : cases) {
    ResetProgram();
    test_support::MachineFixture pc(ConfigWith(c.blaster, {{c.card, {}}}));
    AudioLog audio;
    pc.machine->AddAudioSink(&audio);
    PortTrace trace(*pc.machine);
    uint32_t freeBefore{}, freeAfter{};
    pc.Run([&] {
      InstallSoundBlasterDriver();
      player::PlayerDefaults();
      player::InitSoundCard(player::DetectSoundCard(2));
      freeBefore = pc::MemAvail();
      player::InitPlayer();
      WaitTicks(10);  // about half a second: a dozen blocks
      player::ShutdownSoundCard();
      freeAfter = pc::MemAvail();
    });
    std::vector<std::string> lines = trace.Lines();
    std::vector<PortAccess> accesses = trace.Accesses();
    const uint8_t irq = c.card == std::string("sb16") ? 5 : 7;
    const size_t interrupts = Count(lines, "irq " + std::to_string(irq) + " vector");
    EXPECT_GE(interrupts, 10u) << c.card;
    EXPECT_LE(interrupts, 13u) << c.card;

    std::vector<uint8_t> expected = c.prepare;
    expected.insert(expected.end(), c.start.begin(), c.start.end());
    for (size_t i = 0; i < interrupts; ++i) {
      expected.insert(expected.end(), c.restart.begin(), c.restart.end());
    }
    expected.insert(expected.end(), c.stop.begin(), c.stop.end());
    EXPECT_EQ(Writes(accesses, 0x22C), expected) << c.card;
    // The resets: SbInit, SbStart, StopDsp.
    EXPECT_EQ(Writes(accesses, 0x226), (std::vector<uint8_t>{1, 0, 1, 0, 1, 0})) << c.card;
    // Every interrupt acknowledged on the kind's own port.
    size_t acks = 0;
    for (const PortAccess& a : accesses) acks += !a.write && a.port == c.ackPort;
    EXPECT_EQ(acks, interrupts + 1) << c.card << ": one more at SbStart";

    // No module: the card played silence, block after block without a gap. The first two
    // blocks come from the buffer as it was filled, with the byte 80h: on the 16-bit card
    // that is the word 8080h, a hair above silence.
    ASSERT_GE(audio.samples.size(), interrupts * 1024) << c.card;
    const int16_t filled = c.card == std::string("sb16") ? 0x80 : 0;
    for (size_t i = 0; i < audio.samples.size(); ++i) {
      ASSERT_EQ(audio.samples[i], i < 2048 ? filled : 0) << c.card << " sample " << i;
    }
    EXPECT_EQ(freeAfter, freeBefore) << c.card << ": every block of the path released";
  }
  ResetProgram();
}

TEST(SbDriver, InterruptAboveLine7EndsOnBothControllers) {
  ResetProgram();
  test_support::MachineFixture pc(ConfigWith("A220 I10 D1 H5 T6", {{"sb16", {{"irq", 10}}}}));
  PortTrace trace(*pc.machine);
  uint8_t master = 0, slave = 0;
  pc.Run([&] {
    InstallSoundBlasterDriver();
    player::PlayerDefaults();
    player::InitSoundCard(player::DetectSoundCard(2));
    player::InitPlayer();
    master = pc::In8(0x21);
    slave = pc::In8(0xA1);
    WaitTicks(4);
    player::ShutdownSoundCard();
  });
  EXPECT_EQ(soundCard.cardIrq, 10);
  EXPECT_EQ(soundCard.cardDma, 5);
  // Line 2 of the second controller, reached through line 2 of the first.
  EXPECT_EQ(slave, 0xFB);
  EXPECT_EQ(master & 0x04, 0);
  std::vector<std::string> lines = trace.Lines();
  const size_t interrupts = Count(lines, "irq 10 vector 72");
  EXPECT_GE(interrupts, 3u);
  // Each end of the card's service: 20h to A0h, and then (whatever else interrupts in
  // between) 20h to 20h.
  size_t slaveEois = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("out 00A0 20") == std::string::npos) continue;
    ++slaveEois;
    size_t j = i + 1;
    while (j < lines.size() && lines[j].find("out 0020 20") == std::string::npos &&
           lines[j].find("out 00A0") == std::string::npos) {
      ++j;
    }
    ASSERT_LT(j, lines.size());
    EXPECT_NE(lines[j].find("out 0020 20"), std::string::npos) << lines[j];
  }
  EXPECT_EQ(slaveEois, interrupts);
  ResetProgram();
}

// T6 with no usable H: detection fails but leaves the 16-bit kind; nothing prepared the card,
// so it is never started, its line's vector keeps its handler, and the DSP hears no command.
TEST(SbDriver, SixteenBitSettingWithoutHighChannelLeavesTheCardAlone) {
  for (const char* blaster : {"A220 I5 D1 T6", "A220 I5 D1 T6 H", "A220 I5 D1 T6 H0"}) {
    ResetProgram();
    test_support::MachineFixture pc(ConfigWith(blaster, {{"sb16", {}}}));
    PortTrace trace(*pc.machine);
    bool vectorKept = false;
    const uint16_t code = pc.Run([&] {
      InstallSoundBlasterDriver();
      player::PlayerDefaults();
      const pc::FarPtr before = pc::GetVector(13);
      player::InitSoundCard(player::DetectSoundCard(2));
      player::InitPlayer();
      WaitTicks(4);
      player::ShutdownSoundCard();
      vectorKept = pc::GetVector(13) == before;
    });
    EXPECT_EQ(code, 0) << blaster;
    EXPECT_EQ(soundCard.deviceKind, player::DeviceSb16) << blaster;
    EXPECT_TRUE(vectorKept) << blaster;
    EXPECT_TRUE(Writes(trace.Accesses(), 0x22C).empty()) << blaster;
  }
  ResetProgram();
}

// Starting a card without a rate divides by 0: the runtime's error 200, after the exit chain
// (the player's hook rings its bells), never a fault of the host.
TEST(SbDriver, StartingWithoutARateIsRuntimeError200) {
  ResetProgram();
  test_support::MachineFixture pc(ConfigWith("A220 I5 D1 T6", {{"sb16", {}}}));
  const uint16_t code = pc.Run([] {
    InstallSoundBlasterDriver();
    player::PlayerDefaults();
    player::InitSoundCard(player::DetectSoundCard(2));
    player::InitPlayer();
    SbStart();
    pc::WriteLine("not reached");
  });
  EXPECT_EQ(code, 200);
  EXPECT_EQ(pc.transcript(), std::string(30, '\a') + "Runtime error 200\n");
  ResetProgram();
}

// A DSP that is always busy.
struct StuckDsp : platform::PortDevice {
  uint32_t reads = 0;
  std::vector<uint8_t> written;
  uint8_t In8(uint16_t) override {
    ++reads;
    return 0xFF;
  }
  void Out8(uint16_t, uint8_t value) override { written.push_back(value); }
};

TEST(SbDriver, BusyDspCostsABoundedPollAndTheByteGoesOutAnyway) {
  ResetProgram();
  test_support::MachineFixture pc(ConfigWith(""));
  StuckDsp stuck;
  pc.machine->MapPorts(0x22C, 0x22C, &stuck);
  platform::Ticks before{}, after{};
  pc.Run([&] {
    soundCard.cardPort = 0x220;
    before = platform::ActiveMachine().now();
    DspWrite(0x40);
    DspWrite(0xD3);
    after = platform::ActiveMachine().now();
  });
  EXPECT_EQ(stuck.reads, 2u * 59999u);
  EXPECT_EQ(stuck.written, (std::vector<uint8_t>{0x40, 0xD3}));
  EXPECT_EQ(after, before) << "nothing else: no waiting on a port that is not a status port";
  ResetProgram();
}

TEST(SbDriver, ReadyDspTakesOneReadPerByte) {
  ResetProgram();
  test_support::MachineFixture pc(ConfigWith("", {{"sb", {}}}));
  PortTrace trace(*pc.machine);
  pc.Run([] {
    soundCard.cardPort = 0x220;
    DspWrite(0xE1);
  });
  auto accesses = Only(trace.Accesses(), [](uint16_t p) { return p == 0x22C; });
  EXPECT_EQ(accesses, (std::vector<PortAccess>{In(0x22C, 0x7F), Out(0x22C, 0xE1)}));
  ResetProgram();
}

TEST(SbDriver, WrongLineOrChannelGivesNoInterruptAndNoTick) {
  struct Case {
    const char* blaster;
  } cases[] = {{"A220 I5 D1 T1"}, {"A220 I7 D3 T1"}, {"A240 I7 D1 T1"}};
  for (const Case& c : cases) {
    ResetProgram();
    // The card is at 220h, line 7, channel 1; BLASTER says otherwise.
    test_support::MachineFixture pc(ConfigWith(c.blaster, {{"sb", {}}}));
    PortTrace trace(*pc.machine);
    uint16_t playHalf{};
    pc.Run([&] {
      InstallSoundBlasterDriver();
      player::PlayerDefaults();
      player::InitSoundCard(player::DetectSoundCard(2));
      player::InitPlayer();
      WaitTicks(10);
      playHalf = sbState.playHalf;
      player::ShutdownSoundCard();
    });
    EXPECT_EQ(playHalf, 0) << c.blaster << ": the interrupt never ran";
    std::vector<std::string> lines = trace.Lines();
    EXPECT_EQ(Count(lines, "irq 5 vector") + Count(lines, "irq 7 vector"), 0u) << c.blaster;
  }
  ResetProgram();
}

TEST(SbDriver, MissingEmsEndsWithExitCode1AndTheExitHook) {
  ResetProgram();
  platform::MachineConfig config = ConfigWith("A220 I7 D1 T1", {{"sb", {}}});
  config.ems = false;
  test_support::MachineFixture pc(config);
  uint16_t code = pc.Run([] {
    InstallSoundBlasterDriver();
    player::PlayerDefaults();
    player::InitSoundCard(player::DetectSoundCard(2));
    player::InitPlayer();
    pc::WriteLine("not reached");
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(pc.transcript(), std::string(30, '\a'));
  ResetProgram();
}

}  // namespace
}  // namespace zirv::sound::test
