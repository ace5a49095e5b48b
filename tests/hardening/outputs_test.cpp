// The programs where they meet the user's files, other runs and the command line, through the
// real zirv and zirv-play: no link planted at a temporary name is written through, special
// destinations are streamed in place or refused, every destination is checked before the
// virtual PC starts, bad values are one line, a capture cut short by a signal says so, the
// no-display fallback and --frames replace nothing, and runs at the same time each have a
// drive C of their own.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <future>

#include "player/module_builder.h"
#include "player/module_loader.h"
#include "shell_run.h"
#include "support/live_window.h"
#include "support/wav_file.h"

namespace zirv::hardening {
namespace {

using player::test::ModuleBuilder;

// A short headless run on the Sound Blaster with its own drive C.
const std::string kRun = "$ZIRV --headless --drive-c c --seconds 2 ";
const std::string kSb = " -sb";
const std::string kPrecious = "the user's own file\n";

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsRegular(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsCharDevice(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// A stream's WAV: the conventional unknown sizes; a file's: its exact sizes.
void ExpectStreamingWav(const std::string& path) {
  test_support::WavFile w = test_support::ReadWavFile(path);
  ASSERT_GT(w.bytes.size(), 44u) << path;
  EXPECT_EQ(std::string(w.bytes.begin(), w.bytes.begin() + 4), "RIFF");
  EXPECT_EQ(w.riffSize, 0xFFFFFFFFu);
  EXPECT_EQ(w.dataSize, 0xFFFFFFFFu);
  EXPECT_EQ(w.rate, 22222u);
}

void ExpectExactWav(const std::string& path) {
  test_support::WavFile w = test_support::ReadWavFile(path);
  ASSERT_GT(w.bytes.size(), 44u) << path;
  EXPECT_EQ(w.riffSize, w.bytes.size() - 8);
  EXPECT_EQ(w.dataSize, w.bytes.size() - 44);
}

using Outputs = ShellFolder;

// ---- Planted links --------------------------------------------------------------------------

// Links at the names a run could be expected to use for its pieces (its own process number
// is $$, which exec keeps) lead to a file of the user's; none is written through, whatever
// the run then does.
TEST_F(Outputs, NoOutputWritesThroughALinkPlantedAtItsNames) {
  struct Case {
    const char* name;
    std::string plant;  // shell lines; $V is the user's file
    std::string options;
    bool video = false;
  };
  const Case cases[] = {
      {"report", "ln -s \"$V\" r.json.part", "--report r.json", false},
      {"frames",
       "mkdir fr && ln -s \"$V\" fr/frame-000000.png.partial && ln -s \"$V\" fr/.zirv-probe-$$",
       "--frames fr", false},
      {"video", "for p in -video.mp4 -audio.raw .mp4; do ln -s \"$V\" .v.mp4.partial-$$$p; done",
       "--video v.mp4", true},
      {"trace at its own name", "ln -s \"$V\" t.txt", "--trace t.txt", false},
      {"wav at its own name", "ln -s \"$V\" w.wav", "--wav w.wav", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.video && !HaveFfmpeg()) continue;
    std::filesystem::remove_all(Work());
    std::filesystem::create_directories(Work());
    const std::string victim = folder_ + "/victim.txt";
    std::ofstream(victim) << kPrecious;
    const ShellResult r =
        Shell("V='" + victim + "'\n" + c.plant + "\nexec " + kRun + c.options + kSb);
    EXPECT_EQ(Slurp(victim), kPrecious) << r.err;
    // The links are still links: nothing replaced them with a file either.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Work())) {
      const std::string name = entry.path().filename().string();
      if (name.find("partial") != std::string::npos || name.find("probe") != std::string::npos ||
          name == "t.txt" || name == "w.wav" || name == "r.json.part") {
        EXPECT_TRUE(IsLink(entry.path().string())) << name;
      }
    }
  }
}

// ---- Special destinations -------------------------------------------------------------------

int MakeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

// Pipes, terminals and devices are written in place (a WAV of unknown length says so); a
// device that fails the write ends the run with the reason; folders and sockets are refused
// before the virtual PC starts; nothing of them is replaced. The devices are reached through
// links of the test's own ("full" to /dev/full, "out" to /dev/stdout), so that a build that
// replaced its destination would replace only those, never the system's nodes.
TEST_F(Outputs, SpecialDestinationsAreStreamedOrRefusedAndNeverReplaced) {
  const int socketFd = MakeSocket(Path("sock"));
  ASSERT_GE(socketFd, 0);
  std::filesystem::create_symlink("/dev/full", Path("full"));
  std::filesystem::create_symlink("/dev/stdout", Path("out"));
  std::filesystem::create_directories(Work() + "/d");
  struct Case {
    const char* name;
    std::string script;
    int code;
    std::string said;      // in the last line of stderr
    std::string streamed;  // a WAV file the stream was caught in
    bool consoleOnStderr = false;
  };
  const Case cases[] = {
      {"a full device (wav)", kRun + "--wav full" + kSb, 1,
       "cannot write full: No space left on device", ""},
      {"a full device (report)", kRun + "--report full" + kSb, 1,
       "cannot write full: No space left on device", ""},
      {"/dev/stdout into a pipe",
       "{ " + kRun + "--wav out" + kSb + "; echo $? >rc; } | cat >got.wav; exit $(cat rc)", 0, "",
       "got.wav", true},
      {"- into a pipe",
       "{ " + kRun + "--wav -" + kSb + "; echo $? >rc; } | cat >pipe.wav; exit $(cat rc)", 0, "",
       "pipe.wav", true},
      {"a FIFO",
       "mkfifo f && { timeout 60 cat f >fifo.wav & } && " + kRun + "--wav f" + kSb +
           "; c=$?; wait; exit $c",
       0, "", "fifo.wav", false},
      {"a folder", kRun + "--wav d" + kSb, 1, "zirv: --wav d: it is a folder", ""},
      {"a socket", kRun + "--report sock" + kSb, 1, "zirv: --report sock: it is a socket", ""},
      {"a video into a pipe",
       "{ " + kRun + "--video out" + kSb + "; echo $? >rc; } | cat >/dev/null; exit $(cat rc)", 1,
       "zirv: --video out: it is a pipe or device, and this output needs a regular file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShellResult r = Shell(c.script);
    EXPECT_EQ(r.code, c.code) << r.err;
    if (!c.said.empty()) {
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    if (c.code != 0 && c.said.rfind("zirv: --", 0) == 0) {
      // Refused before power-on: the program never ran.
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(Lines(r.err), 1u) << r.err;
    }
    if (!c.streamed.empty()) ExpectStreamingWav(Path(c.streamed));
    if (c.consoleOnStderr) {
      EXPECT_NE(r.err.find("Initializing SoundBlaster..."), std::string::npos) << r.err;
      EXPECT_EQ(Slurp(Path(c.streamed)).find("Initializing"), std::string::npos);
    }
  }
  EXPECT_TRUE(IsLink(Path("full")));
  EXPECT_TRUE(IsLink(Path("out")));
  EXPECT_TRUE(IsCharDevice("/dev/full"));
  EXPECT_TRUE(std::filesystem::is_fifo(Path("f")));
  EXPECT_TRUE(std::filesystem::is_socket(Path("sock")));
  EXPECT_TRUE(std::filesystem::is_empty(Path("d")));
  close(socketFd);

  // Standard output into a file is written in place, with the file's exact sizes; the
  // report goes the same way.
  ShellResult r = Shell(kRun + "--wav -" + kSb + " >inplace.wav");
  EXPECT_EQ(r.code, 0) << r.err;
  ExpectExactWav(Path("inplace.wav"));
  r = Shell(kRun + "--report -" + kSb);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\n  \"exitCode\": 0,", 0), 0u) << r.out;
  EXPECT_NE(r.err.find("Calculating tables..."), std::string::npos);
}

// ---- Bad values ---------------------------------------------------------------------------

// Each is one line that names the option and says why, with a usage error's code 2 or a
// failure's 1, before anything runs; a huge value is not echoed whole.
TEST_F(Outputs, BadValuesAreOneLineWithTheReasonBeforeAnythingRuns) {
  std::filesystem::create_directories(Work() + "/full");
  std::ofstream(Path("full/frame-000000.png")) << "an old picture";
  std::ofstream(Path("m.mod"), std::ios::binary) << Slurp(module_);
  std::string big(size_t(player::kLargestModuleBytes) + 1, '\0');
  std::ofstream(Path("big.mod"), std::ios::binary) << big;
  const std::string huge(100000, 'x');
  struct Case {
    std::string command;
    int code;
    std::string said;
  };
  const Case cases[] = {
      {kRun + "--card sb:port=221" + kSb, 2, "port must be"},
      {kRun + "--card sb:irq=99" + kSb, 2, "irq must be"},
      {kRun + "--card sb:dma=9" + kSb, 2, "dma must be"},
      {kRun + "--card sb16:hdma=99" + kSb, 2, "hdma must be"},
      {kRun + "--card sb:port=FFFFFFFF" + kSb, 2, "port must be"},
      {kRun + "--wav ''" + kSb, 2, "--wav needs a file name"},
      {kRun + "--video ''" + kSb, 2, "--video needs a file name"},
      {kRun + "--video v.mp4 --video-scale 0" + kSb, 2, "--video-scale 0: expected 1..8"},
      {kRun + "--video v.mp4 --video-scale 9" + kSb, 2, "--video-scale 9: expected 1..8"},
      {kRun + "--video-exact" + kSb, 2, "--video-exact shapes the --video file"},
      {kRun + "--video-scale 2" + kSb, 2, "--video-scale shapes the --video file"},
      {kRun + "--frames ''" + kSb, 2, "--frames needs a folder"},
      {kRun + "--report ''" + kSb, 2, "--report needs a file name"},
      {kRun + "--trace ''" + kSb, 2, "--trace needs a file name"},
      {kRun + "--drive-c ''" + kSb, 2, "--drive-c needs a folder"},
      {kRun + "--card ''" + kSb, 2, "--card needs a card kind"},
      {kRun + "--seconds " + huge + kSb, 2, "--seconds xxxx"},
      {kRun + "--wav " + huge + kSb, 1, "File name too long"},
      {kRun + "--report missing/r.json" + kSb, 1,
       "zirv: --report missing/r.json: cannot write into missing: No such file or directory"},
      {kRun + "--report a.json --wav a.json" + kSb, 1,
       "--report a.json: another output already goes there"},
      {kRun + "--frames full" + kSb, 1, "zirv: --frames full: the folder is not empty"},
      {"$PLAY --seconds 1e300 --wav o.wav m.mod", 2, "a WAV file holds at most 24347 seconds"},
      {"$PLAY --card sb16 --seconds 1e300 --wav o.wav m.mod", 2,
       "a WAV file holds at most 96637 seconds"},
      {"$PLAY --card gus --seconds 30000 --wav o.wav m.mod", 2, "at most 24347 seconds"},
      {"$PLAY --wav m.mod m.mod", 1, "zirv-play: --wav m.mod: it is the input module"},
      {"$PLAY --wav ./m.mod m.mod", 1, "it is the input module"},
      {"$PLAY --card sb:port=221 m.mod", 2, "port must be"},
      {"$PLAY --info /dev/zero", 1, "/dev/zero: is not a regular file"},
      {"$PLAY --wav o.wav /dev/urandom", 1, "/dev/urandom: is not a regular file"},
      {"mkfifo p; timeout 20 $PLAY --info p", 1, "p: is not a regular file"},
      {"$PLAY --info big.mod", 1,
       "is " + std::to_string(big.size()) + " bytes, more than the largest"},
      {"$PLAY --wav '' m.mod", 2, "--wav needs a file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.substr(0, 100));
    const ShellResult r = Shell(c.command);
    EXPECT_EQ(r.code, c.code) << r.err.substr(0, 300);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Lines(r.err), 1u) << r.err.substr(0, 300);
    EXPECT_LT(r.err.size(), 400u);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err.substr(0, 300);
  }
  EXPECT_EQ(Slurp(Path("full/frame-000000.png")), "an old picture");
  EXPECT_FALSE(std::filesystem::exists(Path("o.wav")));
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

// The largest module the loader reads is read (what the player then makes of 128 patterns of
// 32 channels is its own affair); one byte more is refused before a byte is read.
TEST_F(Outputs, ZirvPlayReadsAModuleExactlyAsLargeAsTheLoaderReads) {
  ModuleBuilder b("32CH", 32);
  for (uint16_t n = 1; n <= 31; ++n) b.Sample(n, {"long", 65535, 0, 64, 0, 1});
  std::vector<uint8_t> orders(128);
  for (size_t i = 0; i < orders.size(); ++i) orders[i] = uint8_t(i);
  b.Orders(orders);
  std::vector<uint8_t> bytes = b.Build();
  bytes.resize(player::kLargestModuleBytes, 0);  // the samples' data
  ASSERT_EQ(bytes.size(), 5112830u);
  std::ofstream(Path("largest.mod"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ShellResult r = Shell("$PLAY --info largest.mod");
  EXPECT_EQ(r.err.find("bytes, more than the largest"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("pattern store"), std::string::npos) << r.err;  // the loader's verdict
  r = Shell("printf x >>largest.mod; $PLAY --info largest.mod");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("more than the largest module the player reads (5112830 bytes)"),
            std::string::npos)
      << r.err;
}

// The fuzz runner's inputs may be as large as that, and its seeds include large modules
// that the player loads.
TEST_F(Outputs, TheFuzzSeedsIncludeLargeModulesAndTheInputBoundIsTheLoaders) {
  const std::string seeds = std::string(ZIRV_BINARY_DIR) + "/tests/make_seeds_for_tests";
  ShellResult r = Shell("'" + seeds + "' --max-len");
  EXPECT_EQ(r.out, std::to_string(player::kLargestModuleBytes) + "\n");
  r = Shell("'" + seeds +
            "' seeds && for f in seeds/*; do $PLAY --info $f >/dev/null || exit 1; done");
  EXPECT_EQ(r.code, 0) << r.err;
  size_t large = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Path("seeds"))) {
    if (entry.file_size() > 100000) ++large;
  }
  EXPECT_GE(large, 2u);
  EXPECT_EQ(Slurp(std::string(ZIRV_SOURCE_DIR) + "/fuzz/run.sh").find("100000"), std::string::npos);
}

// ---- Signals ------------------------------------------------------------------------------

// A capture stopped by a signal is kept, complete and valid but short: the run says how much
// it holds and ends with 128 + the signal's number.
TEST_F(Outputs, ACaptureStoppedByASignalSaysSoAndEndsWithTheSignalsCode) {
  struct Case {
    const char* name;
    std::string command;  // runs long enough for the signal to come first
    int signal;
    std::string line;
  };
  const Case cases[] = {
      {"zirv", "$ZIRV --headless --drive-c c --wav show.wav -sb", SIGINT,
       "; show.wav holds the first "},
      {"zirv-play", "$PLAY --seconds 20000 --wav show.wav \"$MOD\"", SIGTERM,
       "; show.wav holds the first "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("show.wav"));
    // The signal comes once the WAV has begun to grow.
    const ShellResult r = Shell(c.command +
                                " & p=$!\n"
                                "while kill -0 $p 2>/dev/null && [ -z \"$(find . -maxdepth 1 -name "
                                "'.show.wav.*' -size +100k)\" ]; do\n"
                                "  sleep 0.05\n"
                                "done\n"
                                "kill -" +
                                std::to_string(c.signal) + " $p; wait $p");
    EXPECT_EQ(r.code, 128 + c.signal) << r.err;
    const std::string name = std::string(c.name);
    EXPECT_NE(r.err.find(name + ": stopped by a signal at "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    ExpectExactWav(Path("show.wav"));
  }
}

// ---- Nothing of the user's is replaced ---------------------------------------------------

// Without a display (nor ffmpeg) zirv renders into the current folder under the first free
// names and says which; a run that fails takes away the folders it made.
TEST_F(Outputs, TheFallbackTakesTheNextFreeNamesAndAFailedRunLeavesNoFolders) {
  std::ofstream(Path("zirv.wav")) << kPrecious;
  ShellResult r = Shell("DISPLAY=:1999 PATH=/nonexistent $ZIRV --drive-c c --seconds 1 -sb");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("./zirv-2-frames/ and ./zirv-2.wav (./zirv.wav is taken)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Slurp(Path("zirv.wav")), kPrecious);
  EXPECT_TRUE(IsRegular(Path("zirv-2.wav")));
  EXPECT_TRUE(std::filesystem::exists(Path("zirv-2-frames/frame-000000.png")));
  EXPECT_FALSE(std::filesystem::exists(Path("zirv-frames")));

  // The WAV's first write fails well into the run, after the frames began.
  r = Shell(
      "$ZIRV --headless --drive-c c --seconds 10 --frames new/sub/frames --wav /dev/full -sb");
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(std::filesystem::exists(Path("new"))) << "a folder made for the run is left";
}

// A run that fails (here its console input ends at the card prompt) keeps the sound it made
// up to then (none yet) and the report that tells how it ended; its frames go with the
// folders made for them, and an earlier trace of the same name stays as it was.
TEST_F(Outputs, AFailedRunKeepsItsSoundAndReportAndNothingElse) {
  std::ofstream(Path("t.txt")) << kPrecious;
  ShellResult r = Shell(kRun + "--wav w.wav --frames made/frames --trace t.txt --report r.json");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "zirv: console input ended while the program was waiting for a key\n");
  test_support::WavFile w = test_support::ReadWavFile(Path("w.wav"));
  ASSERT_GE(w.bytes.size(), 44u);
  EXPECT_EQ(w.dataSize, w.bytes.size() - 44) << "a complete WAV of the sound up to the prompt";
  EXPECT_NE(Slurp(Path("r.json")).find("\"exitCode\": 2,"), std::string::npos)
      << Slurp(Path("r.json"));
  EXPECT_EQ(Slurp(Path("t.txt")), kPrecious);
  EXPECT_FALSE(std::filesystem::exists(Path("made")));
}

// ---- Runs at the same time ------------------------------------------------------------

// Eight shows on the default drive C at once: each has its own, so all end well and alike,
// and none is left behind.
TEST_F(Outputs, EightShowsAtOnceEachHaveTheirOwnDriveC) {
  std::filesystem::create_directories(folder_ + "/runtime");
  std::filesystem::permissions(folder_ + "/runtime", std::filesystem::perms::owner_all);
  std::string script = "export XDG_RUNTIME_DIR='" + folder_ + "/runtime'\n";
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    script += "( $ZIRV --headless --seconds 6 --report r" + n + ".json -sb >o" + n +
              ".txt 2>&1; echo $? >rc" + n + " ) &\n";
  }
  script += "wait";
  const ShellResult r = Shell(script);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string first = Slurp(Path("r0.json"));
  // Stopped by the time limit before its shutdown, the program's module file goes all the same.
  ASSERT_NE(first.find("\"driveC\": []"), std::string::npos) << first;
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    SCOPED_TRACE("run " + n);
    EXPECT_EQ(Slurp(Path("rc" + n)), "0\n") << Slurp(Path("o" + n + ".txt"));
    EXPECT_EQ(Slurp(Path("r" + n + ".json")), first);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder_ + "/runtime/zirv"));
}

// A drive C the user names is one run's at a time: a second run on it ends at once.
TEST_F(Outputs, ANamedDriveCInUseEndsASecondRunAtOnce) {
  // The first run waits at the card question (no switch) with its input held open.
  const ShellResult r = Shell(
      "mkdir c && mkfifo in\n"
      "$ZIRV --headless --drive-c c <in >first.txt 2>&1 & p=$!\n"
      "exec 3>in\n"
      "until grep -q 'oundBlaster?' first.txt; do sleep 0.05; done\n"
      "$ZIRV --headless --drive-c c --seconds 1 -sb; c=$?; kill $p; wait $p; exit $c");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zirv: drive C (c) is in use by another run\n");
}

// ---- zirv-play as a player ------------------------------------------------------------

// A song that sets speed 0 stands still for ever in the engine; the player ends it there,
// after the short tail of a song's end, and says so.
TEST_F(Outputs, ZirvPlayEndsASongAtTheRowThatSetsSpeedZero) {
  ModuleBuilder b("M.K.", 4);
  b.Sample(1, {"tone", 200, 0, 64, 0, 200});
  b.Orders({0, 1});
  b.Cell(0, 0, 0, 428, 1);
  b.Effect(0, 8, 1, 0xF, 0x00);  // speed 0 on row 8 of the first position
  b.Cell(1, 0, 0, 214, 1);
  const std::vector<uint8_t> bytes = b.Build();
  std::ofstream(Path("still.mod"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const ShellResult r = Shell("$PLAY --wav out.wav still.mod");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "zirv-play: the song ends at position 0, row 8 (speed 0)\n");
  const test_support::WavFile w = test_support::ReadWavFile(Path("out.wav"));
  ASSERT_GT(w.rate, 0u);
  // Eight rows of six ticks at 50 Hz, and the tail: about a second, not a minute.
  const double seconds = double(w.samples.size()) / w.channels / w.rate;
  EXPECT_GT(seconds, 0.9);
  EXPECT_LT(seconds, 2.0);
}

// Without an audio device the one line is the program's: the sound library says nothing.
TEST_F(Outputs, ZirvPlayWithoutAnAudioDeviceSaysOneLine) {
  ZIRV_SKIP_WITHOUT_LIVE_WINDOW();
  const ShellResult r = Shell("SDL_AUDIODRIVER=alsa $PLAY --seconds 1 \"$MOD\"");
  if (r.code == 0) GTEST_SKIP() << "this machine has an audio device";
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Lines(r.err), 1u) << r.err;
  EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("no audio device"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zirv::hardening
