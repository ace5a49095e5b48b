// The live window on a virtual X display, driven as a user would: look at it, press keys,
// close it. The program is the small show of mini_pc.h on a virtual PC in this process.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "front/native/frame_png.h"
#include "front/native/sdl_host.h"
#include "front/native/sdl_layout.h"
#include "mini_pc.h"
#include "png_reader.h"
#include "test_files.h"
#include "x_display.h"

namespace zirv::host {
namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// With ZIRV_TEST_ARTIFACTS=DIR the window grabs are kept there (as PPM) for a person to look at.
void KeepGrab(const test::XClient::Picture& p, const std::string& name) {
  const char* dir = std::getenv("ZIRV_TEST_ARTIFACTS");
  if (!dir || p.rgb.empty()) return;
  std::FILE* f = std::fopen((std::string(dir) + "/" + name + ".ppm").c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
  for (uint32_t c : p.rgb) {
    uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

class LiveWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!client_.loaded()) GTEST_SKIP() << "the X client libraries are not installed";
    if (!server_.running()) GTEST_SKIP() << "Xvfb is not installed or would not start";
    setenv("DISPLAY", server_.display().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(client_.Connect(server_.display()));
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);  // screenshots land here
  }
  void TearDown() override {
    if (!oldCwd_.empty()) (void)!chdir(oldCwd_.c_str());
  }

  test::Xvfb server_;
  test::XClient client_;
  test::TempDir folder_;
  std::string oldCwd_;
};

// What the user sees and does, in order, while the program runs.
struct Observed {
  std::atomic<bool> windowBeforeMode{false};
  std::atomic<bool> windowOpened{false};
  std::atomic<bool> windowClosed{false};
  test::XClient::Picture picture;
};

TEST_F(LiveWindow, OpensWithTheShowTakesKeysAndEscapeEndsIt) {
  HostOptions options;
  options.scale = 2;
  test::MiniPc pc;
  test::ToneCard card(*pc.machine, 22222, 1, 0);
  std::unique_ptr<LiveHost> host = MakeSdlLiveHost(options);
  std::string error;
  ASSERT_TRUE(host->Attach(*pc.machine, error)) << error;

  Observed seen;
  const double textSeconds = 0.8;
  std::thread user([&] {
    test::XClient x;
    if (!x.Connect(server_.display())) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    seen.windowBeforeMode = x.FindWindow("zirv") != 0;  // still text mode
    Window w = x.WaitForWindow("zirv", 10);
    if (!w) return;
    seen.windowOpened = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    seen.picture = x.Grab(w);
    x.PressKey(w, XK_F12);  // a screenshot, not a key for the program
    x.PressKey(w, XK_g);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x.PressKey(w, XK_Escape);
    seen.windowClosed = x.WaitForNoWindow("zirv", 5);
  });
  Clock::time_point start = Clock::now();
  const platform::Ticks virtualStart = pc.machine->now();
  // At most a minute of show; Escape must end it long before.
  test::MiniPc::ShowResult shown = pc.RunShow(textSeconds, 70 * 60, 1.0);
  double wall = Since(start);
  double virtualSeconds = platform::TicksToSeconds(pc.machine->now() - virtualStart);
  user.join();
  host->Detach();

  EXPECT_FALSE(seen.windowBeforeMode) << "the window opened before mode 13h";
  ASSERT_TRUE(seen.windowOpened);
  EXPECT_TRUE(shown.escaped);
  EXPECT_TRUE(seen.windowClosed) << "the window stayed after text mode came back";
  // The window's keys reach the program as set-1 codes; F12 does not.
  EXPECT_EQ(shown.codes, (std::vector<uint8_t>{0x22, 0xA2, 0x01}));
  // Paced to the wall clock: the virtual seconds took as many real ones.
  EXPECT_NEAR(wall, virtualSeconds, 0.35);
  EXPECT_GT(virtualSeconds, textSeconds + 1.5);

  KeepGrab(seen.picture, "live-window-scale2");
  if (const char* dir = std::getenv("ZIRV_TEST_ARTIFACTS")) {
    test::RunCommand("cp '" + (folder_ / "zirv-0001.png") + "' '" + (folder_ / "zirv-0001-4x.png") +
                     "' '" + dir + "/'");
  }
  // The window shows the show: 640x480 at --scale 2, the picture across all of it, in many
  // of the palette's colours and not black.
  ASSERT_EQ(seen.picture.width, 640);
  ASSERT_EQ(seen.picture.height, 480);
  std::set<uint32_t> colours(seen.picture.rgb.begin(), seen.picture.rgb.end());
  EXPECT_GT(colours.size(), 100u);
  std::set<uint32_t> palette;
  for (int i = 0; i < 256; ++i) {
    uint8_t dac[3];
    test::MiniPc::PaletteEntry(i, dac);
    palette.insert(uint32_t(DacTo8Bit(dac[0])) << 16 | uint32_t(DacTo8Bit(dac[1])) << 8 |
                   DacTo8Bit(dac[2]));
  }
  size_t fromPalette = 0, black = 0;
  for (uint32_t c : seen.picture.rgb) {
    fromPalette += palette.count(c);
    black += c == 0;
  }
  EXPECT_GT(fromPalette, seen.picture.rgb.size() * 99 / 100);  // crisp: no blended colours
  EXPECT_LT(black, seen.picture.rgb.size() / 100);

  // F12 left a screenshot pair here.
  test::IndexedPng shot = test::ReadIndexedPng(folder_ / "zirv-0001.png");
  ASSERT_TRUE(shot.ok);
  EXPECT_EQ(shot.width, 320);
  test::IndexedPng big = test::ReadIndexedPng(folder_ / "zirv-0001-4x.png");
  ASSERT_TRUE(big.ok);
  EXPECT_EQ(big.height, 960);
}

TEST_F(LiveWindow, ClosingTheWindowIsEscape) {
  HostOptions options;
  options.scale = 1;
  options.noAspect = true;
  test::MiniPc pc;
  std::unique_ptr<LiveHost> host = MakeSdlLiveHost(options);
  std::string error;
  ASSERT_TRUE(host->Attach(*pc.machine, error)) << error;
  Observed seen;
  std::thread user([&] {
    test::XClient x;
    if (!x.Connect(server_.display())) return;
    Window w = x.WaitForWindow("zirv", 10);
    if (!w) return;
    seen.windowOpened = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    seen.picture = x.Grab(w);
    x.AskToClose(w);
    seen.windowClosed = x.WaitForNoWindow("zirv", 5);
  });
  test::MiniPc::ShowResult shown = pc.RunShow(0, 70 * 60, 0.5);
  user.join();
  host->Detach();
  ASSERT_TRUE(seen.windowOpened);
  EXPECT_TRUE(shown.escaped);
  EXPECT_EQ(shown.codes, (std::vector<uint8_t>{0x01}));
  EXPECT_TRUE(seen.windowClosed);
  KeepGrab(seen.picture, "live-window-square");
  // Square pixels at scale 1: the window is the picture, 320x200.
  EXPECT_EQ(seen.picture.width, 320);
  EXPECT_EQ(seen.picture.height, 200);
}

// A window made larger shows the 4:3 picture as large as fits, with black bars: at 1280x1024
// the picture is 1280x960 with 32 rows above and below. (Full screen needs a window manager to
// carry the request out, which Xvfb lacks.)
TEST_F(LiveWindow, ALargerWindowLetterboxesThePicture) {
  HostOptions options;
  options.scale = 1;
  test::MiniPc pc;
  std::unique_ptr<LiveHost> host = MakeSdlLiveHost(options);
  std::string error;
  ASSERT_TRUE(host->Attach(*pc.machine, error)) << error;
  test::XClient::Picture windowed, large;
  std::thread user([&] {
    test::XClient x;
    if (!x.Connect(server_.display())) return;
    Window w = x.WaitForWindow("zirv", 10);
    if (!w) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    windowed = x.Grab(w);
    x.Resize(w, 1280, 1024);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    large = x.Grab(w);
    x.PressKey(w, XK_Escape);
  });
  test::MiniPc::ShowResult shown = pc.RunShow(0, 70 * 60, 0.2);
  user.join();
  host->Detach();
  KeepGrab(large, "live-window-letterboxed");
  EXPECT_TRUE(shown.escaped);
  EXPECT_EQ(windowed.width, 320);
  EXPECT_EQ(windowed.height, 240);
  ASSERT_EQ(large.width, 1280);
  ASSERT_EQ(large.height, 1024);
  auto rowIsBlack = [&](int y) {
    for (int x = 0; x < large.width; ++x) {
      if (large.rgb[size_t(y) * 1280 + size_t(x)] != 0) return false;
    }
    return true;
  };
  PictureRect place = PlacePicture(1280, 1024, true, false);
  ASSERT_EQ(place.y, 32);
  EXPECT_TRUE(rowIsBlack(0));
  EXPECT_TRUE(rowIsBlack(place.y - 1));
  EXPECT_FALSE(rowIsBlack(place.y));
  EXPECT_FALSE(rowIsBlack(place.y + place.h - 1));
  EXPECT_TRUE(rowIsBlack(place.y + place.h));
  EXPECT_TRUE(rowIsBlack(1023));
}

TEST_F(LiveWindow, NoDisplayIsOneLineForTheFallback) {
  setenv("DISPLAY", ":1999", 1);  // nothing listens there
  HostOptions options;
  test::MiniPc pc;
  std::unique_ptr<LiveHost> host = MakeSdlLiveHost(options);
  std::string error;
  EXPECT_FALSE(host->Attach(*pc.machine, error));
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  host->Detach();
  // The machine runs on headless as if nothing had been attached.
  pc.RunShow(0, 5, 0);
  setenv("DISPLAY", server_.display().c_str(), 1);
}

}  // namespace
}  // namespace zirv::host
