// Talking to the DSP: commands through the write port, the reset handshake, and the command
// sequences that start, restart and stop output on each kind of card.
#include "player/card_driver.h"
#include "player/playback_clock.h"
#include "sound/internal/sb_steps.h"

namespace zirv::sound {

namespace {

using player::soundCard;

uint16_t Port(uint16_t reg) { return uint16_t(soundCard.cardPort + reg); }

// The block length as the DSP counts it: one less than the samples of a half.
void SendLength() {
  const uint16_t len = uint16_t(sbState.halfLength - 1u);
  DspWrite(uint8_t(len & 0xFFu));
  DspWrite(uint8_t(len >> 8));
}

void SendBlock() {
  switch (soundCard.deviceKind) {
    case player::DeviceSbHighSpeed:
    case 4:  // accepted wherever the high-speed kind is
      DspWrite(kDspBlockSize);
      SendLength();
      DspWrite(kDspOutputHighSpeed);
      break;
    case player::DeviceSb16:
      DspWrite(kDspOutput16);
      DspWrite(kDspMode16MonoUnsigned);
      SendLength();
      break;
    default:
      DspWrite(kDspOutput8);
      SendLength();
      break;
  }
}

}  // namespace

void DspWrite(uint8_t value) {
  // A card that stays busy costs a bounded number of reads; the byte goes out regardless.
  const uint16_t port = Port(kDspWrite);
  uint16_t counter = kDspWritePolls;
  for (;;) {
    counter = uint16_t(counter - 1u);
    if (counter == 0) break;
    if ((pc::In8(port) & 0x80u) == 0) break;
  }
  pc::Out8(port, value);
}

void DspReset() {
  // The BIOS tick count paces the reset line: up to one tick high, then a full tick for the
  // DSP to come back. The reply byte is not read.
  uint32_t ticks = pc::BiosTickCount();
  pc::Out8(Port(kDspReset), 1);
  while (pc::BiosTickCount() == ticks) {
  }
  ticks = pc::BiosTickCount();
  pc::Out8(Port(kDspReset), 0);
  while (pc::BiosTickCount() == ticks) {
  }
}

void SpeakerOn() { DspWrite(kDspSpeakerOn); }
void SpeakerOff() { DspWrite(kDspSpeakerOff); }

void StartOutput() {
  sbState.timeConstant = uint8_t(256u - pc::Divide(1000000u, player::playbackClock.mixRate));
  DspWrite(kDspSetTimeConstant);
  DspWrite(sbState.timeConstant);
  SendBlock();
}

void RestartBlock() {
  pc::In8(Port(soundCard.deviceKind == player::DeviceSb16 ? kDspAck16 : kDspAck8));
  SendBlock();
}

void StopDsp() {
  switch (soundCard.deviceKind) {
    case player::DeviceSbHighSpeed:
    case 4:
      DspWrite(kDspSpeakerOff);
      DspWrite(kDspHalt8);
      DspWrite(kDspExitAutoInit8);
      DspWrite(kDspHalt8);
      break;
    case player::DeviceSb16:
      DspWrite(kDspSpeakerOff);
      DspWrite(kDspHalt16);
      DspWrite(kDspExitAutoInit16);
      DspWrite(kDspHalt16);
      break;
    default:
      DspWrite(kDspSpeakerOff);
      DspWrite(kDspHalt8);
      break;
  }
  DspReset();
}

}  // namespace zirv::sound
