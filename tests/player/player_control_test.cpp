// Player control: hooking the card, the exit hook, start and stop, and the routing to the
// card drivers.
#include <string>

#include "engine_fixture.h"
#include "machine_program.h"
#include "platform/devices/interval_timer.h"

namespace zirv::player::test {
namespace {

// ---- On a virtual PC -----------------------------------------------------------------------

class ControlTest : public MachineTest {};

// Both masks start at 0xFF, so what is read back shows exactly the bits InitPlayer cleared. Irq 5
// clears bit 5 of the first controller (0xDF) and hooks vector 5 + 8 = 13. Irq 10 clears bit 2 of
// the second controller and also bit 2 of the first, through which the second one is chained, and
// hooks 10 + 104 = 114.
TEST_F(ControlTest, InitPlayerHooksTheCardsInterruptLine) {
  struct Case {
    uint16_t irq;
    uint8_t vector, master, slave;
  };
  const Case cases[] = {
      {0, 8, 0xFE, 0xFF},
      {5, 13, 0xDF, 0xFF},
      {7, 15, 0x7F, 0xFF},
      {10, 114, 0xFB, 0xFB},
      {15, 119, 0xFB, 0x7F},
      // Past 15 there is no such line: the second controller's mask stays as it was, and
      // the vector number keeps only its low byte.
      {16, 120, 0xFB, 0xFF},
      {160, 8, 0xFB, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.irq);
    ResetPlayer();
    uint8_t master{}, slave{};
    bool savedMatches{}, restored{};
    uint16_t irq{};
    irq = c.irq;
    EXPECT_EQ(Run([&] {
                pc::Out8(0x21, 0xFF);
                pc::Out8(0xA1, 0xFF);
                soundCard.cardIrq = irq;
                PlayerDefaults();
                // The test works the vector out by itself because it needs the old content before
                // InitPlayer runs. The cast keeps the low byte: for irq 160, 160 + 104 = 264
                // becomes 8.
                const uint8_t vector = uint8_t(irq > 7 ? irq + 104 : irq + 8);
                const pc::FarPtr before = pc::GetVector(vector);
                InitPlayer();
                master = pc::In8(0x21);
                slave = pc::In8(0xA1);
                savedMatches = playerControl.savedCardVector == before;
                // A driver would point the vector at its service now.
                pc::SetVector(vector, pc::RoutineAddress("test service", [] {}));
                // Since the vector was just pointed elsewhere, the comparison after this call can
                // only hold if the shutdown writes the saved vector back.
                ShutdownSoundCard();
                restored = pc::GetVector(vector) == before;
              }),
              0);
    EXPECT_EQ(playerControl.cardVector, c.vector);
    EXPECT_EQ(master, c.master);
    EXPECT_EQ(slave, c.slave);
    EXPECT_TRUE(savedMatches);
    EXPECT_TRUE(restored);
  }
  EXPECT_EQ(Bells(), 0u);  // every run took the player down regularly
}

// An exit procedure that joins the chain before InitPlayer adds its hook, and so runs after that
// hook. Its state is static because the chain takes a plain function, which can't carry captured
// variables.
struct ExitOrder {
  static inline pc::ExitProcedure previous = nullptr;
  static inline bool ran = false;
  static inline bool vectorRestored = false;
  static inline pc::FarPtr original{};
  static void Procedure() {
    ran = true;
    vectorRestored = pc::GetVector(13) == original;
    pc::SetExitProc(previous);
  }
};

TEST_F(ControlTest, AnEndWithoutShutdownSilencesRestoresAndRingsThirtyBells) {
  ExitOrder::ran = false;
  EXPECT_EQ(Run([] {
              ExitOrder::previous = pc::ExitProc();
              // Must come before InitPlayer: the procedure installed last runs first, so the
              // player's hook gets to restore the vector before ExitOrder looks at it.
              pc::SetExitProc(ExitOrder::Procedure);
              ExitOrder::original = pc::GetVector(13);
              soundCard.cardIrq = 5;
              PlayerDefaults();
              InitPlayer();
              pc::SetVector(13, pc::RoutineAddress("test service", [] {}));
              // The song is only marked as playing, with two channels and no module loaded. That
              // gives the hook something to stop, and index 1, checked at the end, is the last of
              // the two channels.
              replay.playing = 1;
              model.moduleHeader.channelCount = 2;
              pc::WriteLine("Load error!");
              pc::Halt(0);
            }),
            0);
  const std::string& out = pc_.transcript();
  EXPECT_EQ(out.substr(0, 11), "Load error!");
  EXPECT_EQ(out.substr(out.size() - 30), std::string(30, '\a'));
  EXPECT_EQ(Bells(), 30u);
  // The rest of the chain ran after the hook, which had restored the vector.
  EXPECT_TRUE(ExitOrder::ran);
  EXPECT_TRUE(ExitOrder::vectorRestored);
  EXPECT_EQ(replay.playing, 0);
  EXPECT_EQ(replay.channelState[1].flags, NoteStop | VolumeChanged);
}

// The head of the chain must be back as it was before InitPlayer, or the hook would still run at
// the program's end and ring its bells after a regular shutdown.
TEST_F(ControlTest, ShutdownTakesTheHookOutOfTheChain) {
  bool headRestored = false;
  EXPECT_EQ(Run([&] {
              const pc::ExitProcedure before = pc::ExitProc();
              PlayerDefaults();
              InitPlayer();
              ShutdownSoundCard();
              headRestored = pc::ExitProc() == before;
            }),
            0);
  EXPECT_TRUE(headRestored);
  EXPECT_EQ(Bells(), 0u);
}

TEST_F(ControlTest, InitPlayerResetsTheModelAndThePosition) {
  // Each field gets a value that differs from the one expected after InitPlayer, such as 999
  // against 16 for sampleStorePos, so a field that is passed over shows up. Channel 31 is checked
  // although channelCount falls back to 4: the reset has to reach beyond the channels in use.
  model.orderList.fill(9);
  model.sampleRecords[3].present = 1;
  model.moduleHeader.channelCount = 8;
  replay.orderPos = 4;
  replay.channelState[31].pan = 1;
  playerControl.sampleStorePos = 999;
  model.moduleLoaded = 1;
  EXPECT_EQ(Run([&] {
              PlayerDefaults();
              InitPlayer();
              ShutdownSoundCard();
            }),
            0);
  for (uint8_t o : model.orderList) EXPECT_EQ(o, 0);
  EXPECT_EQ(model.sampleRecords[3].present, 0);
  EXPECT_EQ(model.moduleHeader.channelCount, 4);
  EXPECT_EQ(replay.orderPos, 0);
  EXPECT_EQ(replay.channelState[31].pan, 7);
  EXPECT_EQ(playerControl.sampleStorePos, 16u);
  EXPECT_EQ(model.moduleLoaded, 0);
}

TEST_F(ControlTest, SetPitRateProgramsTimerChannelZero) {
  bool enabled = false;
  EXPECT_EQ(Run([&] {
              // Interrupts are off on entry, so finding them on afterwards shows that SetPitRate
              // itself enables them.
              pc::DisableInterrupts();
              SetPitRate(1909);
              enabled = pc::InterruptsEnabled();
            }),
            0);
  EXPECT_EQ(pc_.machine->services().timer->divisor(), 1909u);
  EXPECT_EQ(pc_.machine->services().timer->mode(), 3);
  EXPECT_TRUE(enabled);
}

// A Gravis UltraSound driver stand-in that logs what player control asks of it.
struct GusLog {
  static inline std::string calls;
  static inline bool interruptsOffForTimer = false;
  static void StopTimers() { calls += "stop "; }
  static void StartTimer(uint8_t count) {
    calls += "start" + std::to_string(count) + " ";
    // Keeps only the state seen by the latest timer start, so after a start and a stop it speaks
    // for the stop.
    interruptsOffForTimer = !pc::InterruptsEnabled();
  }
  static void Voices(int16_t last) { calls += "voices" + std::to_string(last) + " "; }
  static void Start() { calls += "gusstart "; }
  static void Stop() { calls += "gusstop "; }
  static void Poke(uint32_t address, uint8_t) { calls += address == 31 ? "poke31 " : ""; }
  // The entry is picked by the number of active voices: entry 16 is 6160, the rate expected for
  // the 16 channel song. Entries 0 to 14 all hold 7056, the rate expected once no voice is active.
  static inline const uint16_t rates[33] = {7056, 7056, 7056, 7056, 7056, 7056, 7056, 7056, 7056,
                                            7056, 7056, 7056, 7056, 7056, 7056, 6576, 6160, 5808,
                                            5488, 5184, 4928, 4704, 4480, 4288, 4112, 3936, 3792,
                                            3648, 3520, 3392, 3280, 3184, 3072};
};

TEST_F(ControlTest, GravisClockFollowsStartAndStop) {
  ModuleBuilder b("16CH", 16);
  b.Effect(0, 0, 0, 0xF, 0x06);
  PutFile("SONG.MOD", b.Build());
  cardDriver.gus = GusDriver{};
  cardDriver.gus.GusStopTimers = GusLog::StopTimers;
  cardDriver.gus.GusStartTimer = GusLog::StartTimer;
  cardDriver.gus.GusSetActiveVoices = GusLog::Voices;
  cardDriver.gus.GusStart = GusLog::Start;
  cardDriver.gus.GusStop = GusLog::Stop;
  cardDriver.gus.GusPoke = GusLog::Poke;
  cardDriver.gus.voiceRateTable = GusLog::rates;
  GusLog::calls.clear();
  std::string atStart;
  uint16_t periodAtStart{}, countdownAtStart{}, rateAtStart{};
  EXPECT_EQ(Run([&] {
              soundCard.deviceKind = DeviceGus;
              soundCard.driverFamily = FamilyGus;
              soundCard.cardIrq = 11;
              PlayerDefaults();
              InitPlayer();
              LoadModule("SONG.MOD");
              GusLog::calls += "| ";
              StartPlayer();
              atStart = GusLog::calls;
              periodAtStart = playbackClock.tickPeriod;
              countdownAtStart = playbackClock.tickCountdown;
              rateAtStart = playbackClock.voiceRate;
              GusLog::calls.clear();
              StopPlayer();
              ShutdownSoundCard();
            }),
            0);
  // GusSetActiveVoices gets the number of the last voice, not a count: 16 channels give 15. The
  // timer is stopped before the voices change and started only afterwards.
  EXPECT_EQ(atStart, "poke31 gusstart | stop voices15 stop start20 ");
  EXPECT_TRUE(GusLog::interruptsOffForTimer);
  EXPECT_EQ(periodAtStart, 200);
  EXPECT_EQ(countdownAtStart, 200);
  EXPECT_EQ(rateAtStart, 6160);
  EXPECT_EQ(GusLog::calls, "stop voices-1 stop start20 gusstop ");
  EXPECT_EQ(playbackClock.voiceRate, 7056);
  EXPECT_EQ(playbackClock.tickPeriod, 200);
}

// ---- Without a machine -----------------------------------------------------------------------

class StartStopTest : public EngineTest {};

TEST_F(StartStopTest, StartPlayerNeedsAModuleAndStartsOnlyOnce) {
  StartPlayer();
  EXPECT_EQ(replay.playing, 0);

  ModuleBuilder b = Module(8, "8CHN");
  b.Cell(0, 0, 0, kC2, 1, 0x1, 0x05);
  Play(b);
  EXPECT_EQ(HostPatternStore::beginRows, (std::vector<uint16_t>{0}));
  for (uint16_t c = 0; c < 8; ++c) {
    EXPECT_EQ(S(c).period, 1712u);
    EXPECT_EQ(S(c).pan, (c % 4 == 0 || c % 4 == 3) ? 3 : 12) << c;
    EXPECT_EQ(T(c).pan, S(c).pan);
    EXPECT_EQ(S(c).gusVolumeNow, 20000);
    EXPECT_EQ(S(c).gusVolumeTarget, 20000);
  }
  EXPECT_EQ(playerControl.lastVoice, 7);
  // At six ticks to a row, tick 20 falls in row 3. A second start that took effect would go back
  // to row 0 and clear the slide memory of 5, so both checks would notice it.
  TickTo(20);
  const uint8_t row = replay.patternRow;
  StartPlayer();
  EXPECT_EQ(replay.patternRow, row);
  EXPECT_EQ(T(0).portaUpMemory, 5);
}

TEST_F(StartStopTest, StopSilencesAndStartBeginsAgainWithFreshMemories) {
  ModuleBuilder b = Module();
  b.Orders({0, 1}).Cell(0, 0, 0, kC2, 1, 0x1, 0x05).Effect(0, 0, 1, 0xB, 0x01);
  Play(b);
  TickTo(9);
  ASSERT_EQ(replay.orderPos, 1);
  // An old flag is planted to show that StopPlayer replaces the flags: the exact comparison below
  // would fail if it only added its own bits.
  S(0).flags = OffsetJump;
  StopPlayer();
  EXPECT_EQ(replay.playing, 0);
  EXPECT_EQ(playerControl.lastVoice, -1);
  for (uint16_t c = 0; c < 4; ++c) {
    EXPECT_EQ(S(c).flags, NoteStop | VolumeChanged);
    EXPECT_EQ(S(c).volume, 0);
    EXPECT_EQ(S(c).sample, 0);
  }
  EXPECT_EQ(replay.orderPos, 1);
  Tick();
  EXPECT_EQ(replay.orderPos, 1);  // the tick is idle while stopped

  StartPlayer();
  EXPECT_EQ(replay.orderPos, 0);
  EXPECT_EQ(replay.patternRow, 0);
  EXPECT_EQ(T(0).portaUpMemory, 0);
  EXPECT_EQ(T(0).effect, NoEffect);
  Tick();
  EXPECT_EQ(S(0).flags & NoteStart, NoteStart);
}

TEST_F(StartStopTest, MixerTickLengthFollowsTheTempo) {
  soundCard.driverFamily = FamilyMixer;
  ModuleBuilder b = Module();
  // The tempo changes on the first tick of row 0, not at the start. So the length is still 444
  // after Play and 370 one tick later: 444 x 125 / 150 = 370.
  b.Effect(0, 0, 0, 0xF, 0x96);
  Play(b);
  EXPECT_EQ(playbackClock.tickSamples, 444);
  Tick();
  EXPECT_EQ(playbackClock.tickSamples, 370);  // tempo 150
  StopPlayer();
  EXPECT_EQ(playbackClock.tickSamples, 444);
  playbackClock.mixRate = 45454;
  // The start works the length out from the current mixRate: 45454 x 5 / (2 x 125) = 909.08, cut
  // to 909.
  StartPlayer();
  EXPECT_EQ(playbackClock.tickSamples, 909);
}

// Detection and preparation with stand-in drivers that say what they were asked.
struct DetectLog {
  static inline std::string calls;
  static inline uint16_t gusPort = 0;
  static inline int16_t blasterKind = -1;
  static uint16_t Ultrasnd() {
    calls += "U";
    return gusPort;
  }
  static int16_t Blaster() {
    calls += "B";
    if (blasterKind != -1) soundCard.deviceKind = blasterKind;
    return blasterKind;
  }
  static void GusInit() { calls += "g"; }
  static void SbInit() { calls += "s"; }
};

// Request 0 tries the GUS parser first and goes on to the Blaster parser only when the port is 0.
// The others keep to one parser at most, so request 1 gives no card even where a Blaster would be
// found. Only the low byte counts: 0x0103 acts as 3.
TEST(DetectSoundCardTest, RequestsReachTheRightParsers) {
  struct Case {
    uint16_t request;
    uint16_t gusPort;
    int16_t blasterKind;
    int16_t result;
    const char* calls;
  };
  const Case cases[] = {
      {0, 0x220, DeviceSb16, DeviceGus, "U"}, {0, 0, DeviceSb16, DeviceSb16, "UB"},
      {1, 0, DeviceSb, DeviceNone, "U"},      {1, 0x240, -1, DeviceGus, "U"},
      {2, 0x220, DeviceSb, DeviceSb, "B"},    {5, 0, -1, DeviceNone, "B"},
      {6, 0x220, DeviceSb, DeviceNone, ""},   {0x0103, 0x220, DeviceSbHighSpeed, 3, "B"},
  };
  for (const Case& c : cases) {
    ResetPlayer();
    cardDriver.gus.ParseUltrasnd = DetectLog::Ultrasnd;
    cardDriver.mixer.ParseBlaster = DetectLog::Blaster;
    DetectLog::calls.clear();
    DetectLog::gusPort = c.gusPort;
    DetectLog::blasterKind = c.blasterKind;
    EXPECT_EQ(DetectSoundCard(c.request), c.result) << c.request;
    EXPECT_EQ(DetectLog::calls, c.calls) << c.request;
    if (c.result == DeviceNone) {
      EXPECT_EQ(soundCard.deviceKind, DeviceNone);
    }
  }
  ResetPlayer();
  EXPECT_EQ(DetectSoundCard(0), DeviceNone);  // no drivers in this build: no card
}

TEST(InitSoundCardTest, KindsReachTheirDriver) {
  ResetPlayer();
  cardDriver.gus.GusInit = DetectLog::GusInit;
  cardDriver.mixer.SbInit = DetectLog::SbInit;
  DetectLog::calls.clear();
  // Kind 1 goes to the GUS driver; 2, 3 and 5 go to the Sound Blaster driver, and so does 0x0104,
  // whose low byte is 4. That makes one g and four s. The kinds -1, 0 and 6 reach no driver.
  for (int16_t kind : {int16_t(1), int16_t(2), int16_t(3), int16_t(5), int16_t(-1), int16_t(0),
                       int16_t(6), int16_t(0x0104)}) {
    InitSoundCard(kind);
  }
  EXPECT_EQ(DetectLog::calls, "gssss");
  ResetPlayer();
}

// A Sound Blaster driver stand-in that logs what player control starts and stops.
struct SbLog {
  static inline std::string calls;
  static void Init() {
    // Preparing the card is what puts the player in the mixer family. Where Init is not called,
    // the family stays as ResetPlayer left it, and neither Start nor Stop is reached.
    soundCard.driverFamily = FamilyMixer;
    calls += "init ";
  }
  static void Start() { calls += "start "; }
  static void Stop() { calls += "stop "; }
};

// BLASTER with T6 and no usable H leaves deviceKind at the 16-bit card while detection gives
// -1, so InitSoundCard prepares nothing: that card has no rate and no buffer, and starting it
// would divide by its rate of 0. It is left alone like a card that is not found.
TEST_F(ControlTest, OnlyAPreparedSoundBlasterIsStartedAndStopped) {
  struct Case {
    int16_t detected;  // what DetectSoundCard gave, passed on to InitSoundCard
    const char* calls;
  };
  const Case cases[] = {
      {DeviceSb16, "init start stop "},
      {DeviceNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detected);
    ResetPlayer();
    cardDriver.mixer.SbInit = SbLog::Init;
    cardDriver.mixer.SbStart = SbLog::Start;
    cardDriver.mixer.SbStop = SbLog::Stop;
    SbLog::calls.clear();
    const int16_t detected = c.detected;
    bool vectorKept = false;
    EXPECT_EQ(Run([&] {
                soundCard.deviceKind = DeviceSb16;
                soundCard.cardIrq = 5;
                const pc::FarPtr before = pc::GetVector(13);
                PlayerDefaults();
                InitSoundCard(detected);
                InitPlayer();
                ShutdownSoundCard();
                vectorKept = pc::GetVector(13) == before;
              }),
              0);
    EXPECT_EQ(SbLog::calls, c.calls);
    EXPECT_TRUE(vectorKept);
  }
  ResetPlayer();
}

TEST(ResetChannelTest, ChannelStartsAtMiddleC) {
  ResetPlayer();
  // Leftovers in both the track and the channel state show that ResetChannel clears the two
  // together.
  replay.trackState[3].portaSpeed = 9;
  replay.channelState[3].flags = 0xFF;
  ResetChannel(3);
  const TrackState& t = replay.trackState[3];
  const ChannelState& s = replay.channelState[3];
  EXPECT_EQ(t.period, 1712);
  EXPECT_EQ(t.targetPeriod, 1712);
  EXPECT_EQ(t.note, 0x40);
  EXPECT_EQ(t.baseNote, 0x40);
  EXPECT_EQ(t.pan, 7);
  EXPECT_EQ(t.effect, NoEffect);
  EXPECT_EQ(t.portaSpeed, 0);
  EXPECT_EQ(s.flags, 0);
  EXPECT_EQ(s.period, 1712u);
  EXPECT_EQ(s.gusVolumeNow, 20000);
  EXPECT_EQ(s.gusVolumeTarget, 20000);
  EXPECT_EQ(s.pan, 7);
}

}  // namespace
}  // namespace zirv::player::test
