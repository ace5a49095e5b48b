// Programming the DMA controller for the card's channel and obtaining the DMA buffer.
#include <cstring>

#include "player/card_driver.h"
#include "sound/internal/sb_steps.h"

namespace zirv::sound {

const std::array<uint8_t, 8> dmaPagePorts = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
const std::array<uint8_t, 8> dmaAddressPorts = {0x00, 0x02, 0x04, 0x06, 0xC0, 0xC4, 0xC8, 0xCC};

namespace {

using player::soundCard;

constexpr uint8_t kSilenceByte = 0x80;

uint16_t Channel() { return uint16_t(soundCard.cardDma & 7u); }
bool OnWordController() { return Channel() >= 4; }

// Bytes of the buffer per output sample: 1 for the 8-bit kinds, 2 for 16-bit samples.
uint16_t SampleBytes() { return uint16_t(soundCard.sampleFrameBytes / 2u); }

// The address the controller starts the next block from. The first controller counts bytes
// and the second words, so the distance to half 1 is scaled to what the controller counts.
uint16_t BlockAddress() {
  const uint32_t halfBytes = uint32_t(sbState.playHalf) * SampleBytes();
  const uint32_t distance = OnWordController() ? halfBytes / 2u : halfBytes;
  return uint16_t(sbState.dmaOffset + distance);
}

void SendAddress() {
  const uint16_t address = BlockAddress();
  const uint16_t port = dmaAddressPorts[Channel()];
  pc::Out8(port, uint8_t(address & 0xFFu));
  pc::Out8(port, uint8_t(address >> 8));
  pc::Out8(dmaPagePorts[Channel()], uint8_t(sbState.dmaPage));
}

void MaskChannel() {
  if (OnWordController()) {
    pc::Out8(kDmaMask16, uint8_t(Channel()));  // bit 2 is set already: masks channel - 4
  } else {
    pc::Out8(kDmaMask8, uint8_t(Channel() + 4u));
  }
}

void UnmaskChannel() {
  if (OnWordController()) {
    pc::Out8(kDmaMask16, uint8_t(Channel() - 4u));
  } else {
    pc::Out8(kDmaMask8, uint8_t(Channel()));
  }
}

void ClearFlipFlop() { pc::Out8(OnWordController() ? kDmaFlipFlop16 : kDmaFlipFlop8, 0); }

// Page and address of the buffer as the programmed controller counts them: bytes within a
// 64 KB page on the first, words within a 128 KB page on the second.
void ComputePageAndOffset() {
  const uint32_t linear = pc::LinearAddress(sbState.dmaBuffer);
  if (OnWordController()) {
    sbState.dmaPage = uint16_t((linear >> 16) & 0xFEu);
    sbState.dmaOffset = uint16_t((linear >> 1) & 0xFFFFu);
  } else {
    sbState.dmaPage = uint16_t(linear >> 16);
    sbState.dmaOffset = uint16_t(linear & 0xFFFFu);
  }
}

}  // namespace

void MaskDma() { MaskChannel(); }

void ProgramDma() {
  MaskChannel();
  ClearFlipFlop();
  if (OnWordController()) {
    pc::Out8(kDmaMode16, uint8_t(kDmaModeSingleRead + (Channel() - 4u)));
  } else {
    pc::Out8(kDmaMode8, uint8_t(kDmaModeSingleRead + Channel()));
  }
  SendAddress();
  // The second controller is given both halves at once (in words); the first one block.
  const uint16_t count = OnWordController()
                             ? uint16_t(2u * sbState.halfLength - 1u)
                             : uint16_t(uint32_t(sbState.halfLength) * SampleBytes() - 1u);
  const uint16_t countPort = uint16_t(dmaAddressPorts[Channel()] + (OnWordController() ? 2u : 1u));
  pc::Out8(countPort, uint8_t(count & 0xFFu));
  pc::Out8(countPort, uint8_t(count >> 8));
  UnmaskChannel();
}

void RearmDma() {
  // The count runs on: past its first expiry it stands at FFFFh, and 65,536 is a whole
  // number of blocks, so every later expiry falls on a block's end.
  MaskChannel();
  ClearFlipFlop();
  SendAddress();
  UnmaskChannel();
}

void AllocDmaBuffer() {
  const uint16_t bytes = uint16_t(sbState.halfLength * soundCard.sampleFrameBytes);
  sbState.dmaBuffer = pc::GetMem(bytes);
  sbState.dmaBufferBytes = bytes;
  ComputePageAndOffset();
  if (sbState.dmaOffset > 65536u - bytes) {
    // The block would cross a DMA page: a second block, placed after the first and so past
    // the boundary, is used instead.
    pc::FarPtr second = pc::GetMem(bytes);
    pc::FreeMem(sbState.dmaBuffer, bytes);
    sbState.dmaBuffer = second;
    ComputePageAndOffset();
  }
  std::memset(DmaBufferBytes(), kSilenceByte, bytes);
}

uint8_t* DmaBufferBytes() { return pc::Memory(sbState.dmaBuffer); }

}  // namespace zirv::sound
