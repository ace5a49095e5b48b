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
  std::vector<PortAccess> Traced(void (*step)()) {
    static void (*run)();
    run = step;
    PortTrace trace(machine());
    Run([] { run(); });
    return Only(trace.Accesses(), DmaPort);
  }
};

TEST_F(SbDma, ByteChannelProgramming) {
  static uint32_t linear;
  auto accesses = Traced([] {
    InstallSoundBlasterDriver();
    Prepare(player::DeviceSb, 1);
    linear = pc::LinearAddress(sbState.dmaBuffer);
    ProgramDma();
    sbState.playHalf = 1024;
    RearmDma();
    MaskDma();
  });
  const uint16_t address = uint16_t(linear);
  const uint16_t half1 = uint16_t(address + 1024);
  const std::vector<PortAccess> expected = {
      // ProgramDma
      Out(0x0A, 0x05), Out(0x0C, 0x00), Out(0x0B, 0x49), Out(0x02, uint8_t(address)),
      Out(0x02, uint8_t(address >> 8)), Out(0x83, uint8_t(linear >> 16)), Out(0x03, 0xFF),
      Out(0x03, 0x03), Out(0x0A, 0x01),
      // RearmDma on half 1: no mode, no count
      Out(0x0A, 0x05), Out(0x0C, 0x00), Out(0x02, uint8_t(half1)), Out(0x02, uint8_t(half1 >> 8)),
      Out(0x83, uint8_t(linear >> 16)), Out(0x0A, 0x01),
      // MaskDma
      Out(0x0A, 0x05)};
  EXPECT_EQ(accesses, expected);
}

TEST_F(SbDma, WordChannelProgrammingCountsWordsOverBothHalves) {
  static uint32_t linear;
  auto accesses = Traced([] {
    InstallSoundBlasterDriver();
    Prepare(player::DeviceSb16, 5);
    linear = pc::LinearAddress(sbState.dmaBuffer);
    ProgramDma();
    sbState.playHalf = 1024;
    RearmDma();
    MaskDma();
  });
  const uint16_t words = uint16_t(linear >> 1);
  const uint16_t half1 = uint16_t(words + 1024);  // 1,024 words = 2,048 bytes further
  const uint8_t page = uint8_t((linear >> 16) & 0xFE);
  const std::vector<PortAccess> expected = {
      Out(0xD4, 0x05), Out(0xD8, 0x00), Out(0xD6, 0x49), Out(0xC4, uint8_t(words)),
      Out(0xC4, uint8_t(words >> 8)), Out(0x8B, page), Out(0xC6, 0xFF), Out(0xC6, 0x07),
      Out(0xD4, 0x01),
      Out(0xD4, 0x05), Out(0xD8, 0x00), Out(0xC4, uint8_t(half1)), Out(0xC4, uint8_t(half1 >> 8)),
      Out(0x8B, page), Out(0xD4, 0x01),
      Out(0xD4, 0x05)};
  EXPECT_EQ(accesses, expected);
}

TEST_F(SbDma, SixteenBitCardOnAByteChannelIsGivenByteAddresses) {
  // BLASTER "T6 H1": the 16-bit transfer runs on the first controller, which counts bytes,
  // so the buffer is given to it as bytes: its own address, and 2,048 bytes a block.
  static uint32_t linear;
  auto accesses = Traced([] {
    InstallSoundBlasterDriver();
    Prepare(player::DeviceSb16, 1);
    linear = pc::LinearAddress(sbState.dmaBuffer);
    ProgramDma();
    sbState.playHalf = 1024;
    RearmDma();
  });
  const uint16_t address = uint16_t(linear);
  const uint16_t half1 = uint16_t(address + 2048);
  const std::vector<PortAccess> expected = {
      Out(0x0A, 0x05), Out(0x0C, 0x00), Out(0x0B, 0x49), Out(0x02, uint8_t(address)),
      Out(0x02, uint8_t(address >> 8)), Out(0x83, uint8_t(linear >> 16)), Out(0x03, 0xFF),
      Out(0x03, 0x07), Out(0x0A, 0x01),
      Out(0x0A, 0x05), Out(0x0C, 0x00), Out(0x02, uint8_t(half1)), Out(0x02, uint8_t(half1 >> 8)),
      Out(0x83, uint8_t(linear >> 16)), Out(0x0A, 0x01)};
  EXPECT_EQ(accesses, expected);
}

TEST_F(SbDma, BufferThatWouldCrossAPageIsReplacedAndFilledWithSilence) {
  struct Case {
    int16_t kind;
    uint16_t dma;
    uint32_t bytes;
  } cases[] = {{player::DeviceSb, 1, 2048}, {player::DeviceSb16, 5, 4096}};
  for (const Case& c : cases) {
    static Case current;
    static uint32_t firstTry, used, freeBefore, freeAfter, filler;
    static bool silent;
    current = c;
    ResetProgram();
    pc_.Run([] {
      // Find where the next block would go and fill the heap up to 512 bytes before the
      // next 64 KB boundary.
      pc::FarPtr probe = pc::GetMem(16);
      uint32_t at = pc::LinearAddress(probe);
      pc::FreeMem(probe, 16);
      uint32_t target = ((at >> 16) + 1) * 65536u - 512u;
      if (target < at + 16) target += 65536u;
      filler = target - at;
      pc::FarPtr fill = pc::GetMem(filler);
      firstTry = target;
      freeBefore = pc::MemAvail();
      soundCard.deviceKind = current.kind;
      soundCard.cardDma = current.dma;
      soundCard.sampleFrameBytes = current.kind == player::DeviceSb16 ? 4 : 2;
      sbState.halfLength = 1024;
      AllocDmaBuffer();
      used = pc::LinearAddress(sbState.dmaBuffer);
      freeAfter = pc::MemAvail();
      silent = true;
      for (uint32_t i = 0; i < current.bytes; ++i) silent = silent && DmaBufferBytes()[i] == 0x80;
      pc::FreeMem(sbState.dmaBuffer, current.bytes);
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
