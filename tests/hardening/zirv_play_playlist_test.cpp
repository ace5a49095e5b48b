// zirv-play as a player: playlists and their exit codes, one WAV per module in a folder,
// --loop and --mono, other trackers' formats named, and the keys on a terminal (driven
// through a pseudo-terminal as a person at the keyboard would).
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "player/module_builder.h"
#include "shell_run.h"
#include "support/live_window.h"
#include "support/wav_file.h"

namespace zirv::hardening {
namespace {

using PlayerPlaylist = ShellFolder;

// Two short songs (nine rows, then the song returns) and files that are no module.
constexpr const char* kFixtures =
    "cp \"$MOD\" a.mod && cp \"$MOD\" b.mod && printf 'no module' >bad.mod && "
    "head -c 1100 /dev/zero >z.bin && "
    "{ printf 'Extended Module: x'; cat z.bin; } >song.xm && "
    "{ head -c 44 z.bin; printf 'SCRM'; cat z.bin; } >song.s3m && "
    "{ printf 'IMPM'; cat z.bin; } >song.it && ";

TEST_F(PlayerPlaylist, ExitCodesSayWhetherAnyFileFailed) {
  const struct {
    std::string files;
    int code;
    size_t written;
  } cases[] = {
      {"a.mod b.mod", 0, 2},
      {"a.mod missing.mod b.mod", 1, 2},
      {"bad.mod a.mod", 1, 1},
      {"song.xm", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    const ShellResult r =
        Shell(std::string(kFixtures) + "rm -rf out; mkdir out && " +
              "$PLAY --seconds 2 --wav out/ " + c.files + "; rc=$?; ls out | wc -l >&2; exit $rc");
    EXPECT_EQ(r.code, c.code) << r.err;
    // Every file that failed is one line, and the rest were played all the same.
    const size_t failures = Lines(r.err) - 1;
    EXPECT_EQ(failures, c.code == 0 ? 0u : 1u) << r.err;
    EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1),
              std::to_string(c.written) + "\n");
    EXPECT_EQ(Lines(r.out), c.written) << r.out;
  }
}

TEST_F(PlayerPlaylist, OtherTrackersFormatsAreNamed) {
  const struct {
    const char* file;
    const char* says;
  } cases[] = {
      {"song.xm", "song.xm: an Extended Module (XM) file: zirv-play reads MOD files\n"},
      {"song.s3m", "song.s3m: an S3M module file: zirv-play reads MOD files\n"},
      {"song.it", "song.it: an IT module file: zirv-play reads MOD files\n"},
  };
  for (const auto& c : cases) {
    const ShellResult r = Shell(std::string(kFixtures) + "$PLAY --info " + c.file);
    EXPECT_EQ(r.code, 1) << c.file;
    EXPECT_EQ(r.err, std::string("zirv-play: ") + c.says);
  }
  // --info takes several files, and goes on past one it cannot read.
  const ShellResult r = Shell(std::string(kFixtures) + "$PLAY --info a.mod song.it b.mod");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Lines(r.err), 1u) << r.err;
  size_t files = 0;
  for (size_t at = 0; (at = r.out.find("file: ", at)) != std::string::npos; ++at) ++files;
  EXPECT_EQ(files, 2u) << r.out;
}

// One WAV per module, named after it; a name that is taken is left alone and the next free
// one is used; two modules of one name get two files.
TEST_F(PlayerPlaylist, AFolderGetsOneWavPerModuleAndNothingIsReplaced) {
  const ShellResult r =
      Shell(std::string(kFixtures) +
            "mkdir out sub && cp a.mod sub/a.mod && printf mine >out/a.wav && "
            "$PLAY --seconds 1 --wav out/ a.mod b.mod sub/a.mod && ls out >listing");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Slurp(Path("listing")), "a-2.wav\na-3.wav\na.wav\nb.wav\n");
  EXPECT_EQ(Slurp(Path("out/a.wav")), "mine");
  EXPECT_NE(r.out.find("a.mod: 0:01.0 written to out/a-2.wav\n"), std::string::npos) << r.out;
  EXPECT_EQ(test_support::ReadWavFile(Path("out/b.wav")).bytes,
            test_support::ReadWavFile(Path("out/a-2.wav")).bytes);

  const struct {
    std::string args;
    std::string says;
  } refused[] = {
      {"--wav one.wav a.mod b.mod", "with several modules --wav names a folder"},
      {"--wav nowhere/ a.mod b.mod", "--wav nowhere/: there is no such folder"},
      {"--loop 0 --wav x.wav a.mod", "--loop 0 plays for ever"},
      {"--loop 2 --info a.mod", "are for playing"},
  };
  for (const auto& c : refused) {
    const ShellResult e = Shell(std::string(kFixtures) + "$PLAY " + c.args);
    EXPECT_NE(e.code, 0) << c.args;
    EXPECT_NE(e.err.find(c.says), std::string::npos) << c.args << ": " << e.err;
    EXPECT_EQ(Lines(e.err), 1u) << e.err;
  }
}

// A song that returns after nine rows: --loop 3 plays it three times over, and --mono mixes
// the wavetable card's two channels into one, sample for sample.
TEST_F(PlayerPlaylist, LoopRepeatsTheSongAndMonoMixesTheTwoChannels) {
  player::test::ModuleBuilder b("M.K.", 4);
  b.Sample(1, {"tone", 400, 0, 64, 0, 400});
  b.Cell(0, 0, 0, 428, 1);
  b.Cell(0, 0, 1, 214, 1, 0x8, 0xF0);
  b.Effect(0, 8, 2, 0xB, 0x00);  // back to position 0 after nine rows
  const std::vector<uint8_t> bytes = b.Build();
  std::ofstream(Path("short.mod"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  auto seconds = [&](const std::string& name) {
    const test_support::WavFile w = test_support::ReadWavFile(Path(name));
    return w.rate == 0 ? 0.0 : double(w.samples.size()) / w.channels / w.rate;
  };
  ASSERT_EQ(Shell("$PLAY --card gus --wav once.wav short.mod && "
                  "$PLAY --card gus --loop 3 --wav thrice.wav short.mod && "
                  "$PLAY --card gus --mono --wav mono.wav short.mod")
                .code,
            0);
  // Nine rows of six 20 ms ticks a pass, and the same short tail after the last.
  EXPECT_NEAR(seconds("thrice.wav") - seconds("once.wav"), 2 * 9 * 6 * 0.02, 0.05);

  const test_support::WavFile stereo = test_support::ReadWavFile(Path("once.wav"));
  const test_support::WavFile mono = test_support::ReadWavFile(Path("mono.wav"));
  ASSERT_EQ(stereo.channels, 2);
  ASSERT_EQ(mono.channels, 1);
  ASSERT_EQ(mono.samples.size() * 2, stereo.samples.size());
  bool differ = false;
  for (size_t i = 0; i < mono.samples.size(); ++i) {
    const int l = stereo.samples[2 * i], r = stereo.samples[2 * i + 1];
    ASSERT_EQ(mono.samples[i], (l + r) / 2) << i;
    differ = differ || l != r;
  }
  EXPECT_TRUE(differ) << "the song pans, so the two channels are not the same";
}

TEST_F(PlayerPlaylist, ShufflePlaysEveryFileOnce) {
  const ShellResult r = Shell(std::string(kFixtures) +
                              "cp a.mod c.mod && mkdir out && "
                              "$PLAY --shuffle --seconds 0.5 --wav out/ a.mod b.mod c.mod | sort");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "a.mod: 0:00.5 written to out/a.wav\nb.mod: 0:00.5 written to out/b.wav\n"
            "c.mod: 0:00.5 written to out/c.wav\n");
}

// ---- Keys on a terminal ------------------------------------------------------------------

// zirv-play on a pseudo-terminal, with the dummy audio device (which plays in real time).
class PlayerOnTerminal : public ShellFolder {
 protected:
  void SetUp() override {
    ShellFolder::SetUp();
    if (IsSkipped()) return;
    ZIRV_SKIP_WITHOUT_LIVE_WINDOW();
  }
  void Start(const std::vector<std::string>& args, unsigned short columns = 0) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    pid_ = forkpty(&master_, nullptr, nullptr, columns ? &size : nullptr);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (chdir(Work().c_str()) != 0) _exit(99);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      unsetenv("BLASTER");
      unsetenv("ULTRASND");
      std::vector<char*> argv{const_cast<char*>(play_.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(play_.c_str(), argv.data());
      _exit(98);
    }
  }
  void TearDown() override {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    ShellFolder::TearDown();
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }

  // Reads what the terminal shows until `pattern` matches the latest status line (or a
  // generous deadline passes); gives the match.
  std::smatch WaitFor(const std::string& pattern) {
    const std::regex re(pattern);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::smatch m;
    while (std::chrono::steady_clock::now() < deadline) {
      Read(100);
      const size_t cut = shown_.find_last_of('\r', shown_.size() > 1 ? shown_.size() - 2 : 0);
      line_ = cut == std::string::npos ? shown_ : shown_.substr(cut + 1);
      if (std::regex_search(line_, m, re)) return m;
    }
    ADD_FAILURE() << "never shown: " << pattern << "\nlast: " << line_;
    return m;
  }
  void Read(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) shown_.append(buffer, size_t(n));
  }
  // Waits for the end (reading what it still shows); gives the exit code, -1 when it did
  // not end.
  int Exit() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (done < 0 && errno != EINTR) break;
      Read(50);
    }
    return -1;
  }
  bool Cooked() {
    termios t{};
    return tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  }
  static double Seconds(const std::smatch& m) {
    return std::stod(m[1].str()) * 60 + std::stod(m[2].str());
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  std::string shown_, line_;
};

constexpr const char* kTime = R"(row +\d+  (\d+):(\d+\.\d) of)";

TEST_F(PlayerOnTerminal, PauseHoldsTimeStillAndQuitRestoresTheTerminal) {
  Start({module_});
  if (WaitFor("pos|no audio device").str().find("no audio") != std::string::npos) {
    GTEST_SKIP() << "no audio device, not even the dummy one";
  }
  WaitFor(R"(0:01\.)");
  Type(" ");
  const double paused = Seconds(WaitFor(std::string("paused  pos.*") + kTime));
  // Time shown during the pause, however long it lasts, is the time it began at.
  for (int i = 0; i < 10; ++i) {
    Read(100);
    EXPECT_DOUBLE_EQ(Seconds(WaitFor(std::string("paused  pos.*") + kTime)), paused) << line_;
  }
  Type(" ");
  double later = paused;
  for (int i = 0; i < 200 && later <= paused; ++i) later = Seconds(WaitFor(kTime));
  EXPECT_GT(later, paused) << "time moves again";
  EXPECT_EQ(line_.find("paused"), std::string::npos) << line_;
  WaitFor(R"(pos 0/)");
  Type("\033[C");  // right: the next order position
  WaitFor(R"(pos 1/)");
  Type("\033[D");  // left: back to the first
  WaitFor(R"(pos 0/)");
  Type("\033[B\033[B");  // softer twice
  WaitFor(R"( 80%)");
  Type("q");
  EXPECT_EQ(Exit(), 0) << shown_;
  EXPECT_TRUE(Cooked()) << "the terminal is left in raw mode";
}

TEST_F(PlayerOnTerminal, NextAndPreviousMoveThroughThePlaylist) {
  ASSERT_EQ(Shell("cp \"$MOD\" one.mod && cp \"$MOD\" two.mod").code, 0);
  Start({"one.mod", "missing.mod", "two.mod"});
  if (WaitFor("pos|no audio device").str().find("no audio") != std::string::npos) {
    GTEST_SKIP() << "no audio device, not even the dummy one";
  }
  WaitFor("^one.mod  pos");
  Type("n");
  WaitFor("^two.mod  pos");
  Type("p");  // back past the file that cannot be read
  WaitFor("^one.mod  pos");
  Type("\033");
  EXPECT_EQ(Exit(), 1) << "missing.mod failed\n" << shown_;
  EXPECT_NE(shown_.find("one.mod: 0:0"), std::string::npos);
  EXPECT_NE(shown_.find("skipped to the next file"), std::string::npos) << shown_;
  EXPECT_NE(shown_.find("back to the previous file"), std::string::npos) << shown_;
  EXPECT_NE(shown_.find("zirv-play: missing.mod: cannot read it"), std::string::npos) << shown_;
  EXPECT_TRUE(Cooked());
}

// The status line on terminals of 80 and 120 columns, with a long name and 32 channels: it
// fits, the name gives way first and the volume stays, so that up and down are seen to work.
TEST_F(PlayerOnTerminal, TheStatusLineFitsTheTerminalAndKeepsTheVolume) {
  player::test::ModuleBuilder b("32CH", 32);
  b.Sample(1, {"tone", 400, 0, 64, 0, 400});
  for (uint16_t c = 0; c < 32; ++c) b.Cell(0, 0, c, 428, 1);
  const std::vector<uint8_t> bytes = b.Build();
  const std::string name = "a module of thirty-two channels with a long name of its own.mod";
  std::ofstream(Path(name), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  for (const unsigned short columns : {uint16_t(80), uint16_t(120)}) {
    SCOPED_TRACE(columns);
    shown_.clear();
    exited_ = false;
    Start({name}, columns);
    if (WaitFor("pos|no audio device").str().find("no audio") != std::string::npos) {
      GTEST_SKIP() << "no audio device, not even the dummy one";
    }
    Type("\033[B");
    WaitFor(R"(row .* 90%\x1b\[K)");
    const std::string visible = line_.substr(0, line_.find("\033[K"));
    EXPECT_LT(visible.size(), size_t(columns)) << visible;
    EXPECT_NE(visible.find("~"), std::string::npos) << "the name is shortened: " << visible;
    EXPECT_EQ(visible.rfind("a module", 0), 0u) << visible;
    EXPECT_EQ(visible.substr(visible.size() - 4), " 90%") << visible;
    Type("q");
    EXPECT_EQ(Exit(), 0) << shown_;
    close(master_);
    master_ = -1;
  }
}

// Ten seconds on and back by time, beside the positions; n moves to a module's next tune
// before the next file.
TEST_F(PlayerOnTerminal, TimeKeysSeekAndNextMovesThroughTheTunes) {
  player::test::ModuleBuilder b("M.K.", 4);
  b.Sample(1, {"tone", 400, 0, 64, 0, 400});
  b.Orders({0, 0, 0, 0, 2, 1});
  for (uint16_t row = 0; row < 64; row += 8) b.Cell(0, row, 0, 428, 1).Cell(2, row, 0, 320, 1);
  b.Effect(2, 63, 1, 0xB, 0x00);                       // tune 1: positions 0-4, then 0 again (38 s)
  b.Cell(1, 0, 0, 214, 1).Effect(1, 3, 1, 0xB, 0x05);  // tune 2: position 5, four rows
  const std::vector<uint8_t> bytes = b.Build();
  std::ofstream(Path("tunes.mod"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  Start({"tunes.mod"}, 120);
  if (WaitFor("pos|no audio device").str().find("no audio") != std::string::npos) {
    GTEST_SKIP() << "no audio device, not even the dummy one";
  }
  WaitFor(R"(^tunes.mod  song 1/2  pos 0/6)");
  Type(".");
  const double on = Seconds(WaitFor(std::string("pos 1/6.*") + kTime));
  EXPECT_GE(on, 10.0);
  EXPECT_LT(on, 13.0);
  Type(",");
  const double back = Seconds(WaitFor(std::string("pos 0/6.*") + kTime));
  EXPECT_LT(back, 3.5);
  Type("n");
  WaitFor(R"(^tunes.mod  song 2/2  pos 5/6)");
  Type("q");
  EXPECT_EQ(Exit(), 0) << shown_;
  EXPECT_TRUE(Cooked());
}

// Ctrl+\ on the terminal and the terminal hanging up end the playing as a stop does, with
// the terminal put back as it was found.
TEST_F(PlayerOnTerminal, QuitAndHangUpRestoreTheTerminal) {
  for (const char* way : {"ctrl-backslash", "hangup"}) {
    SCOPED_TRACE(way);
    Start({module_});
    if (WaitFor("pos|no audio device").str().find("no audio") != std::string::npos) {
      GTEST_SKIP() << "no audio device, not even the dummy one";
    }
    WaitFor(R"(0:00\.[5-9]|0:01\.)");
    ASSERT_FALSE(Cooked());
    if (std::string(way) == "hangup") {
      kill(pid_, SIGHUP);
    } else {
      Type("\x1c");
    }
    EXPECT_NE(Exit(), -1) << "not ended by its own hand\n" << shown_;
    EXPECT_TRUE(Cooked()) << "the terminal is left in raw mode";
    close(master_);
    master_ = -1;
    exited_ = false;
    shown_.clear();
  }
}

}  // namespace
}  // namespace zirv::hardening
