// The DMA controller programming: which ports, in which order, with which values, for a
// channel of each controller; and where the DMA buffer lands.
#include "sb_fixture.h"

namespace zirv::sound::test {
namespace {

using player::soundCard;

bool DmaPort(uint16_t port) {
  return port <= 0x0F || (port >= 0x81 && port <= 0x8F) || (port >= 0xC0 && port <= 0xDF);
}

class SbDma : public SbTest {
 protected:
  // The card description as detection and SbInit leave it, then the buffer.
  static void Prepare(int16_t kind, uint16_t dma) {
    soundCard.deviceKind = kind;
    soundCard.cardPort = 0x220;
    soundCard.cardIrq = 5;
    soundCard.cardDma = dma;
    soundCard.sampleFrameBytes = kind == player::DeviceSb16 ? 4 : 2;
    sbState.halfLength = 1024;
    AllocDmaBuffer();
  }
};

// ProgramDma, then RearmDma on half 1 (no mode, no count) and MaskDma, for a channel of each
// controller. A 16-bit card on a byte channel (BLASTER "T6 H1") runs its transfer on the first
// controller, which counts bytes: the buffer is given to it as bytes, 2,048 a block.
TEST_F(SbDma, PortSequenceOfEachChannelKind) {
  struct Case {
    const char* name;
    int16_t kind;
    uint16_t dma;
    uint16_t mask, clear, mode, address, page, count;  // the channel's ports
    uint8_t channelBits;
    bool words;         // the second controller: address and count in words
    uint8_t countHigh;  // the count's high byte: 1,024 bytes, 2,048 bytes or 1,024 words, less 1
    uint16_t halfStep;  // from half 0 to half 1, in the controller's units
  } cases[] = {
      {"8-bit card, channel 1", player::DeviceSb, 1, 0x0A, 0x0C, 0x0B, 0x02, 0x83, 0x03, 0x01,
       false, 0x03, 1024},
      {"16-bit card, channel 5", player::DeviceSb16, 5, 0xD4, 0xD8, 0xD6, 0xC4, 0x8B, 0xC6, 0x01,
       true, 0x07, 1024},
      {"16-bit card, channel 1", player::DeviceSb16, 1, 0x0A, 0x0C, 0x0B, 0x02, 0x83, 0x03, 0x01,
       false, 0x07, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProgram();
    uint32_t linear = 0;
    PortTrace trace(machine());
    Run([&] {
      Prepare(c.kind, c.dma);
      linear = pc::LinearAddress(sbState.dmaBuffer);
      ProgramDma();
      sbState.playHalf = 1024;
      RearmDma();
      MaskDma();
    });
    const std::vector<PortAccess> accesses = Only(trace.Accesses(), DmaPort);
    const uint16_t start = uint16_t(c.words ? linear >> 1 : linear);
    const uint16_t half1 = uint16_t(start + c.halfStep);
    const uint8_t page = uint8_t((linear >> 16) & (c.words ? 0xFEu : 0xFFu));
    const uint8_t channel = c.channelBits;
    const std::vector<PortAccess> expected = {
        // ProgramDma
        Out(c.mask, uint8_t(0x04 | channel)), Out(c.clear, 0x00),
        Out(c.mode, uint8_t(0x48 | channel)), Out(c.address, uint8_t(start)),
        Out(c.address, uint8_t(start >> 8)), Out(c.page, page), Out(c.count, 0xFF),
        Out(c.count, c.countHigh), Out(c.mask, channel),
        // RearmDma on half 1
        Out(c.mask, uint8_t(0x04 | channel)), Out(c.clear, 0x00), Out(c.address, uint8_t(half1)),
        Out(c.address, uint8_t(half1 >> 8)), Out(c.page, page), Out(c.mask, channel),
        // MaskDma
        Out(c.mask, uint8_t(0x04 | channel))};
    EXPECT_EQ(accesses, expected);
  }
}

TEST_F(SbDma, BufferThatWouldCrossAPageIsReplacedAndFilledWithSilence) {
  struct Case {
    int16_t kind;
    uint16_t dma;
    uint32_t bytes;
  } cases[] = {{player::DeviceSb, 1, 2048}, {player::DeviceSb16, 5, 4096}};
  for (const Case& c : cases) {
    uint32_t firstTry = 0, used = 0, freeBefore = 0, freeAfter = 0;
    bool silent = false;
    ResetProgram();
    pc_.Run([&] {
      // Find where the next block would go and fill the heap up to 512 bytes before the
      // next 64 KB boundary.
      pc::FarPtr probe = pc::GetMem(16);
      uint32_t at = pc::LinearAddress(probe);
      pc::FreeMem(probe, 16);
      uint32_t target = ((at >> 16) + 1) * 65536u - 512u;
      if (target < at + 16) target += 65536u;
      const uint32_t filler = target - at;
      pc::FarPtr fill = pc::GetMem(filler);
      firstTry = target;
      freeBefore = pc::MemAvail();
      soundCard.deviceKind = c.kind;
      soundCard.cardDma = c.dma;
      soundCard.sampleFrameBytes = c.kind == player::DeviceSb16 ? 4 : 2;
      sbState.halfLength = 1024;
      AllocDmaBuffer();
      used = pc::LinearAddress(sbState.dmaBuffer);
      freeAfter = pc::MemAvail();
      silent = true;
      for (uint32_t i = 0; i < c.bytes; ++i) silent = silent && DmaBufferBytes()[i] == 0x80;
      pc::FreeMem(sbState.dmaBuffer, c.bytes);
      pc::FreeMem(fill, filler);
    });
    EXPECT_EQ(used, firstTry + c.bytes) << "the second block, right after the first";
    EXPECT_EQ(used >> 16, (used + c.bytes - 1) >> 16) << "inside one page";
    EXPECT_EQ(freeBefore - freeAfter, c.bytes) << "the first block went back";
    EXPECT_TRUE(silent);
  }
}

}  // namespace
}  // namespace zirv::sound::test
