// The whole program run inside a test virtual PC, where the test can watch every picture's
// colours and step in at chosen moments: the palette over the show, the tables the show
// leaves, the "Load error!" abort and a module file that vanishes during the show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "graphics/effect_tables.h"
#include "graphics/glyph_font.h"
#include "graphics/rotation_tables.h"
#include "graphics/screen_buffer.h"
#include "intro/data/module_data.h"
#include "intro/data/picture_data.h"
#include "intro/internal/start_up_steps.h"
#include "intro/program_entry.h"
#include "intro/start_up.h"
#include "intro_machine_test.h"
#include "platform/board/cards.h"
#include "platform/devices/debug_port.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/vga.h"
#include "platform/machine/sinks.h"
#include "player/internal/pattern_store.h"
#include "player/module_model.h"

namespace zirv::intro::test {
namespace {

const char* const kModuleHostName = "$$ZIRV$$.MOD";

platform::MachineConfig SoundBlasterPc() {
  platform::MachineConfig config = test_support::DefaultTestConfig();
  platform::CardConfig card{"sb16", {}};
  config.cards = {card};
  config.environment = {{"BLASTER", platform::CardEnvironment(card, "BLASTER")}};
  config.dosArguments = {"-sb"};
  return config;
}

// Every sampled picture's moment and colours, and a hook that runs at each of them.
class FrameLog : public platform::FrameSink {
 public:
  struct Entry {
    platform::Ticks time;
    std::array<uint8_t, 768> dac;
  };
  void Frame(const platform::Picture& p) override {
    Entry e{p.time, {}};
    std::copy(p.dac, p.dac + 768, e.dac.begin());
    entries.push_back(e);
    if (onFrame) onFrame(entries.size());
  }
  // Pictures sampled up to and including `time`.
  size_t FramesUpTo(platform::Ticks time) const {
    return size_t(std::count_if(entries.begin(), entries.end(),
                                [&](const Entry& e) { return e.time <= time; }));
  }
  std::vector<Entry> entries;
  std::function<void(size_t)> onFrame;
};

class ProgramRunTest : public IntroMachineTest {
 protected:
  ProgramRunTest() : IntroMachineTest(SoundBlasterPc()) { machine().AddFrameSink(&frames_); }

  // The frame count at the start of each scene (index 1..21), from the scene markers.
  std::vector<size_t> SceneFrames() {
    std::vector<size_t> at(22, 0);
    const auto bytes = machine().services().debugPort->bytes();
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
      const uint8_t scene = bytes[i].second;
      if (scene >= 1 && scene <= 21) at[scene] = frames_.FramesUpTo(bytes[i].first);
    }
    return at;
  }

  FrameLog frames_;
};

uint8_t Scaled(uint8_t value, uint8_t multiplier, uint8_t divisor) {
  return uint8_t(uint16_t(value) * multiplier / divisor);
}

// The palette the start-up builds, as the show puts it on the display.
std::array<uint8_t, 768> BasePaletteColours() {
  std::array<uint8_t, 768> p;
  p.fill(63);
  for (int i = 0; i <= 15; ++i) {
    p[size_t(i * 3)] = uint8_t(4 * i);
    p[size_t(i * 3 + 1)] = uint8_t(2 * i);
    p[size_t(i * 3 + 2)] = 0;
  }
  for (int i = 16; i <= 31; ++i) {
    p[size_t(i * 3)] = 63;
    p[size_t(i * 3 + 1)] = uint8_t(2 * i);
    p[size_t(i * 3 + 2)] = uint8_t(4 * (i - 16));
  }
  return p;
}

TEST_F(ProgramRunTest, PaletteRisesToThirtyOneThirtySecondsThenTakesThePictureAndFadesToBlack) {
  ASSERT_EQ(Run(ProgramEntry), 0);
  const std::vector<size_t> scene = SceneFrames();
  ASSERT_EQ(machine().services().debugPort->bytes().size(), 21u * 3u);
  const auto& log = frames_.entries;
  const std::array<uint8_t, 768> base = BasePaletteColours();

  // Entry n of the log is picture n + 1. Scene 1 writes 31/32 after its 32nd picture; that
  // stays until the picture palette is loaded right after the last picture of scene 17.
  std::array<uint8_t, 768> dimmed;
  for (size_t i = 0; i < 768; ++i) dimmed[i] = Scaled(base[i], 31, 32);
  EXPECT_EQ(dimmed[32 * 3], 61);
  for (size_t n = scene[2]; n < scene[18]; ++n) {
    ASSERT_EQ(log[n].dac, dimmed) << "picture " << n + 1;
  }
  // Then the whole palette unscaled, white at 63, until the fade of scene 21 begins.
  std::array<uint8_t, 768> full = base;
  std::copy(std::begin(picturePalette), std::end(picturePalette), full.begin() + 240);
  for (size_t n = scene[18]; n <= scene[21]; ++n) {
    ASSERT_EQ(log[n].dac, full) << "picture " << n + 1;
  }
  // The fade: 15/16 down to 0/16 after each of its 16 pictures.
  for (uint8_t i = 15;; --i) {
    const size_t n = scene[21] + size_t(16 - i);
    ASSERT_LT(n, log.size());
    std::array<uint8_t, 768> step;
    for (size_t c = 0; c < 768; ++c) step[c] = Scaled(full[c], i, 16);
    EXPECT_EQ(log[n].dac, step) << "fade step " << int(i);
    if (i == 0) break;
  }
}

TEST_F(ProgramRunTest, ShowLeavesTheWaveHalvedAwayAndTheRingCurves) {
  using graphics::waveTable;
  ASSERT_EQ(Run(ProgramEntry), 0);
  EXPECT_TRUE(std::all_of(waveTable.begin(), waveTable.end(), [](int16_t v) { return v == 0; }));
  EXPECT_EQ(graphics::curveA[0], 40);
  EXPECT_EQ(graphics::curveB[0], 45);
  EXPECT_EQ(graphics::curveC[0], 80);
  EXPECT_EQ(graphics::curveD[0], 122);
  EXPECT_EQ(graphics::curveC[32], 102);
  EXPECT_EQ(graphics::curveD[64], 78);
}

// A store that runs out of room at the third pattern, as a store that is too small would.
void (*realAllocate)(uint16_t) = nullptr;
void FullAtThirdPattern(uint16_t pattern) {
  if (pattern == 2) {
    player::model.loadError = player::LoadStoreFull;
    return;
  }
  realAllocate(pattern);
}

// Too little extended memory for the pattern store in it, so the conventional store stays.
platform::MachineConfig SmallXmsPc() {
  platform::MachineConfig config = SoundBlasterPc();
  config.xmsKb = 512;
  return config;
}

class LoadErrorTest : public IntroMachineTest {
 protected:
  LoadErrorTest() : IntroMachineTest(SmallXmsPc()) {}
};

TEST_F(LoadErrorTest, LeavesTheWholeModuleFileAndRingsTheBells) {
  const uint16_t code = Run([] {
    // The entry as the program has it, with the pattern store swapped after the defaults.
    InitConsole();
    sound::InstallSoundBlasterDriver();
    graphics::InitRowOffsets();
    graphics::InitRotationTables();
    graphics::InitFontTemplate();
    player::PlayerDefaults();
    realAllocate = player::patternStore.Allocate;
    player::patternStore.Allocate = FullAtThirdPattern;
    StartUp();
    ADD_FAILURE() << "StartUp came back after a load error";
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(pc_.transcript(),
            "Initializing SoundBlaster...\nPort 220 IRQ 5 DMA 5\n"
            "Calculating tables...\nLoad error!\n" +
                std::string(30, '\a'));
  ASSERT_TRUE(pc_.HasFile(kModuleHostName));
  const std::string file = pc_.ReadFile(kModuleHostName);
  ASSERT_EQ(file.size(), 88358u);
  auto sameByte = [](uint8_t a, char b) { return a == uint8_t(b); };
  EXPECT_TRUE(std::equal(std::begin(moduleHead), std::end(moduleHead), file.begin(), sameByte));
  EXPECT_TRUE(
      std::equal(std::begin(moduleTail), std::end(moduleTail), file.begin() + 50000, sameByte));
  EXPECT_EQ(file.substr(1080, 4), "8CHN");
  // The services were never installed.
  EXPECT_EQ(machine().RoutineName(machine().GetVector(8)), "bios");
  EXPECT_EQ(machine().RoutineName(machine().GetVector(9)), "bios");
}

// Removing the file from outside during the show: the delete fails, the program ends with
// that runtime error, still in the graphics mode and without the closing line.
TEST_F(ProgramRunTest, ModuleFileRemovedDuringTheShowEndsWithARuntimeError) {
  const std::string path = pc_.HostPath(kModuleHostName);
  platform::KeyboardController& keyboard = *machine().services().keyboard;
  frames_.onFrame = [&](size_t n) {
    if (n == 60) std::filesystem::remove(path);
    if (n == 70) {
      keyboard.QueueScanCode(0x01);
      keyboard.QueueScanCode(0x81);
    }
  };
  const uint16_t code = Run(ProgramEntry);
  EXPECT_EQ(code, pc::kDosFileNotFound);
  const std::string& console = pc_.transcript();
  EXPECT_EQ(console.find("Insert cool quote here..."), std::string::npos);
  EXPECT_NE(console.find("Runtime error 2"), std::string::npos) << console;
  EXPECT_EQ(machine().services().vga->mode(), 0x13);
  // Everything before the delete was taken down.
  EXPECT_EQ(machine().RoutineName(machine().GetVector(8)), "bios");
  EXPECT_EQ(machine().RoutineName(machine().GetVector(9)), "bios");
}

}  // namespace
}  // namespace zirv::intro::test
