// The keyboard controller through its ports: codes arrive one at a time through IRQ 1, the
// next one a moment after the current one was taken.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/devices/keyboard_controller.h"
#include "platform/face.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace zirv::platform {
namespace {

// Checks how the keyboard controller hands scan codes to a program: in order, one interrupt each,
// with a fixed gap after a code is taken. The fixture builds a machine with a controller, makes it
// the active one and installs KeyboardHandler on IRQ 1. The handler logs into the global keyLog,
// whose take value selects which steps of a keyboard service it performs. Tests queue codes
// directly or through SendKey, advance the clock with RunUntil and then compare the log. The last
// test checks only the key tables and needs no machine.
enum class Take { ReadAndAcknowledge, ReadOnly, AcknowledgeOnly, Nothing };

// The handler is a plain function without arguments, so it shares its settings and results with
// the tests through one global of this type. The fixture's constructor resets it, so a test sets
// take in its own body.
struct KeyLog {
  Take take = Take::ReadAndAcknowledge;
  std::vector<std::pair<Ticks, uint8_t>> codes;
  int interrupts = 0;
};
KeyLog keyLog;

// Written as a keyboard service is: read the code, acknowledge the controller through 61h,
// end the interrupt.
void KeyboardHandler() {
  ++keyLog.interrupts;
  if (keyLog.take == Take::ReadAndAcknowledge || keyLog.take == Take::ReadOnly) {
    keyLog.codes.emplace_back(ActiveMachine().now(), pc::In8(0x60));
  }
  if (keyLog.take == Take::ReadAndAcknowledge || keyLog.take == Take::AcknowledgeOnly) {
    // Bit 7 of port 61h is pulsed high and then put back as it was read, which leaves the other
    // bits of the port unchanged.
    uint8_t b = pc::In8(0x61);
    pc::Out8(0x61, uint8_t(b | 0x80));
    pc::Out8(0x61, b);
  }
  // The interrupt is ended in every mode, Nothing included, so a code that fails to follow is held
  // back by the keyboard controller and not by an unfinished interrupt.
  pc::Out8(0x20, 0x20);
}

class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() : machine(MachineConfig{}), keyboard(machine) {
    // The pc:: calls work on the active machine, so this has to come before the port write below.
    SetActiveMachine(&machine);
    keyLog = KeyLog{};
    machine.SetVector(0x09, machine.RegisterRoutine("keyboard", &KeyboardHandler));
    pc::Out8(0x21, 0xFD);  // only the keyboard, so nothing else runs
  }
  ~KeyboardTest() override { SetActiveMachine(nullptr); }

  // Declared before the controller, which is built from it and therefore destroyed first.
  Machine machine;
  KeyboardController keyboard;
};

TEST_F(KeyboardTest, CodesArriveInOrderOneAtATime) {
  const std::vector<uint8_t> script = {0x22, 0xA2, 0x1F, 0x9F, 0x01, 0x81, 0xE0, 0x48};
  // Moves the clock off zero, so the arrival time checked below is the moment of queueing and not
  // the start of the machine.
  machine.RunUntil(5000);
  for (uint8_t code : script) keyboard.QueueScanCode(code);
  EXPECT_FALSE(keyboard.idle());
  pc::EnableInterrupts();  // the next platform call takes the first code's interrupt
  machine.RunUntil(5000 + 100 * KeyboardController::kCodeGap);
  ASSERT_EQ(keyLog.codes.size(), script.size());
  EXPECT_EQ(keyLog.interrupts, int(script.size()));
  EXPECT_EQ(keyLog.codes[0].first, 5000u);  // an idle controller takes the first at once
  for (size_t i = 0; i < script.size(); ++i) {
    EXPECT_EQ(keyLog.codes[i].second, script[i]) << i;
    if (i > 0) {
      EXPECT_EQ(keyLog.codes[i].first - keyLog.codes[i - 1].first, KeyboardController::kCodeGap);
    }
  }
  EXPECT_TRUE(keyboard.idle());
}

struct TakeCase {
  const char* name;
  Take take;
  int delivered;  // of three queued codes
};

class KeyboardTakeTest : public KeyboardTest, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(KeyboardTakeTest, NextCodeWaitsUntilTheCurrentOneIsTaken) {
  keyLog.take = GetParam().take;
  for (const uint8_t code : {uint8_t(0x10), uint8_t(0x11), uint8_t(0x12)})
    keyboard.QueueScanCode(code);
  machine.RunUntil(100 * KeyboardController::kCodeGap);
  // Interrupts are counted instead of logged codes, because the modes that skip port 60h log none.
  // With Nothing the first code stays untaken, so the other two wait and the controller is not
  // idle.
  EXPECT_EQ(keyLog.interrupts, GetParam().delivered);
  EXPECT_EQ(keyboard.idle(), GetParam().delivered == 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyboardTakeTest,
                         ::testing::Values(TakeCase{"readAndAcknowledge", Take::ReadAndAcknowledge,
                                                    3},
                                           TakeCase{"readOnly", Take::ReadOnly, 3},
                                           TakeCase{"acknowledgeOnly", Take::AcknowledgeOnly, 3},
                                           TakeCase{"nothing", Take::Nothing, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(KeyboardTest, StatusShowsALatchedCodeAndTheLatchStaysReadable) {
  // Keeps the handler from reading port 60h first, which would clear the status bit examined here.
  pc::DisableInterrupts();
  EXPECT_EQ(pc::In8(0x64) & 0x01, 0);
  keyboard.QueueScanCode(0x39);
  machine.RunUntil(10);
  EXPECT_EQ(pc::In8(0x64) & 0x01, 1);
  EXPECT_EQ(pc::In8(0x60), 0x39);
  // Reading the code clears bit 0 of the status but not the latch, so the next read returns 0x39
  // again.
  EXPECT_EQ(pc::In8(0x64) & 0x01, 0);
  EXPECT_EQ(pc::In8(0x60), 0x39);
  EXPECT_TRUE(keyboard.idle());
}

TEST_F(KeyboardTest, CodeQueuedSoonAfterTheLastWaitsForTheGap) {
  keyboard.QueueScanCode(0x1E);
  machine.RunUntil(100);
  // The gap runs from the taking of the first code, not from this call, so the second code is
  // expected at the first one's time plus kCodeGap.
  keyboard.QueueScanCode(0x9E);
  machine.RunUntil(10000);
  ASSERT_EQ(keyLog.codes.size(), 2u);
  EXPECT_EQ(keyLog.codes[1].first, keyLog.codes[0].first + KeyboardController::kCodeGap);
}

TEST_F(KeyboardTest, MaskedLineHoldsTheCodeUntilUnmasked) {
  pc::Out8(0x21, 0xFF);
  keyboard.QueueScanCode(0x01);
  keyboard.QueueScanCode(0x81);
  machine.RunUntil(10000);
  EXPECT_TRUE(keyLog.codes.empty());
  pc::Out8(0x21, 0xFD);
  machine.RunUntil(20000);
  ASSERT_EQ(keyLog.codes.size(), 2u);
  EXPECT_EQ(keyLog.codes[0].second, 0x01);
  EXPECT_EQ(keyLog.codes[1].second, 0x81);
}

// What a front end hands in through the face: each move of a key as the codes a keyboard sends.
struct KeyMoveCase {
  const char* name;
  Key key;
  KeyMove move;
  // A press is the down code followed by the up code, which is the same value with bit 7 set: 0x4D
  // gives 0xCD. Arrow keys send 0xE0 before each of the two, and an unknown key sends nothing.
  std::vector<uint8_t> codes;
};

class FaceKeyTest : public KeyboardTest, public ::testing::WithParamInterface<KeyMoveCase> {};

TEST_P(FaceKeyTest, SendsTheCodesOfTheMove) {
  SendKey(machine, GetParam().key, GetParam().move);
  machine.RunUntil(100 * KeyboardController::kCodeGap);
  std::vector<uint8_t> got;
  for (const auto& [at, code] : keyLog.codes) got.push_back(code);
  EXPECT_EQ(got, GetParam().codes);
  EXPECT_TRUE(KeyboardIdle(machine));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaceKeyTest,
    ::testing::Values(KeyMoveCase{"escPress", KeyNamed("esc"), KeyMove::Press, {0x01, 0x81}},
                      KeyMoveCase{"gDown", LetterKey('G'), KeyMove::Down, {0x22}},
                      KeyMoveCase{"sUp", KeyNamed("s"), KeyMove::Up, {0x9F}},
                      KeyMoveCase{
                          "rightPress", kRightKey, KeyMove::Press, {0xE0, 0x4D, 0xE0, 0xCD}},
                      KeyMoveCase{"upDown", kUpKey, KeyMove::Down, {0xE0, 0x48}},
                      KeyMoveCase{"unknown", KeyNamed("f1"), KeyMove::Press, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FaceKeys, NamesAndLettersComeFromOneTable) {
  for (char c = 'a'; c <= 'z'; ++c) {
    const Key key = LetterKey(c);
    ASSERT_TRUE(key.known()) << c;
    EXPECT_EQ(KeyNamed(std::string(1, c)), key);
    EXPECT_EQ(KeyName(key), std::string(1, c));
  }
  EXPECT_EQ(KeyNamed("enter").code, 0x1C);
  EXPECT_EQ(KeyName(KeyNamed("space")), "space");
  // Lookups that miss give a key whose known() is false: digits are not letters, and names are
  // matched with their case.
  EXPECT_FALSE(LetterKey('1').known());
  EXPECT_FALSE(KeyNamed("Esc").known());
  EXPECT_EQ(KeyName(kLeftKey), "");
}

}  // namespace
}  // namespace zirv::platform
