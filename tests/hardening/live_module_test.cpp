// The window and the speakers are a module the programs load only when a run is live: runs
// that show nothing and play nothing start without any window, audio or display library, and
// a program whose module is missing says so in one line and goes on where it can.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "shell_run.h"
#include "support/live_window.h"

namespace zirv::hardening {
namespace {

using LiveModule = ShellFolder;

// Every library the dynamic loader opened for the script's one program (LD_DEBUG's record).
std::string LoadedLibraries(const std::string& folder) {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("ld.", 0) == 0) all += Slurp(entry.path());
  }
  return all;
}

TEST_F(LiveModule, RunsThatShowAndPlayNothingLoadNoWindowOrAudioLibrary) {
  const struct {
    const char* name;
    const char* command;
  } cases[] = {
      {"zirv --help", "$ZIRV --help"},
      {"headless show", "$ZIRV --headless --card sb16 --seconds 1 --wav a.wav"},
      {"zirv-play --info", "$PLAY --info \"$MOD\""},
      {"zirv-play --wav", "$PLAY --seconds 1 --wav b.wav \"$MOD\""},
  };
  const std::regex live("libSDL|libpulse|libX11|libxcb|libasound|libwayland|zirv-live");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string trace = folder_ + "/trace";
    std::filesystem::remove_all(trace);
    std::filesystem::create_directories(trace);
    const ShellResult r =
        Shell("LD_DEBUG=libs LD_DEBUG_OUTPUT='" + trace + "/ld' " + c.command + " >/dev/null");
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string loaded = LoadedLibraries(trace);
    ASSERT_NE(loaded.find("libc.so"), std::string::npos) << "no loader record";
    std::smatch found;
    EXPECT_FALSE(std::regex_search(loaded, found, live)) << found.str();
  }
}

// Playing to the speakers is what brings the module and the audio library in, and the
// module's speakers then pace and play the song to its end.
TEST_F(LiveModule, PlayingToTheSpeakersLoadsTheModule) {
  ZIRV_SKIP_WITHOUT_LIVE_WINDOW();
  const std::string trace = folder_ + "/trace";
  std::filesystem::create_directories(trace);
  const ShellResult r = Shell("SDL_AUDIODRIVER=dummy LD_DEBUG=libs LD_DEBUG_OUTPUT='" + trace +
                              "/ld' $PLAY --seconds 0.5 \"$MOD\" >/dev/null");
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string loaded = LoadedLibraries(trace);
  EXPECT_NE(loaded.find("zirv-live.so"), std::string::npos);
  EXPECT_NE(loaded.find("libSDL2"), std::string::npos);
}

// A copy of the program without its module: the speakers and the window are refused in one
// line that names the missing file; zirv goes on headless, as it does without a display.
TEST_F(LiveModule, AMissingModuleIsOneLineAndTheHeadlessPathsStillWork) {
  ZIRV_SKIP_WITHOUT_LIVE_WINDOW();
  const ShellResult play = Shell("cp \"$PLAY\" ./zirv-play && ./zirv-play --seconds 1 \"$MOD\"");
  EXPECT_EQ(play.code, 1);
  EXPECT_EQ(Lines(play.err), 1u) << play.err;
  EXPECT_NE(play.err.find("zirv-live.so, which is missing"), std::string::npos) << play.err;

  const ShellResult info = Shell("./zirv-play --info \"$MOD\"");
  EXPECT_EQ(info.code, 0) << info.err;

  const ShellResult show =
      Shell("cp \"$ZIRV\" ./zirv && DISPLAY=:0 ./zirv --card sb16 --seconds 1");
  EXPECT_EQ(show.code, 0) << show.err;
  EXPECT_NE(show.err.find("zirv-live.so, which is missing"), std::string::npos) << show.err;
  EXPECT_NE(show.err.find("; rendering headless"), std::string::npos) << show.err;
}

// The installed layout, copied anywhere: the programs in bin/ find the module in lib/zirv/
// beside it, whatever the current folder, so the speakers and the window come up.
TEST_F(LiveModule, AProgramInBinFindsTheModuleInLibZirv) {
  ZIRV_SKIP_WITHOUT_LIVE_WINDOW();
  const ShellResult r = Shell(
      "mkdir -p tree/bin tree/lib/zirv elsewhere && cp \"$PLAY\" \"$ZIRV\" tree/bin/ &&"
      " cp \"$(dirname \"$ZIRV\")/zirv-live.so\" tree/lib/zirv/ && cd elsewhere &&"
      " SDL_AUDIODRIVER=dummy ../tree/bin/zirv-play --seconds 0.5 \"$MOD\"");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("zirv-live.so"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zirv::hardening
