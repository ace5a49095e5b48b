#include "sound/gus_playback.h"

#include "platform/pc.h"
#include "player/card_driver.h"
#include "player/module_model.h"
#include "player/playback_clock.h"
#include "player/player_control.h"
#include "player/replay_engine.h"
#include "player/replay_state.h"
#include "sound/gus_pit_clock.h"
#include "sound/internal/gus_card.h"
#include "sound/internal/gus_playback_steps.h"
#include "sound/internal/gus_upload.h"
#include "sound/internal/mixer_steps.h"

namespace zirv::sound {

using player::playbackClock;
using player::soundCard;

const std::array<uint16_t, 33> voiceRateTable = {
    7056, 7056, 7056, 7056, 7056, 7056, 7056, 7056, 7056, 7056, 7056,
    7056, 7056, 7056, 7056, 6576, 6160, 5808, 5488, 5184, 4928, 4704,
    4480, 4288, 4112, 3936, 3792, 3648, 3520, 3392, 3280, 3184, 3072};

const std::array<uint16_t, 65> gusVolumeTable = {
    0,    1246, 1502, 1646, 1758, 1846, 1902, 1958, 2014, 2070, 2102, 2130, 2158,
    2186, 2214, 2242, 2270, 2298, 2326, 2344, 2358, 2372, 2386, 2400, 2414, 2428,
    2442, 2456, 2470, 2484, 2498, 2512, 2526, 2540, 2554, 2568, 2582, 2593, 2600,
    2607, 2614, 2621, 2628, 2635, 2642, 2649, 2656, 2663, 2670, 2677, 2684, 2691,
    2698, 2705, 2712, 2719, 2726, 2733, 2740, 2747, 2754, 2761, 2768, 2775, 2782};

GusPlaybackState gusPlayback;

namespace {

constexpr int32_t kFrequencyDividend = 586580935;
constexpr uint8_t kGusTimerCount = 20;  // 20 x 80 microseconds: the 625 Hz clock
constexpr uint16_t kTickStep = 16;      // tenths of a millisecond per interrupt
constexpr uint16_t kIdleTickPeriod = 200;
constexpr uint16_t kPicMasterCommand = 0x20;
constexpr uint16_t kPicSlaveCommand = 0xA0;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kTimer1Expired = 0x04;

// The divisor of the frequency division; 0 when the period gives no frequency at all.
int32_t FrequencyDivisor(uint32_t period) {
  return int32_t(uint32_t(playbackClock.voiceRate / 4u) * period);
}

bool SampleStored(uint8_t sample) {
  return sample < 32 && gusSampleStore.sampleInDram[sample] != 0;
}

void StartNote(uint8_t v, player::ChannelState& cs) {
  const uint8_t s = cs.sample;
  const uint16_t f =
      FrequencyDivisor(cs.period) != 0 ? GusFrequencyFor(cs.period) : gusPlayback.voiceFrequency[v];
  gusPlayback.voiceFrequency[v] = f;
  if (!SampleStored(s)) {
    // Nothing of this sample is on the card: the channel stays silent until its next note.
    GusStopVoice(v);
    cs.gusVolumeNow = cs.gusVolumeTarget;
    return;
  }
  const player::SampleRecord& sample = player::model.sampleRecords[s];
  const uint32_t base = gusSampleStore.sampleDramStart[s];
  const uint32_t first = base + cs.startOffset;
  if (sample.looped) {
    GusStartVoice(v, kGusModeLoop, first, base + sample.loopStart, base + sample.loopEnd, f,
                  kGusNoteStartVolume);
  } else {
    // The end lies on the second of the two zeros after the sample; the voice stops there.
    GusStartVoice(v, kGusModeOnce, first, first, base + sample.length + 1, f, kGusNoteStartVolume);
  }
  GusRampVolume(v, kGusNoteStartVolume >> 8, uint16_t(cs.gusVolumeTarget >> 8), kGusVolumeRampRate);
  GusSetPan(v, cs.pan);
  cs.gusVolumeNow = cs.gusVolumeTarget;
}

void ChangeNote(uint8_t v, player::ChannelState& cs) {
  if (cs.flags & player::VolumeChanged) {
    if (cs.gusVolumeTarget != cs.gusVolumeNow) {
      GusRampVolume(v, uint16_t(cs.gusVolumeNow >> 8), uint16_t(cs.gusVolumeTarget >> 8),
                    kGusVolumeRampRate);
    }
    cs.gusVolumeNow = cs.gusVolumeTarget;
  }
  if (cs.flags & player::PanChanged) GusSetPan(v, cs.pan);
  if ((cs.flags & player::OffsetJump) && SampleStored(cs.sample)) {
    GusSetPosition(v, gusSampleStore.sampleDramStart[cs.sample] + cs.startOffset);
  }
  if (cs.flags & player::NoteStop) {
    cs.gusVolumeNow = cs.gusVolumeTarget;
    GusStopVoice(v);
    cs.volume = 0;
    cs.gusVolumeTarget = 0;
  }
}

uint16_t CardPort(uint16_t offset) { return uint16_t(soundCard.cardPort + offset); }

}  // namespace

uint16_t GusFrequencyFor(uint32_t period) {
  const int32_t divisor = FrequencyDivisor(period);
  if (divisor == 0) return 0;
  return uint16_t(uint32_t(kFrequencyDividend / divisor));
}

uint16_t GusVolumeTargetFor(uint16_t volume) {
  // The output volume is the one the mixer path uses too; it stays at full.
  uint32_t index = (uint32_t(volume) * mixerState.outputVolume) / 64u;
  if (index > 64) index = 64;  // sample volumes above 64 play as 64
  return uint16_t(gusVolumeTable[index] * gusVolumeScale + kGusVolumeBase);
}

void GusUpdateVoices() {
  const int16_t last = player::playerControl.lastVoice;
  for (int16_t i = 0; i <= last && i < 32; ++i) {
    const uint8_t v = uint8_t(i);
    player::ChannelState& cs = player::replay.channelState[v];
    // A period of 0 gives no frequency: the voice keeps the one it has.
    if (FrequencyDivisor(cs.period) != 0) {
      gusPlayback.voiceFrequency[v] = GusFrequencyFor(cs.period);
      GusSetFrequency(v, gusPlayback.voiceFrequency[v]);
    }
    cs.gusVolumeTarget = GusVolumeTargetFor(cs.volume);
    if (cs.flags & player::NoteStart) {
      StartNote(v, cs);
    } else {
      ChangeNote(v, cs);
    }
    cs.flags = 0;
  }
}

void GusFinishRamps() {
  GusSelectRegister(kGusRead | kGusRampControl);
  const int16_t last = player::playerControl.lastVoice;
  for (int16_t i = 0; i <= last && i < 32; ++i) {
    GusSelectVoice(uint8_t(i));
    const uint8_t control = pc::In8(gusPorts.dataHigh);
    // Ended, and no stop pending: the exact value, once per ramp (the stop bit marks it done).
    if ((control & 0x03) == 0x01) {
      GusWrite8(kGusRampControl, kGusStopRequest);
      GusWrite16(kGusVolume, player::replay.channelState[size_t(i)].gusVolumeTarget);
      GusSelectRegister(kGusRead | kGusRampControl);
    }
  }
}

void GusTickWork() {
  GusFinishRamps();
  playbackClock.tickCountdown = uint16_t(playbackClock.tickCountdown - kTickStep);
  if (playbackClock.tickCountdown < kTickStep) {
    // The voices get what the previous tick asked for, then the engine computes the next.
    GusUpdateVoices();
    if (player::replay.playing) player::PlayerTick();
    playbackClock.tickCountdown = uint16_t(playbackClock.tickCountdown + playbackClock.tickPeriod);
  }
}

void GusTimerInterrupt() {
  // The C++ around this handler keeps the interrupted code's registers.
  pc::EnableInterrupts();
  if (pc::In8(CardPort(kGusIrqStatus)) & kTimer1Expired) {
    GusSelectRegister(kGusTimerSettings);
    pc::Out8(gusPorts.dataHigh, 0x00);
    pc::Out8(gusPorts.dataHigh, 0x04);
    GusTickWork();
  }
  if (soundCard.cardIrq > 7) pc::Out8(kPicSlaveCommand, kEndOfInterrupt);
  pc::Out8(kPicMasterCommand, kEndOfInterrupt);
}

void GusPitInterrupt() {
  // Interrupts stay disabled here unless a voice operation of the tick enables them.
  GusTickWork();
  const uint32_t sum = uint32_t(playbackClock.biosChainAccumulator) + gusPlayback.pitDivisor;
  playbackClock.biosChainAccumulator = uint16_t(sum);
  if (sum > 0xFFFFu) {
    // The handler found at start runs at its usual 18.2 Hz and ends the interrupt itself.
    pc::CallInterruptHandler(player::playerControl.savedCardVector);
  } else {
    pc::Out8(kPicMasterCommand, kEndOfInterrupt);
  }
}

// The card's service is installed here. With an IRQ the card's timer 1 is the clock on the
// card's own vector. Without one (cardIrq 0) the PC timer is: GusPitInterrupt takes vector 8
// from the BIOS handler, runs the timer at 625 Hz and passes every 34.3rd interrupt on to the
// BIOS handler, so the time of day keeps its 18.2 Hz.
//
// The intro's timer service is installed over vector 8 later. Sharing the one timer works like
// this (gus_pit_clock.h states what that service must do):
// - The intro's service finds GusPitClockActive() and leaves the timer at 625 Hz. At each
//   interrupt it adds the divisor in use (1909) to its accumulator and runs its own 70.002 Hz
//   tick each time the sum passes its own divisor (17045), and it passes EVERY interrupt on to
//   the handler it found (GusPitInterrupt). So the music keeps its 625 Hz clock and its tempo,
//   frameTicks advances 1193182 / 17045 = 70.002 times a second, and the BIOS handler, which
//   GusPitInterrupt chains to with its own accumulator, runs 18.2 times a second and sends the
//   end of interrupt for those interrupts (GusPitInterrupt sends it for the others).
// - At the end, ShutdownSoundCard puts back the handler vector 8 held before InitPlayer (the
//   BIOS handler), which takes both services out of the chain at once, and GusStop sets the
//   timer to its standard divisor 65536. The intro's removal then finds vector 8 no longer
//   holding its service and leaves it alone (restoring its saved vector would bring back
//   GusPitInterrupt, whose card is gone), and sets the divisor 65536 as it always does.
// So vector 8 ends with the handler found at start and the timer at its standard rate, and the
// same holds on every other path (the exit hook restores vector 8 and the rate the same way).
void GusStart() {
  GusSetActiveVoices(13);
  const player::PlayerControlState& control = player::playerControl;
  if (soundCard.cardIrq != 0) {
    pc::Out8(CardPort(kGusMixControl), kGusMixSelectIrqLatch);
    pc::Out8(CardPort(kGusLatches), GusLatchCode(soundCard.cardIrq));
    GusStopTimers();
    pc::SetVector(control.cardVector, pc::RoutineAddress("GusTimerInterrupt", GusTimerInterrupt));
  } else {
    pc::SetVector(control.cardVector, pc::RoutineAddress("GusPitInterrupt", GusPitInterrupt));
  }
  for (uint8_t v = 0; v < 14; ++v) {
    GusSetVolume(v, 0);
    GusSetPan(v, player::replay.channelState[v].pan);
    GusStopVoice(v);
    GusSetPosition(v, 0);
  }
  playbackClock.tickPeriod = kIdleTickPeriod;
  playbackClock.tickCountdown = kIdleTickPeriod;
  gusPlayback.pitDivisor = kGusPitDivisor;
  if (soundCard.cardIrq == 0) {
    gusPlayback.pitClockRunning = 1;
    player::SetPitRate(kGusPitDivisor);
  } else {
    GusStopTimers();
    GusStartTimer(kGusTimerCount);
  }
}

void GusStop() {
  gusPlayback.pitDivisor = 0xFFFF;
  if (soundCard.cardIrq != 0) {
    GusStopTimers();
  } else {
    // Divisor 0 is 65,536, the timer's standard rate (0xFFFF would leave it one count short).
    gusPlayback.pitClockRunning = 0;
    player::SetPitRate(0);
  }
  const int16_t last = player::playerControl.lastVoice;
  for (int16_t i = 0; i <= last && i < 32; ++i) {
    const uint8_t v = uint8_t(i);
    GusSetVolume(v, 0);
    // Parked on DRAM bytes 0 and 1, both 0.
    GusSetVoiceAddresses(v, kGusModeOnce, 0, 0, 1);
    GusStopVoice(v);
  }
  GusShutdown();
}

bool GusPitClockActive() { return gusPlayback.pitClockRunning != 0; }

uint16_t GusPitClockDivisor() { return kGusPitDivisor; }

void InstallGusDriver() {
  player::GusDriver& gus = player::cardDriver.gus;
  gus.ParseUltrasnd = ParseUltrasnd;
  gus.GusInit = GusInit;
  gus.GusStart = GusStart;
  gus.GusStop = GusStop;
  gus.GusPoke = GusPoke;
  gus.GusStopTimers = GusStopTimers;
  gus.GusStartTimer = GusStartTimer;
  gus.GusSetActiveVoices = GusSetActiveVoices;
  gus.UploadSampleToDram = UploadSampleToDram;
  gus.voiceRateTable = voiceRateTable.data();
}

}  // namespace zirv::sound
