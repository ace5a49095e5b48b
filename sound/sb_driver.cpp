// Preparing, starting and stopping the Sound Blaster, and its interrupt service.
#include "sound/sb_driver.h"

#include "player/card_driver.h"
#include "player/playback_clock.h"
#include "player/player_control.h"
#include "sound/internal/ems_sample_store.h"
#include "sound/internal/mixer_steps.h"
#include "sound/internal/sb_steps.h"

namespace zirv::sound {

SbState sbState;

namespace {

using player::soundCard;

constexpr uint16_t kPicMasterCommand = 0x20;
constexpr uint16_t kPicSlaveCommand = 0xA0;
constexpr uint8_t kEndOfInterrupt = 0x20;

bool OnSb16() { return soundCard.deviceKind == player::DeviceSb16; }

// Whole microseconds a sample, as the time constant can express them.
void RoundMixRate() {
  uint16_t& mixRate = player::playbackClock.mixRate;
  if (mixRate > soundCard.maxMixRate) mixRate = soundCard.maxMixRate;
  mixRate = uint16_t(pc::Divide(1000000u, pc::Divide(1000000u, mixRate)));
}

}  // namespace

void SbInit() {
  soundCard.driverFamily = player::FamilyMixer;
  soundCard.sampleFrameBytes = 2;
  soundCard.maxMixRate = soundCard.deviceKind == player::DeviceSb ? kMaxMixRateSb : kMaxMixRateFast;
  if (OnSb16()) soundCard.sampleFrameBytes = 4;
  DspReset();
  SpeakerOn();
  DspWrite(kDspHalt8);
}

void SbStart() {
  RoundMixRate();
  SbInitMemory();
  // Whatever interrupt the card still has pending is acknowledged and forgotten.
  pc::In8(uint16_t(soundCard.cardPort + kDspAck8));
  if (OnSb16()) pc::In8(uint16_t(soundCard.cardPort + kDspAck16));
  DspReset();
  SpeakerOn();
  DspWrite(OnSb16() ? kDspHalt16 : kDspHalt8);
  MaskDma();
  pc::SetVector(player::playerControl.cardVector, pc::RoutineAddress("SbInterrupt", SbInterrupt));
  ProgramDma();
  StartOutput();
}

void SbStop() {
  MaskDma();
  StopDsp();
  SbFreeMemory();
}

void SbInterrupt() {
  // The C++ around this handler keeps the interrupted code's registers, so there is nothing
  // to save by hand. The next block starts first, before any mixing, so that the card
  // pauses only for the length of these port writes.
  RearmDma();
  RestartBlock();
  pc::EnableInterrupts();
  sbState.playHalf = sbState.playHalf == 0 ? sbState.halfLength : uint16_t(0);
  MixHalf();
  if (soundCard.cardIrq > 7) pc::Out8(kPicSlaveCommand, kEndOfInterrupt);
  pc::Out8(kPicMasterCommand, kEndOfInterrupt);
}

void InstallSoundBlasterDriver() {
  player::MixerDriver& mixer = player::cardDriver.mixer;
  mixer.ParseBlaster = ParseBlaster;
  mixer.SbInit = SbInit;
  mixer.SbStart = SbStart;
  mixer.SbStop = SbStop;
  mixer.UploadSampleToEms = UploadSampleToEms;
  mixer.ReleaseSampleStore = ReleaseSampleStore;
}

}  // namespace zirv::sound
