// Playback on the hardware voices: the voice rate and active voices, frequencies, the volume
// ramps of a note, the requests of a tick, the tick clock, and the whole player run by the
// card's timer or by the PC timer.
#include <gtest/gtest.h>

#include "gus_fixture.h"
#include "player/module_loader.h"
#include "player/replay_engine.h"

namespace zirv::sound::test {
namespace {

using player::ChannelState;
using player::model;
using player::playbackClock;
using player::replay;

std::vector<uint8_t> ModuleWith(const std::string& tag, uint16_t channels) {
  player::test::ModuleBuilder b(tag, channels);
  b.Sample(1, {"loop", 400, 0, 64, 0, 400});
  // Sparse notes on channel 0 are enough here; the other channels exist to set the voice count.
  // The tag and the number of channels must agree, as the loader goes by the tag.
  for (uint16_t row = 0; row < 64; row += 4) b.Cell(0, row, 0, 428, 1);
  return b.Build();
}

TEST(GusPlayback, VoiceRateAndActiveVoicesFollowTheChannels) {
  struct Case {
    const char* tag;
    uint16_t channels;
    int16_t lastVoice;
    uint16_t voiceRate;
    int voices;
    uint32_t rate;
  };
  // The output rate is 44,100 * 14 / voices with the fraction dropped: 30,870 for 20 voices and
  // 19,293 for 32. The voice rates agree with 16 times the whole hundreds of that rate: 308 * 16 =
  // 4,928 and 192 * 16 = 3,072.
  const Case cases[] = {{"8CHN", 8, 7, 7056, 14, 44100},
                        {"20CH", 20, 19, 4928, 20, 30870},
                        {"M.K.", 4, 3, 7056, 14, 44100},
                        {"32CH", 32, 31, 3072, 32, 19293}};
  for (const Case& c : cases) {
    GusMachine m;
    m.PutFile("TEST.MOD", ModuleWith(c.tag, c.channels));
    m.Run([&] {
      BringUpGus();
      player::LoadModule("c:\\test.mod");
      ASSERT_EQ(model.loadError, player::LoadOk);
      player::StartPlayer();
      EXPECT_EQ(player::playerControl.lastVoice, c.lastVoice);
      EXPECT_EQ(playbackClock.voiceRate, c.voiceRate);
      EXPECT_EQ(m.gus->activeVoices(), c.voices) << c.tag;
      EXPECT_EQ(m.gus->outputRate(), c.rate) << c.tag;
      player::StopPlayer();
      // Stopping goes back to the idle state of 14 voices, so a song with many channels leaves no
      // lower rate behind.
      EXPECT_EQ(playbackClock.voiceRate, 7056);
      EXPECT_EQ(m.gus->activeVoices(), 14);
    });
  }
  // Indexed by the number of voices. Entry 0 equals entry 14 because the card does not go below 14
  // voices.
  EXPECT_EQ(voiceRateTable[0], 7056);
  EXPECT_EQ(voiceRateTable[14], 7056);
  EXPECT_EQ(voiceRateTable[15], 6576);
  EXPECT_EQ(voiceRateTable[32], 3072);
}

TEST(GusPlayback, FrequencyForPeriod) {
  struct Case {
    uint16_t voiceRate;
    uint32_t period;
    uint16_t value;
  };
  // The value is how far a voice moves in one output frame. A quarter of the period gives four
  // times the value (194 and 776), and a lower voice rate needs a larger step for the same pitch:
  // 194, 278 and 446 for period 1712.
  const Case cases[] = {
      {7056, 1712, 194}, {7056, 428, 776},  {7056, 113, 2942}, {4928, 1712, 278},
      {3072, 1712, 446}, {7056, 32000, 10}, {7056, 5, 969}};  // 66,506 keeps its low 16 bits
  for (const Case& c : cases) {
    playbackClock.voiceRate = c.voiceRate;
    EXPECT_EQ(GusFrequencyFor(c.period), c.value) << c.voiceRate << " " << c.period;
  }
  // The loop writes the clock's voice rate directly, so the player state is put back for later
  // tests.
  player::ResetPlayerState();
}

TEST(GusPlayback, VolumeTargets) {
  EXPECT_EQ(gusVolumeTable.size(), 65u);
  struct Case {
    uint16_t volume, target;
  };
  // Volumes above 64 are held at the value for 64. Volume 0 still has a target above zero, 20,000
  // (4E20h), whose high byte is the level from which a new note ramps up.
  for (const Case& c : {Case{0, 20000}, Case{1, 38690}, Case{32, 57890}, Case{64, 0xF122},
                        Case{65, 0xF122}, Case{200, 0xF122}}) {
    EXPECT_EQ(GusVolumeTargetFor(c.volume), c.target) << c.volume;
  }
  // Each doubling of the volume adds 256 to the table.
  for (uint16_t v = 1; v <= 32; v = uint16_t(v * 2)) {
    EXPECT_EQ(gusVolumeTable[v * 2] - gusVolumeTable[v], 256) << v;
  }
}

// A card brought up with one stored sample: number 1 at DRAM 1000, `length` bytes, looped
// over its whole length or not; lastVoice 0.
class GusVoices : public ::testing::Test {
 protected:
  // Fills in by hand what a module load and upload would leave behind, so that a test can choose
  // the length and loop. ParseUltrasnd has to come before GusInit, which works on the port it
  // found.
  void Prepare(bool looped, uint32_t length = 2000) {
    ParseUltrasnd();
    GusInit();
    player::SampleRecord& r = model.sampleRecords[1];
    r.present = 1;
    r.length = length;
    r.looped = looped;
    r.loopStart = looped ? 100 : 0;
    r.loopEnd = looped ? length : 0;
    gusSampleStore.sampleDramStart[1] = kBase;
    gusSampleStore.sampleInDram[1] = 1;
    // The two zero bytes after the sample belong to it: a one-shot runs on to the second of them,
    // so it comes to rest on silence.
    for (uint32_t i = 0; i < length + 2; ++i) GusPoke(kBase + i, uint8_t(i < length ? 40 : 0));
    // Limits the update to channel 0, the one channel these tests fill in.
    player::playerControl.lastVoice = 0;
  }
  ChannelState& Channel() { return replay.channelState[0]; }
  // Stands for one tick of the engine: it rewrites the channel and has the driver act on the flags
  // at once. Defaults apply anew on each call, so a request that leaves out the volume asks for 64
  // again.
  void Request(uint8_t flags, uint16_t volume = 64, uint32_t period = 1712, uint16_t offset = 0) {
    ChannelState& cs = Channel();
    cs.sample = 1;
    cs.volume = volume;
    cs.period = period;
    cs.startOffset = offset;
    cs.pan = 3;
    cs.flags = flags;
    GusUpdateVoices();
  }

  static constexpr uint32_t kBase = 1000;
  GusMachine m;
};

TEST_F(GusVoices, NoteAtVolume64RampsFrom4E00AndEndsAtF122) {
  m.Run([&] {
    Prepare(true);
    Request(player::NoteStart);
    // The driver clears the flags it has dealt with; otherwise the next update would start the
    // note again.
    EXPECT_EQ(Channel().flags, 0);
    EXPECT_EQ(ReadVoice16(0, 0x89), 0x4E00);
    EXPECT_EQ(ReadVoice8(0, 0x87), 0x4E);
    EXPECT_EQ(ReadVoice8(0, 0x88), 0xF1);
    EXPECT_EQ(ReadVoice8(0, 0x86), 0x1F);
    EXPECT_EQ(ReadVoice8(0, 0x8D), 0x00);  // ramping up
    EXPECT_EQ(ReadVoice8(0, 0x8C), 3);
    EXPECT_EQ(ReadVoice16(0, 0x81), 194);
    EXPECT_EQ(ReadVoice8(0, 0x80), 0x08);
    EXPECT_EQ(VoiceAddress(0, 0x8A), kBase);
    EXPECT_EQ(VoiceAddress(0, 0x82), kBase + 100);
    EXPECT_EQ(VoiceAddress(0, 0x84), kBase + 2000);
    // This is the level the ramp is heading for, recorded when the ramp is set up and not when the
    // card gets there.
    EXPECT_EQ(Channel().gusVolumeNow, 0xF122);
    EXPECT_EQ(Channel().gusVolumeTarget, 0xF122);

    GusFinishRamps();  // still ramping: nothing written
    EXPECT_EQ(ReadVoice8(0, 0x8D), 0x00);
    // From 4Eh to F1h are 163 high-byte steps, or 2,608 units of the card's 12-bit volume. At 31
    // units a frame that takes 85 frames, about 1.9 ms.
    WaitSeconds(0.003);  // 85 frames at 44,100 Hz end the ramp
    EXPECT_EQ(ReadVoice8(0, 0x8D), 0x01);
    // Ramp limits hold high bytes alone, so the ramp stops at F100h and GusFinishRamps has to
    // write the rest of the target.
    EXPECT_EQ(ReadVoice16(0, 0x89), 0xF100);
    GusFinishRamps();
    EXPECT_EQ(ReadVoice16(0, 0x89), 0xF120);  // 0xF122 as the card keeps it
    EXPECT_EQ(ReadVoice8(0, 0x8D), 0x02);     // marked done: a stop request
  });
}

TEST_F(GusVoices, VolumeChangeRampsBetweenHighBytes) {
  m.Run([&] {
    Prepare(true);
    Request(player::NoteStart);
    Request(player::VolumeChanged, 32);
    EXPECT_EQ(ReadVoice16(0, 0x89), 0xF100);
    // 57,890 is E222h, so the ramp falls from F1h to E2h and the lower level goes into the start
    // register.
    EXPECT_EQ(ReadVoice8(0, 0x87), 57890 >> 8);
    EXPECT_EQ(ReadVoice8(0, 0x88), 0xF1);
    EXPECT_EQ(ReadVoice8(0, 0x8D), 0x40);  // down
    EXPECT_EQ(Channel().gusVolumeNow, 57890);
    // The same volume again: no new ramp.
    GusSelectVoice(0);
    // A mark that a new ramp would overwrite with its own control value. Finding 03h afterwards
    // shows that the repeated volume wrote nothing.
    GusWrite8(kGusRampControl, 0x03);
    Request(player::VolumeChanged, 32);
    EXPECT_EQ(ReadVoice8(0, 0x8D), 0x03);
  });
}

TEST_F(GusVoices, NoteStartWithOffsetJumpStartsAtTheOffsetOnly) {
  m.Run([&] {
    Prepare(false);
    // NoteStart takes the whole tick: the offset becomes the note's starting point, here 1,300,
    // the pan is set with the note, and the stop request is dropped along with the other flags.
    Request(player::NoteStart | player::OffsetJump | player::NoteStop | player::PanChanged, 64,
            1712, 300);
    EXPECT_EQ(VoiceAddress(0, 0x8A), kBase + 300);
    EXPECT_EQ(VoiceAddress(0, 0x82), kBase + 300);  // a one-shot's loop start is its start
    EXPECT_EQ(VoiceAddress(0, 0x84), kBase + 2000 + 1);
    EXPECT_EQ(ReadVoice8(0, 0x80), 0x00);  // playing: the stop was not looked at
    EXPECT_EQ(Channel().volume, 64);
    EXPECT_EQ(Channel().flags, 0);
  });
}

TEST_F(GusVoices, OffsetJumpMovesAndNoteStopSilences) {
  m.Run([&] {
    Prepare(true);
    Request(player::NoteStart);
    // On its own, OffsetJump moves the sounding voice to the new position, here 1,512.
    Request(player::OffsetJump, 64, 1712, 512);
    EXPECT_EQ(VoiceAddress(0, 0x8A), kBase + 512);
    Request(player::NoteStop);
    EXPECT_EQ(ReadVoice8(0, 0x80) & 0x03, 0x03);
    EXPECT_EQ(ReadVoice16(0, 0x89), 0);
    EXPECT_EQ(Channel().volume, 0);
    EXPECT_EQ(Channel().gusVolumeTarget, 0);
    // The stop resets the target but not the recorded level, so after a stop these two fields
    // differ and the target is the one that tells of silence.
    EXPECT_EQ(Channel().gusVolumeNow, 0xF122);
  });
}

TEST_F(GusVoices, PeriodZeroKeepsTheFrequency) {
  m.Run([&] {
    Prepare(true);
    Request(player::NoteStart, 64, 428);
    EXPECT_EQ(ReadVoice16(0, 0x81), 776);
    // A period of 0 gives no frequency, so the register keeps its last value. That holds for a new
    // note as well, which starts at the earlier pitch.
    Request(0, 64, 0);
    EXPECT_EQ(ReadVoice16(0, 0x81), 776);
    Request(player::NoteStart, 64, 0);
    EXPECT_EQ(ReadVoice16(0, 0x81), 776);
    EXPECT_EQ(ReadVoice8(0, 0x80), 0x08);
  });
}

TEST_F(GusVoices, SampleNotOnTheCardStaysSilent) {
  m.Run([&] {
    Prepare(true);
    Request(player::NoteStart);
    // The voice is sounding when its sample is withdrawn, so the new note must stop it; leaving it
    // alone would let the old note play on.
    gusSampleStore.sampleInDram[1] = 0;
    Request(player::NoteStart);
    EXPECT_EQ(ReadVoice8(0, 0x80) & 0x03, 0x03);
    EXPECT_EQ(ReadVoice16(0, 0x89), 0);
    Channel().sample = 40;  // no such sample on any card
    Request(player::NoteStart);
    EXPECT_EQ(ReadVoice8(0, 0x80) & 0x03, 0x03);
  });
}

TEST_F(GusVoices, OneShotPlaysToTheSecondZeroAndStops) {
  m.Run([&] {
    Prepare(false, 200);
    // Period 113: about 2.9 bytes a frame, so 200 bytes pass in about 70 frames.
    Request(player::NoteStart, 64, 113);
    // 0.001 s is about 44 frames, or some 126 of the 200 bytes, so the voice must still run. The
    // next wait goes well past the end.
    WaitSeconds(0.001);
    EXPECT_EQ(ReadVoice8(0, 0x80) & 0x01, 0);
    WaitSeconds(0.004);
    EXPECT_EQ(ReadVoice8(0, 0x80) & 0x01, 0x01);
    EXPECT_EQ(VoiceAddress(0, 0x8A), kBase + 200 + 1);
  });
}

// Which of n interrupts run a tick, for a tick period.
std::vector<int> TickGaps(uint16_t period, int interrupts) {
  // Starts with a full countdown. A tick has run when the countdown is higher after GusTickWork
  // than before, as it otherwise goes down; the interrupts since the last such rise form one gap.
  // An unfinished gap at the end is left out.
  playbackClock.tickPeriod = period;
  playbackClock.tickCountdown = period;
  std::vector<int> gaps;
  int last = 0;
  for (int i = 1; i <= interrupts; ++i) {
    const uint16_t before = playbackClock.tickCountdown;
    GusTickWork();
    if (playbackClock.tickCountdown > before) {
      gaps.push_back(i - last);
      last = i;
    }
  }
  return gaps;
}

TEST(GusClock, TicksFollowTheTickPeriod) {
  GusMachine m;
  m.Run([] {
    ParseUltrasnd();
    GusInit();
    const std::vector<int> tempo125 = TickGaps(200, 100);
    ASSERT_GE(tempo125.size(), 6u);
    // The gaps fit a countdown that loses 16 per interrupt and carries its remainder: 200 falls to
    // 8 after 12, the next starts from 208 and needs 13. The average of 12.5 at 625 Hz gives 50
    // ticks a second.
    for (size_t i = 0; i < tempo125.size(); ++i) EXPECT_EQ(tempo125[i], i % 2 ? 13 : 12) << i;
    const std::vector<int> tempo250 = TickGaps(100, 100);
    ASSERT_GE(tempo250.size(), 8u);
    // 100 / 16 = 6.25, so three gaps of 6 are followed by one of 7, which gives 100 ticks a
    // second.
    for (size_t i = 0; i < tempo250.size(); ++i) EXPECT_EQ(tempo250[i], i % 4 == 3 ? 7 : 6) << i;
  });
}

TEST(GusClock, CardTimerAndPcTimerBothRunTheSongAtItsTempo) {
  const std::vector<SongPosition> reference = ReferencePositions(500);
  for (const char* ultrasnd : {"240,3,3,5,5", "240,3,3,0,0"}) {
    GusMachine m(ultrasnd);
    m.PutFile("SONG.MOD", SongModule());
    std::vector<SongPosition> seen;
    m.Run([&] {
      BringUpGus();
      player::LoadModule("c:\\song.mod");
      player::StartPlayer();
      // 50 ticks a second at tempo 125; look between ticks.
      for (int s = 1; s <= 8; ++s) {
        // The extra 0.01 s moves each look to the middle of a 20 ms tick, so a small shift in the
        // clock cannot change the position seen.
        WaitSeconds(s == 1 ? 1.01 : 1.0);
        seen.push_back(SongNow());
      }
      player::StopPlayer();
      player::FreeModule();
      player::ShutdownSoundCard();
    });
    for (size_t s = 0; s < seen.size(); ++s) {
      // After second 1, 50 ticks have run, and the position after the 50th is at index 49.
      EXPECT_EQ(seen[s], reference[50 * (s + 1) - 1]) << ultrasnd << " second " << s + 1;
    }
    EXPECT_GT(m.machine().audioFramesEmitted(), 8u * 44000u);
  }
}

TEST(GusClock, ServicesAreInstalledAndTakenDown) {
  struct Case {
    const char* ultrasnd;
    uint8_t vector;
    const char* handler;
  };
  // IRQ 5 arrives at vector 0Dh (8 + 5) and IRQ 11 at 73h (70h + 3). Without a line the PC timer's
  // vector 8 is used.
  for (const Case& c : {Case{"240,3,3,5,5", 0x0D, "GusTimerInterrupt"},
                        Case{"240,3,3,11,11", 0x73, "GusTimerInterrupt"},
                        Case{"240,3,3,0,0", 0x08, "GusPitInterrupt"}}) {
    GusMachine m(c.ultrasnd);
    const pc::FarPtr before = m.machine().GetVector(c.vector);
    m.Run([&] {
      BringUpGus();
      EXPECT_EQ(m.machine().RoutineName(pc::GetVector(c.vector)), c.handler);
      EXPECT_EQ(GusPitClockActive(), c.vector == 0x08);
      if (c.vector == 0x08) {
        // 1,193,182 / 625 = 1,909.09, of which the timer takes the whole part.
        EXPECT_EQ(m.timer().divisor(), 1909u);
        EXPECT_EQ(m.gus->irqLine(), -1);
      } else {
        EXPECT_EQ(m.gus->irqLine(), c.vector == 0x0D ? 5 : 11);
      }
      // Lets some 30 interrupts through, so that the shutdown is tried on a clock that has been
      // running.
      WaitSeconds(0.05);
      player::ShutdownSoundCard();
      EXPECT_FALSE(GusPitClockActive());
    });
    EXPECT_EQ(m.machine().GetVector(c.vector), before) << c.ultrasnd;
    EXPECT_EQ(m.timer().divisor(), 65536u) << c.ultrasnd;
    EXPECT_EQ(m.gus->activeVoices(), 14);
    EXPECT_TRUE(m.gus->running());
  }
}

TEST(GusClock, PcTimerClockKeepsTheBiosTimeOfDay) {
  GusMachine m("240,3,3,0,0");
  uint32_t ticks = 0;
  m.Run([&] {
    BringUpGus();
    const uint32_t start = pc::BiosTickCount();
    // The BIOS should get one tick for 65,536 counts, about 34.3 interrupts of 1,909. Over 100 s
    // an error adds up: passing on every 34th interrupt would give about 1,838 ticks, far outside
    // the tolerance.
    WaitSeconds(100.0);
    ticks = pc::BiosTickCount() - start;
    player::ShutdownSoundCard();
  });
  // 1,193,182 / 65,536 = 18.2065 a second.
  EXPECT_NEAR(double(ticks), 1820.65, 1.0);
}

}  // namespace
}  // namespace zirv::sound::test
