// The Sound Blaster driver: the card's settings from BLASTER, the DSP commands, the DMA
// controller programming, and the interrupt service that chains single-cycle blocks from the
// two halves of one DMA buffer while the mixer fills the half just played.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace zirv::sound {

// Card registers, relative to cardPort.
constexpr uint16_t kDspReset = 0x06;
constexpr uint16_t kDspWrite = 0x0C;
constexpr uint16_t kDspAck8 = 0x0E;
constexpr uint16_t kDspAck16 = 0x0F;

// The DSP's commands as the driver sends them.
constexpr uint8_t kDspSetTimeConstant = 0x40;
constexpr uint8_t kDspOutput8 = 0x14;
constexpr uint8_t kDspBlockSize = 0x48;
constexpr uint8_t kDspOutputHighSpeed = 0x91;
constexpr uint8_t kDspOutput16 = 0xB0;
constexpr uint8_t kDspMode16MonoUnsigned = 0x00;
constexpr uint8_t kDspHalt8 = 0xD0;
constexpr uint8_t kDspSpeakerOn = 0xD1;
constexpr uint8_t kDspSpeakerOff = 0xD3;
constexpr uint8_t kDspHalt16 = 0xD5;
constexpr uint8_t kDspExitAutoInit16 = 0xD9;
constexpr uint8_t kDspExitAutoInit8 = 0xDA;

// How many times DspWrite counts down before it writes anyway (so at most one read fewer).
constexpr uint16_t kDspWritePolls = 60000;

// The DMA controllers' ports, by channel 0..7.
extern const std::array<uint8_t, 8> dmaPagePorts;
extern const std::array<uint8_t, 8> dmaAddressPorts;
constexpr uint8_t kDmaMask8 = 0x0A, kDmaMode8 = 0x0B, kDmaFlipFlop8 = 0x0C;
constexpr uint8_t kDmaMask16 = 0xD4, kDmaMode16 = 0xD6, kDmaFlipFlop16 = 0xD8;
// Single transfer, address increment, no auto-initialise, memory to card; plus the channel.
constexpr uint8_t kDmaModeSingleRead = 0x48;

// The driver's own variables. The card description (deviceKind, cardPort, cardIrq, cardDma,
// driverFamily, maxMixRate, sampleFrameBytes) is player control's SoundCard; mixRate and
// tickSamples are the PlaybackClock's.
struct SbState {
  uint8_t timeConstant = 0;
  uint16_t halfLength = 1024;  // samples of one half and of one DSP block
  pc::FarPtr dmaBuffer{};
  uint16_t dmaBufferBytes = 0;  // 0 while no buffer is held
  uint16_t dmaPage = 0;
  uint16_t dmaOffset = 0;
  uint16_t playHalf = 0;  // 0 or halfLength: the half the next re-arm points the DMA at
};

extern SbState sbState;

int16_t ParseBlaster();
void DspWrite(uint8_t value);
void DspReset();
void SpeakerOn();
void SpeakerOff();
void StartOutput();
void RestartBlock();
void StopDsp();
void ProgramDma();
void RearmDma();
void MaskDma();
void AllocDmaBuffer();
void SbInit();
void SbStart();
void SbStop();
void SbInterrupt();

// Host view of the DMA buffer (valid while it is held).
uint8_t* DmaBufferBytes();
}  // namespace zirv::sound
