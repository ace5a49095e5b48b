// The DMA controllers through their ports, with a card's side played by PullByte/PullWord
// and their many-transfer forms: programming, page addressing, wrap inside the page,
// terminal count and auto-init.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/devices/dma_controller.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace zirv::platform {
namespace {

// Where each channel's registers are.
struct ChannelPorts {
  // Address, count and page belong to one channel; mask, mode, flip-flop and status are shared by
  // the four channels of a controller, so writes there must carry the channel's number.
  uint16_t address, count, page, mask, mode, flipFlop, status;
};
// Indexed by channel number: 0 to 3 sit on the first controller, 4 to 7 on the second.
constexpr ChannelPorts kPorts[8] = {
    {0x00, 0x01, 0x87, 0x0A, 0x0B, 0x0C, 0x08}, {0x02, 0x03, 0x83, 0x0A, 0x0B, 0x0C, 0x08},
    {0x04, 0x05, 0x81, 0x0A, 0x0B, 0x0C, 0x08}, {0x06, 0x07, 0x82, 0x0A, 0x0B, 0x0C, 0x08},
    {0xC0, 0xC2, 0x8F, 0xD4, 0xD6, 0xD8, 0xD0}, {0xC4, 0xC6, 0x8B, 0xD4, 0xD6, 0xD8, 0xD0},
    {0xC8, 0xCA, 0x89, 0xD4, 0xD6, 0xD8, 0xD0}, {0xCC, 0xCE, 0x8A, 0xD4, 0xD6, 0xD8, 0xD0}};

class DmaTest : public ::testing::Test {
 protected:
  DmaTest() : machine(MachineConfig{}), dma(machine) {
    SetActiveMachine(&machine);
    // Every byte of memory knows its own address, so a transfer shows where it read.
    for (uint32_t a = 0; a < Machine::kMemoryBytes; ++a)
      machine.memory()[a] = uint8_t(a ^ (a >> 8) ^ (a >> 16));
  }
  // Runs before the members are destroyed, so the active machine never points at a dead one.
  ~DmaTest() override { SetActiveMachine(nullptr); }

  // The same formula as the fill in the constructor. The page takes part: 31234h gives 34h ^ 12h ^
  // 03h = 25h, while the same offset in page 2 gives 24h, so a transfer from the wrong page shows.
  static uint8_t ByteAt(uint32_t a) { return uint8_t(a ^ (a >> 8) ^ (a >> 16)); }
  // Low byte at the lower address, as the PC stores words.
  static uint16_t WordAt(uint32_t a) { return uint16_t(ByteAt(a) | (ByteAt(a + 1) << 8)); }

  // The usual sequence of a sound driver: mask, clear the flip-flop, mode, address, count,
  // page, unmask.
  void Program(int channel, uint8_t modeBits, uint8_t page, uint16_t address, uint16_t count) {
    const ChannelPorts& p = kPorts[channel];
    // The number within the controller: channel 5 is 1 on the second one.
    uint8_t n = uint8_t(channel & 3);
    // Bit 2 set masks the channel, and the last write of the sequence, without that bit, opens it
    // again. No transfer can then see a half-written address or count.
    pc::Out8(p.mask, uint8_t(0x04 | n));
    // Any write here makes the next byte the low one. Address and count each take two writes, so
    // the flip-flop is back at the low byte after each pair and one clearing serves both.
    pc::Out8(p.flipFlop, 0);
    pc::Out8(p.mode, uint8_t(modeBits | n));
    pc::Out8(p.address, uint8_t(address));
    pc::Out8(p.address, uint8_t(address >> 8));
    pc::Out8(p.count, uint8_t(count));
    pc::Out8(p.count, uint8_t(count >> 8));
    pc::Out8(p.page, page);
    pc::Out8(p.mask, n);
  }

  // Gives the current address or count, not the programmed base. The flip-flop is cleared first so
  // that the low byte comes first whatever was accessed before. The count reads as the transfers
  // left minus one.
  uint16_t ReadBack(int channel, bool count) {
    const ChannelPorts& p = kPorts[channel];
    pc::Out8(p.flipFlop, 0);
    uint16_t port = count ? p.count : p.address;
    uint8_t lo = pc::In8(port);
    return uint16_t(lo | (pc::In8(port) << 8));
  }

  // Widens bytes and words to one type so that a test can treat both kinds of channel alike.
  // Callers go by the result; after a refused transfer the value means nothing.
  bool Pull(int channel, uint32_t& value) {
    if (channel < 4) {
      uint8_t b = 0;
      bool ok = dma.PullByte(channel, b);
      value = b;
      return ok;
    }
    uint16_t w = 0;
    bool ok = dma.PullWord(channel, w);
    value = w;
    return ok;
  }

  // Must stay declared before the controllers, which are constructed with a reference to it and
  // destroyed first.
  Machine machine;
  DmaControllers dma;
};

struct TransferCase {
  const char* name;
  int channel;
  uint8_t mode;
  uint8_t page;
  uint16_t address;
  // One less than the number of transfers, so 0 still moves one. Word channels count address and
  // length in words.
  uint16_t count;
  std::vector<uint32_t> linear;  // the addresses read, in order, count + 1 of them
};

class DmaTransferTest : public DmaTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(DmaTransferTest, BlockReadsThePageAndEndsAtTerminalCount) {
  const TransferCase& c = GetParam();
  Program(c.channel, c.mode, c.page, c.address, c.count);
  for (size_t i = 0; i < c.linear.size(); ++i) {
    uint32_t value = 0;
    ASSERT_TRUE(Pull(c.channel, value)) << i;
    EXPECT_EQ(value, c.channel < 4 ? ByteAt(c.linear[i]) : WordAt(c.linear[i])) << i;
  }
  // Past terminal count without auto-init: masked, count left at FFFFh, status bit set and
  // cleared by reading it.
  uint32_t value = 0;
  EXPECT_FALSE(Pull(c.channel, value));
  EXPECT_EQ(ReadBack(c.channel, true), 0xFFFF);
  EXPECT_TRUE(dma.channel(c.channel).masked);
  uint16_t statusPort = kPorts[c.channel].status;
  // The first read finds the channel's bit, for example 02h for channel 5, and clears it; the
  // second read proves that.
  EXPECT_EQ(pc::In8(statusPort) & 0x0F, 1 << (c.channel & 3));
  EXPECT_EQ(pc::In8(statusPort) & 0x0F, 0);
}

// A card taking many transfers in one request (how the DSP takes a run of samples) gets the
// same data and leaves the channel as the single transfers do, stopping at the mask.
TEST_P(DmaTransferTest, OneLongRequestMovesTheSameBlock) {
  const TransferCase& c = GetParam();
  Program(c.channel, c.mode, c.page, c.address, c.count);
  // Five more than the block holds, so the request has to come back short: the "byte" case asks
  // for 8 and gets 3.
  const size_t asked = c.linear.size() + 5;
  std::vector<uint32_t> values(asked);
  size_t got = 0;
  if (c.channel < 4) {
    std::vector<uint8_t> bytes(asked);
    got = dma.PullBytes(c.channel, bytes.data(), asked);
    values.assign(bytes.begin(), bytes.end());
  } else {
    std::vector<uint16_t> words(asked);
    got = dma.PullWords(c.channel, words.data(), asked);
    values.assign(words.begin(), words.end());
  }
  ASSERT_EQ(got, c.linear.size());
  for (size_t i = 0; i < got; ++i) {
    EXPECT_EQ(values[i], c.channel < 4 ? ByteAt(c.linear[i]) : WordAt(c.linear[i])) << i;
  }
  EXPECT_EQ(ReadBack(c.channel, true), 0xFFFF);
  EXPECT_TRUE(dma.channel(c.channel).masked);
  EXPECT_EQ(pc::In8(kPorts[c.channel].status) & 0x0F, 1 << (c.channel & 3));
}

// Word cases double the address and drop the page's low bit: page 3 with 1000h reads from 20000h +
// 2000h = 22000h. The address wraps at 16 bits without touching the page, so after FFFFh in page 4
// the word at 5FFFEh is followed by 40000h, and stepping down from 0 in page 0 leads to 1FFFEh.
INSTANTIATE_TEST_SUITE_P(
    Cases, DmaTransferTest,
    ::testing::Values(
        TransferCase{"byte", 1, 0x48, 0x03, 0x1234, 2, {0x31234, 0x31235, 0x31236}},
        TransferCase{"byteWrapsInsideItsPage",
                     1,
                     0x48,
                     0x02,
                     0xFFFE,
                     3,
                     {0x2FFFE, 0x2FFFF, 0x20000, 0x20001}},
        TransferCase{"byteDecrements", 3, 0x68, 0x05, 0x0001, 2, {0x50001, 0x50000, 0x5FFFF}},
        TransferCase{"byteOneTransfer", 0, 0x48, 0x00, 0x8000, 0, {0x08000}},
        TransferCase{"word", 5, 0x48, 0x02, 0x1000, 2, {0x22000, 0x22002, 0x22004}},
        TransferCase{"wordPageLowBitIgnored", 5, 0x48, 0x03, 0x1000, 1, {0x22000, 0x22002}},
        TransferCase{"wordWrapsInside128K", 7, 0x48, 0x04, 0xFFFF, 2, {0x5FFFE, 0x40000, 0x40002}},
        TransferCase{"wordDecrements", 6, 0x68, 0x00, 0x0000, 1, {0x00000, 0x1FFFE}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DmaTest, AutoInitReloadsAndKeepsGoing) {
  Program(1, 0x58, 0x04, 0x0100, 3);  // single, auto-init, read
  for (int pass = 0; pass < 3; ++pass) {
    for (uint32_t i = 0; i < 4; ++i) {
      uint32_t value = 0;
      ASSERT_TRUE(Pull(1, value));
      EXPECT_EQ(value, ByteAt(0x40100 + i));
    }
    // Reading clears the bit, so each pass must have set it anew.
    EXPECT_EQ(pc::In8(0x08) & 0x02, 0x02);
    // The reload has already happened after the block's last transfer; it does not wait for the
    // next request.
    EXPECT_EQ(ReadBack(1, false), 0x0100);
    EXPECT_EQ(ReadBack(1, true), 3);
    EXPECT_FALSE(dma.channel(1).masked);
  }
}

TEST_F(DmaTest, AutoInitLongRequestRunsThroughSeveralBlocks) {
  Program(5, 0x58, 0x02, 0x0100, 3);  // four words, auto-init
  std::vector<uint16_t> words(10);
  ASSERT_EQ(dma.PullWords(5, words.data(), words.size()), 10u);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(words[i], WordAt(0x20200 + 2 * (i % 4))) << i;
  // Ten words are two whole blocks of four and two words more, so the address stands at 0100h + 2
  // and the count at 3 - 2.
  EXPECT_EQ(ReadBack(5, false), 0x0102);
  EXPECT_EQ(ReadBack(5, true), 1);
  EXPECT_FALSE(dma.channel(5).masked);
}

TEST_F(DmaTest, CurrentValuesReadBackThroughTheFlipFlop) {
  Program(5, 0x48, 0x02, 0x1000, 0x0100);
  uint32_t value = 0;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Pull(5, value));
  // Five transfers move the word address up by 5, not by 10 bytes, and take the count from 100h
  // down to FBh.
  EXPECT_EQ(ReadBack(5, false), 0x1005);
  EXPECT_EQ(ReadBack(5, true), 0x00FB);
  // A write sets base and current together: re-writing the address starts over.
  pc::Out8(0xD8, 0);
  pc::Out8(0xC4, 0x00);
  pc::Out8(0xC4, 0x20);
  EXPECT_EQ(ReadBack(5, false), 0x2000);
  EXPECT_EQ(dma.channel(5).baseAddress, 0x2000);
}

struct MaskCase {
  const char* name;
  std::vector<std::pair<uint16_t, uint8_t>> writes;  // after channels 1 and 5 were set up
  bool channel1Runs;
  bool channel5Runs;
};

class DmaMaskTest : public DmaTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(DmaMaskTest, MaskedChannelTransfersNothing) {
  Program(1, 0x48, 0x01, 0x0000, 100);
  Program(5, 0x48, 0x02, 0x0000, 100);
  for (auto [port, value] : GetParam().writes) pc::Out8(port, value);
  for (int channel : {1, 5}) {
    bool expected = channel == 1 ? GetParam().channel1Runs : GetParam().channel5Runs;
    uint32_t value = 0;
    EXPECT_EQ(Pull(channel, value), expected) << channel;
    // A transfer that went through leaves 99; a refused one must leave the count at 100, also
    // after a master clear.
    EXPECT_EQ(ReadBack(channel, true), expected ? 99 : 100) << channel;
  }
}

// The single-mask ports take a channel number plus bit 2, the write-all ports one bit per channel:
// 02h at 0Fh masks channel 1, while 0Dh at DEh masks 4, 6 and 7 and leaves 5 running. Commands to
// one controller do not reach the other, so channel 5 runs on when the first is disabled.
INSTANTIATE_TEST_SUITE_P(
    Cases, DmaMaskTest,
    ::testing::Values(MaskCase{"unmasked", {}, true, true},
                      MaskCase{"singleMask", {{0x0A, 0x05}, {0xD4, 0x05}}, false, false},
                      MaskCase{"singleMaskOtherChannel", {{0x0A, 0x06}, {0xD4, 0x04}}, true, true},
                      MaskCase{"masterClear", {{0x0D, 0}, {0xDA, 0}}, false, false},
                      MaskCase{"masterClearThenClearMask", {{0x0D, 0}, {0x0E, 0}}, true, true},
                      MaskCase{"writeAllMasks", {{0x0F, 0x02}, {0xDE, 0x0D}}, false, true},
                      MaskCase{"controllerDisabled", {{0x08, 0x04}}, false, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DmaTest, ByteAndWordRequestsNeedTheirOwnChannels) {
  uint8_t b = 0;
  uint16_t w = 0;
  EXPECT_FALSE(dma.PullByte(5, b));
  EXPECT_FALSE(dma.PullWord(1, w));
  // Channel 4 carries the first controller and never moves data itself.
  EXPECT_FALSE(dma.PullWord(4, w));
}

TEST_F(DmaTest, PageRegistersReadBack) {
  // Channel 4's page port, 8Fh, is not among these. The pattern keeps the value apart from the
  // port number: 81h gets DBh.
  for (const uint16_t port : std::array<uint16_t, 7>{0x81, 0x82, 0x83, 0x87, 0x89, 0x8A, 0x8B}) {
    pc::Out8(port, uint8_t(port ^ 0x5A));
    EXPECT_EQ(pc::In8(port), uint8_t(port ^ 0x5A));
  }
}

}  // namespace
}  // namespace zirv::platform
