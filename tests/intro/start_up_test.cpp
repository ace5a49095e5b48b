// Pieces of the start-up on a virtual PC: the base palette, the point object's random points,
// the text mode kept for the end, and the card choice for the cases the command line and the
// environment leave to the program.
#include "intro/start_up.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "graphics/internal/point_steps.h"
#include "graphics/point_object.h"
#include "graphics/random.h"
#include "intro/internal/console_mode.h"
#include "intro/show_state.h"
#include "intro_machine_test.h"
#include "platform/devices/vga.h"
#include "platform/firmware/bios.h"

namespace zirv::intro::test {
namespace {

using StartUpTest = IntroMachineTest;

bool IsGraphics(uint8_t mode) { return mode > 3 && mode != 7; }

TEST_F(StartUpTest, BasePaletteRampsFromBlackThroughRedToWhite) {
  graphics::Palette palette{};
  Run([&] {
    BuildBasePalette();
    palette = BasePalette();
  });
  auto colour = [&](int i) {
    return std::array<int, 3>{palette[size_t(i * 3)], palette[size_t(i * 3 + 1)],
                              palette[size_t(i * 3 + 2)]};
  };
  EXPECT_EQ(colour(0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(colour(15), (std::array<int, 3>{60, 30, 0}));
  EXPECT_EQ(colour(16), (std::array<int, 3>{63, 32, 0}));
  EXPECT_EQ(colour(31), (std::array<int, 3>{63, 62, 60}));
  for (int i = 32; i < 256; ++i) EXPECT_EQ(colour(i), (std::array<int, 3>{63, 63, 63})) << i;
}

// The random source is first used here, so every run has the same 30 points.
TEST_F(StartUpTest, PointObjectTakesItsThirtyPointsFromTheFirstRandomNumbers) {
  std::vector<graphics::Point3> points;
  graphics::PointObject object;
  Run([&] {
    BuildPointObject();
    object = showState.pointObject;
    // The list grows at its head: the first point added is the last node.
    for (pc::FarPtr at = object.sourceList; at != pc::FarPtr{};) {
      const auto& node = *reinterpret_cast<const graphics::PointNode*>(pc::Memory(at));
      points.insert(points.begin(), graphics::Point3{node.x, node.y, node.z});
      at = node.next;
    }
  });
  EXPECT_EQ(object.count, 30);
  EXPECT_EQ(object.distance, 27136);
  EXPECT_EQ(object.glowLimit, 31);
  ASSERT_EQ(points.size(), 30u);
  const int16_t expected[3][3] = {
      {-3840, -3840, 2560}, {-2304, -1792, 1280}, {-1536, -2816, -1024}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(points[size_t(i)].x, expected[i][0]) << i;
    EXPECT_EQ(points[size_t(i)].y, expected[i][1]) << i;
    EXPECT_EQ(points[size_t(i)].z, expected[i][2]) << i;
  }
  for (const auto& p : points) {
    for (int16_t v : {p.x, p.y, p.z}) {
      EXPECT_EQ(v % 256, 0);
      EXPECT_GE(v, -3840);
      EXPECT_LE(v, 3584);
    }
  }
}

// Started in a graphics mode, the program switches to the colour text mode first and keeps
// that one for the end; a text mode it finds is kept as it is.
TEST_F(StartUpTest, ConsoleKeepsTheTextModeFoundAtStart) {
  const struct { uint8_t found, kept; } cases[] = {{0x03, 0x03}, {0x13, 0x03}, {0x01, 0x01}};
  platform::Vga& vga = *machine().services().vga;
  for (const auto& c : cases) {
    ResetProgramState();
    uint8_t modeAfterInit = 0xFF;
    Run([&] {
      pc::Registers regs;
      regs.setAx(c.found);
      pc::Interrupt(0x10, regs);
      InitConsole();
      modeAfterInit = vga.mode();
      regs.setAx(0x13);
      pc::Interrupt(0x10, regs);
      RestoreTextMode();
    });
    EXPECT_EQ(consoleMode.startMode, c.kept) << int(c.found);
    EXPECT_EQ(modeAfterInit, IsGraphics(c.found) ? 0x03 : c.found) << int(c.found);
    EXPECT_EQ(vga.mode(), c.kept) << int(c.found);
  }
}

}  // namespace
}  // namespace zirv::intro::test
