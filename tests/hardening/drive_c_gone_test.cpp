// Drive C that goes away after the PC has started, as a drive that is missing looks to DOS:
// the whole program, run inside a test PC, cannot create its module file, and the runtime's
// fatal-error path ends it with "path not found", before any service or card hook is in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "intro/intro_machine_test.h"
#include "intro/program_entry.h"
#include "platform/board/cards.h"
#include "platform/devices/vga.h"

namespace zirv::intro::test {
namespace {

platform::MachineConfig SoundBlasterPc() {
  platform::MachineConfig config = test_support::DefaultTestConfig();
  platform::CardConfig card{"sb16", {}};
  config.cards = {card};
  config.environment = {{"BLASTER", platform::CardEnvironment(card, "BLASTER")}};
  config.dosArguments = {"-sb"};
  return config;
}

class DriveCGone : public IntroMachineTest {
 protected:
  DriveCGone() : IntroMachineTest(SoundBlasterPc()) {}
};

TEST_F(DriveCGone, ModuleFileCannotBeCreatedRuntimeError3) {
  const auto vector8 = machine().GetVector(8);
  const auto vector9 = machine().GetVector(9);
  const auto vector13 = machine().GetVector(13);  // the card's IRQ 5
  std::filesystem::remove_all(pc_.driveC);
  const uint16_t code = Run(ProgramEntry);
  EXPECT_EQ(code, pc::kDosPathNotFound);
  const std::string& console = pc_.transcript();
  const std::string line = "Runtime error " + std::to_string(pc::kDosPathNotFound) + "\n";
  ASSERT_GE(console.size(), line.size());
  EXPECT_EQ(console.substr(console.size() - line.size()), line) << console;
  EXPECT_EQ(console.find("Insert cool quote here..."), std::string::npos);
  EXPECT_EQ(console.find('\a'), std::string::npos) << "the player's exit hook rang";
  EXPECT_EQ(machine().GetVector(8), vector8);
  EXPECT_EQ(machine().GetVector(9), vector9);
  EXPECT_EQ(machine().GetVector(13), vector13);
  // Still the text mode: the show never began.
  EXPECT_NE(machine().services().vga->mode(), 0x13);
}

}  // namespace
}  // namespace zirv::intro::test
