// BLASTER as the driver reads it, and what preparing the card makes of the kind it found.
#include "sb_fixture.h"

namespace zirv::sound::test {
namespace {

using player::soundCard;

struct BlasterCase {
  const char* value;
  int16_t result;
  int16_t deviceKind;
  uint16_t port, irq, dma;
};

TEST(ParseBlaster, Table) {
  const BlasterCase cases[] = {
      {"A220 I7 D1 T4", 2, 2, 0x220, 7, 1},
      {"A220 I5 D1 H5 T6", 5, 5, 0x220, 5, 5},
      {"A240 I5 D3 T3", 3, 3, 0x240, 5, 3},
      {"A260 I2 D3 T2", 3, 3, 0x260, 2, 3},
      {"A210 I9 D1 T1", 2, 2, 0x210, 9, 1},
      // I, D and H hold every digit the setting gives: line 10 of the second controller.
      {"A220 I10 D1", 2, 2, 0x220, 10, 1},
      {"A220 I10 D1 H5 T6", 5, 5, 0x220, 10, 5},
      {"A220 I15 D3 H07 T6", 5, 5, 0x220, 15, 7},
      {"A220 I5 D12 T1", 2, 2, 0x220, 5, 12},
      // The digits end at the first other character, which is not read.
      {"A220 I5x D1,T3", 3, 3, 0x220, 5, 1},
      // A blank right after the letter is still nothing.
      {"A220 I 5 D1", -1, -1, 0, 0, 0},
      // More than 16 bits hold is no number.
      {"A220 I65536 D1", -1, -1, 0, 0, 0},
      {"A220 I65535 D1", 2, 2, 0x220, 65535, 1},
      // T stays one character: T16 is the plain card.
      {"A220 I5 D1 T16 H5", 2, 2, 0x220, 5, 1},
      // No T: the value's first character, A, is no number, so the plain card.
      {"A220 I5 D1", 2, 2, 0x220, 5, 1},
      {"A200 I5 D1", -1, -1, 0, 0, 0},
      {"A270 I5 D1", -1, -1, 0, 0, 0},
      {"a220 i5 d1", -1, -1, 0, 0, 0},
      // No A: the first three characters, "I5 ", are read as the port.
      {"I5 D1 T3", -1, -1, 0, 0, 0},
      // Channel 0 cannot be chosen; the line already read stays.
      {"A220 I5 D0", -1, -1, 0, 5, 0},
      {"A220 I0 D1", -1, -1, 0, 0, 0},
      // T6 without H fails although the 16-bit kind has been set.
      {"A220 I5 D1 T6", -1, 5, 0x220, 5, 1},
      // T6 H1: the 16-bit card on a channel of the first controller.
      {"A220 I5 D1 T6 H1", 5, 5, 0x220, 5, 1},
      {"T6 H7 D3 I5 A230", 5, 5, 0x230, 5, 7},
      {"", -1, -1, 0, 0, 0},
  };
  for (const BlasterCase& c : cases) {
    ResetProgram();
    test_support::MachineFixture pc(ConfigWith(c.value));
    int16_t result{};
    pc.Run([&] {
      // DetectSoundCard sets deviceKind to -1 before it asks.
      soundCard.deviceKind = player::DeviceNone;
      result = ParseBlaster();
    });
    EXPECT_EQ(result, c.result) << c.value;
    EXPECT_EQ(soundCard.deviceKind, c.deviceKind) << c.value;
    EXPECT_EQ(soundCard.cardPort, c.port) << c.value;
    EXPECT_EQ(soundCard.cardIrq, c.irq) << c.value;
    EXPECT_EQ(soundCard.cardDma, c.dma) << c.value;
  }
  ResetProgram();
}

TEST(ParseBlaster, OnlyTheFirst255CharactersCount) {
  ResetProgram();
  std::string value = "I5 D1 " + std::string(250, ' ') + "A220";
  test_support::MachineFixture pc(ConfigWith(value));
  int16_t result{};
  pc.Run([&] { result = ParseBlaster(); });
  EXPECT_EQ(result, -1) << "the A lies past character 255";
  ResetProgram();
}

// What SbInit and SbStart choose for the kind found, with the card BLASTER describes.
struct InitCase {
  const char* blaster;
  const char* card;
  int16_t kind;
  uint16_t maxMixRate, sampleFrameBytes;
};

TEST(SbInit, RatesAndFrameSizesByKind) {
  const InitCase cases[] = {
      {"A220 I7 D1 T4", "sb", player::DeviceSb, 22222, 2},
      {"A220 I7 D1 T1", "sb", player::DeviceSb, 22222, 2},
      {"A240 I5 D3 T3", "sbpro", player::DeviceSbHighSpeed, 45454, 2},
      {"A220 I5 D1 H5 T6", "sb16", player::DeviceSb16, 45454, 4},
  };
  for (const InitCase& c : cases) {
    ResetProgram();
    platform::CardConfig card{c.card, {}};
    if (std::string(c.blaster) == "A240 I5 D3 T3") {
      card.settings = {{"port", 0x240}, {"irq", 5}, {"dma", 3}};
    }
    test_support::MachineFixture pc(ConfigWith(c.blaster, {card}));
    int16_t kind{};
    uint16_t family{}, rate{}, frame{}, mixRateAfterStart{}, tickSamples{};
    uint8_t timeConstant{};
    pc.Run([&] {
      InstallSoundBlasterDriver();
      player::PlayerDefaults();
      kind = player::DetectSoundCard(2);
      player::InitSoundCard(kind);
      family = soundCard.driverFamily;
      rate = soundCard.maxMixRate;
      frame = soundCard.sampleFrameBytes;
      player::InitPlayer();
      mixRateAfterStart = player::playbackClock.mixRate;
      tickSamples = player::playbackClock.tickSamples;
      timeConstant = sbState.timeConstant;
      player::ShutdownSoundCard();
    });
    EXPECT_EQ(kind, c.kind) << c.blaster;
    EXPECT_EQ(family, player::FamilyMixer) << c.blaster;
    EXPECT_EQ(rate, c.maxMixRate) << c.blaster;
    EXPECT_EQ(frame, c.sampleFrameBytes) << c.blaster;
    EXPECT_EQ(mixRateAfterStart, 22222) << c.blaster << ": never raised to the card's maximum";
    EXPECT_EQ(tickSamples, 444) << c.blaster;
    EXPECT_EQ(timeConstant, 211) << c.blaster;
  }
  ResetProgram();
}

}  // namespace
}  // namespace zirv::sound::test
