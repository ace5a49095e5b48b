// Player control: the card-independent steps of detection, preparation, hooking, start,
// stop and take-down, with the card drivers called through their family's table.
#include "player/player_control.h"

#include "player/card_driver.h"
#include "player/internal/module_loading.h"
#include "player/internal/pattern_store.h"
#include "player/internal/player_control_steps.h"
#include "player/internal/tick_snapshot.h"
#include "player/module_model.h"
#include "player/playback_clock.h"
#include "player/replay_state.h"
#include "player/xms_pattern_store.h"

namespace zirv::player {

PlayerControlState playerControl;

namespace {

constexpr uint16_t kPicMaster = 0x21;
constexpr uint16_t kPicSlave = 0xA1;
constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint16_t kGusVolumeIdle = 20000;
constexpr uint16_t kStoppedTickPeriod = 200;
constexpr uint8_t kGusTimerCount = 20;  // 20 x 80 microseconds: the 625 Hz clock
constexpr int kExitBells = 30;

bool OnGus() { return soundCard.deviceKind == DeviceGus; }
bool OnSoundBlaster() { return IsSoundBlasterKind(soundCard.deviceKind); }
// A Sound Blaster that InitSoundCard prepared. A BLASTER setting that names a 16-bit card
// but no usable high DMA channel leaves the kind behind while detection fails, and such a
// card has no rate, no buffer and no mixer: it is left alone like a card that is not found,
// and the show runs silent.
bool SoundBlasterPrepared() { return OnSoundBlaster() && soundCard.driverFamily == FamilyMixer; }

void Call(void (*routine)()) {
  if (routine) routine();
}

// The Gravis UltraSound's part of start and stop: the active voices and their rate, and the
// tick clock restarted with its new period.
void SetGusClock(int16_t lastVoice, uint16_t tickPeriod) {
  const GusDriver& gus = cardDriver.gus;
  const bool cardTimer = soundCard.cardIrq != 0;
  if (cardTimer) Call(gus.GusStopTimers);
  if (gus.voiceRateTable) playbackClock.voiceRate = gus.voiceRateTable[lastVoice + 1];
  if (gus.GusSetActiveVoices) gus.GusSetActiveVoices(lastVoice);
  pc::DisableInterrupts();
  playbackClock.tickPeriod = tickPeriod;
  playbackClock.tickCountdown = tickPeriod;
  if (cardTimer) {
    Call(gus.GusStopTimers);
    if (gus.GusStartTimer) gus.GusStartTimer(kGusTimerCount);
  }
  pc::EnableInterrupts();
}

// Stops the card's output and service.
void StopCard() {
  if (OnGus()) {
    Call(cardDriver.gus.GusStop);
  } else if (SoundBlasterPrepared()) {
    Call(cardDriver.mixer.SbStop);
  }
}

void HookCardInterrupt() {
  PlayerControlState& control = playerControl;
  const uint16_t irq = soundCard.cardIrq;
  if (irq > 7) {
    control.cardVector = uint8_t(irq + 104);
    // Lines 8..15 sit on the second controller, which reaches the first through line 2. A
    // number past 15 names no line of it: its mask is written back as it was.
    const uint8_t line = irq <= 15 ? uint8_t(1u << (irq - 8)) : uint8_t(0);
    pc::Out8(kPicSlave, uint8_t(pc::In8(kPicSlave) & ~line));
    pc::Out8(kPicMaster, uint8_t(pc::In8(kPicMaster) & ~(1u << 2)));
  } else {
    control.cardVector = uint8_t(irq + 8);
    pc::Out8(kPicMaster, uint8_t(pc::In8(kPicMaster) & ~(1u << irq)));
  }
  control.savedCardVector = pc::GetVector(control.cardVector);
}

}  // namespace

void PlayerDefaults() { InstallConventionalPatternStore(); }

int16_t DetectSoundCard(uint16_t request) {
  soundCard.deviceKind = DeviceNone;
  if (request == 0 || request == 1) {
    if (cardDriver.gus.ParseUltrasnd && cardDriver.gus.ParseUltrasnd() != 0) {
      soundCard.deviceKind = DeviceGus;
      return DeviceGus;
    }
  }
  const uint8_t low = uint8_t(request & 0xFFu);
  if (low == 0 || (low >= 2 && low <= 5)) {
    if (cardDriver.mixer.ParseBlaster && cardDriver.mixer.ParseBlaster() != -1) {
      return soundCard.deviceKind;
    }
  }
  return DeviceNone;
}

void InitSoundCard(int16_t kind) {
  if (kind == DeviceGus) {
    Call(cardDriver.gus.GusInit);
  } else if (IsSoundBlasterKind(kind)) {
    Call(cardDriver.mixer.SbInit);
  }
}

void InitPlayer() {
  ReplayState& r = replay;
  PlayerControlState& control = playerControl;

  model.orderList.fill(0);
  for (uint16_t c = 0; c < kMaxChannels; ++c) ResetChannel(c);
  ClearSampleRecords();
  model.moduleHeader = ModuleHeader{};

  model.moduleHeader.channelCount = 4;
  control.lastVoice = 0;
  r.orderPos = r.patternRow = r.nextOrderPos = r.nextPatternRow = r.tickInRow = 0;
  r.patternDelay = 0;
  r.masterVolume = 64;

  control.sampleStorePos = kSampleStoreStart;
  if (OnGus() && cardDriver.gus.GusPoke) {
    for (uint32_t address = 0; address < 32; ++address) cardDriver.gus.GusPoke(address, 0);
  }

  r.playing = 0;
  model.moduleLoaded = 0;

  control.previousExitProc = pc::ExitProc();
  pc::SetExitProc(PlayerExitHook);
  HookCardInterrupt();
  control.hooked = 1;

  if (OnGus()) {
    Call(cardDriver.gus.GusStart);
  } else if (SoundBlasterPrepared()) {
    Call(cardDriver.mixer.SbStart);
  }
}

void StartPlayer() {
  ReplayState& r = replay;
  const ModuleHeader& header = model.moduleHeader;
  if (!model.moduleLoaded || r.playing) return;

  for (uint16_t c = 0; c < kMaxChannels; ++c) ResetChannel(c);
  r.speed = header.initialSpeed;
  r.tempo = header.initialTempo;
  for (uint16_t c = 0; c < header.channelCount; ++c) {
    ChannelState& s = r.channelState[c];
    s.volume = 0;
    s.gusVolumeNow = kGusVolumeIdle;
    s.gusVolumeTarget = kGusVolumeIdle;
    s.period = 1712;
    s.startOffset = 0;
    r.trackState[c].pan = header.initialPan[c];
    s.pan = header.initialPan[c];
  }
  r.patternDelay = r.loopRow = r.loopActive = r.loopRemaining = 0;
  r.jumpPending = 0;
  r.masterVolume = 64;
  playbackClock.biosChainAccumulator = 0;
  r.orderPos = r.patternRow = r.nextOrderPos = r.nextPatternRow = r.tickInRow = 0;

  patternStore.Prefetch(model.orderList[0]);
  patternStore.BeginRow(model.orderList[0]);
  RestartTickSnapshot();

  playerControl.lastVoice = int16_t(header.channelCount - 1);
  if (OnGus() && r.tempo > 0) {
    SetGusClock(playerControl.lastVoice, uint16_t(25000u / r.tempo));
  }
  if (soundCard.driverFamily == FamilyMixer && r.tempo > 0) {
    playbackClock.tickSamples = TickSamplesFor(playbackClock.mixRate, r.tempo);
  }
  // Last, so that the first tick finds everything in place.
  r.playing = 1;
}

void StopPlayer() {
  ReplayState& r = replay;
  r.playing = 0;
  for (uint16_t c = 0; c < model.moduleHeader.channelCount; ++c) {
    ChannelState& s = r.channelState[c];
    s.volume = 0;
    s.flags = NoteStop | VolumeChanged;  // pending requests are dropped
    s.sample = 0;
  }
  playerControl.lastVoice = -1;
  if (OnGus()) SetGusClock(-1, kStoppedTickPeriod);
  if (soundCard.driverFamily == FamilyMixer) {
    playbackClock.tickSamples = TickSamplesFor(playbackClock.mixRate, 125);
  }
}

void ShutdownSoundCard() {
  PlayerControlState& control = playerControl;
  if (replay.playing) StopPlayer();
  if (!control.hooked) return;
  control.hooked = 0;
  pc::SetVector(control.cardVector, control.savedCardVector);
  pc::SetExitProc(control.previousExitProc);
  StopCard();
}

void PlayerExitHook() {
  PlayerControlState& control = playerControl;
  // The rest of the chain runs after this hook.
  pc::SetExitProc(control.previousExitProc);
  control.hooked = 0;
  StopPlayer();
  pc::SetVector(control.cardVector, control.savedCardVector);
  StopCard();
  for (int i = 0; i < kExitBells; ++i) pc::WriteChar('\a');
}

void ResetChannel(uint16_t channel) {
  TrackState& t = replay.trackState[channel];
  t = TrackState{};
  t.period = 1712;
  t.targetPeriod = 1712;
  t.note = 0x40;
  t.baseNote = 0x40;
  t.sample = 0;
  t.pan = 7;
  t.effect = NoEffect;

  ChannelState& s = replay.channelState[channel];
  s.flags = 0;
  s.period = 1712;
  s.volume = 0;
  s.startOffset = 0;
  s.gusVolumeNow = kGusVolumeIdle;
  s.gusVolumeTarget = kGusVolumeIdle;
  s.sample = 0;
  s.pan = 7;
}

void SetPitRate(uint16_t divisor) {
  pc::DisableInterrupts();
  pc::Out8(kPitControl, 0x36);
  pc::Out8(kPitChannel0, uint8_t(divisor & 0xFFu));
  pc::Out8(kPitChannel0, uint8_t(divisor >> 8));
  pc::EnableInterrupts();
}

void MoveToPosition(uint8_t position) {
  ReplayState& r = replay;
  const uint16_t length = model.moduleHeader.songLength;
  if (!r.playing || length == 0) return;
  if (position >= length) position = uint8_t(length - 1);
  // The tick runs in the card's interrupt: the jump is laid out whole before it can see it.
  const uint16_t flags = pc::SaveFlags();
  pc::DisableInterrupts();
  r.nextOrderPos = position;
  r.nextPatternRow = 0;
  r.jumpPending = 1;
  r.patternDelay = r.loopActive = r.loopRemaining = r.loopRow = 0;
  if (r.speed > 0) r.tickInRow = uint8_t(r.speed);  // the next tick starts the row
  patternStore.Prefetch(model.orderList[position]);
  pc::RestoreFlags(flags);
}

}  // namespace zirv::player
