// The --wav sink: samples land at their virtual moments, the file appears only when it is
// complete, and a failing write leaves nothing behind.
#include "front/core/wav_writer.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "front/core/capture.h"
#include "front/core/stop_signals.h"
#include "platform/machine/machine.h"
#include "support/vector_levels.h"
#include "support/wav_file.h"

namespace zirv::host {
namespace {

using platform::Ticks;
using platform::TicksAt;

using Wav = test_support::WavFile;

// The file as written, with its header checked against its length.
Wav ReadWav(const std::string& path) {
  Wav w = test_support::ReadWavFile(path);
  // A missing or short file goes back unchecked, because the checks below index up to byte 40 and
  // the first test calls this before Finish, when it expects no samples.
  if (w.bytes.size() < 44) return w;
  const std::vector<uint8_t>& b = w.bytes;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  // The RIFF size leaves out the first eight bytes of the file, so it is the other 36 header bytes
  // plus the data: 30 mono samples give 60 data bytes, a RIFF size of 96 and a file of 104.
  EXPECT_EQ(w.riffSize, 36 + w.dataSize);
  EXPECT_EQ(b.size(), 44 + size_t(w.dataSize));
  return w;
}

// Names come in directory order, unsorted. A folder that cannot be opened also gives an empty
// list.
std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

class WavWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zirv-wav-XXXXXX";
    // mkdtemp writes the unique suffix into the pattern itself, so that has to be a writable
    // array.
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/out.wav";
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so whatever a test left, temporaries included, is
    // unlinked first.
    for (const std::string& n : FolderEntries(dir_)) unlink((dir_ + "/" + n).c_str());
    rmdir(dir_.c_str());
  }
  // The moment of frame n at a whole-hertz rate.
  static Ticks At(uint64_t n, uint32_t rate) { return TicksAt(n, rate); }

  std::string dir_, path_;
};

TEST_F(WavWriterTest, SamplesSitAtTheirMomentsWithSilenceAroundThem) {
  WavWriter wav(path_);
  std::string error;
  ASSERT_TRUE(wav.Open(error)) << error;
  const int16_t a[3] = {100, -200, 300};
  const int16_t b[2] = {-1, 32767};
  wav.Audio({At(10, 22222), 22222, 1, a, 3});  // frames 10..12
  wav.Audio({At(13, 22222), 22222, 1, b, 2});  // right after: 13..14
  wav.Audio({At(20, 22222), 22222, 1, a, 3});  // a gap: 20..22
  EXPECT_FALSE(FolderEntries(dir_).empty());
  EXPECT_EQ(ReadWav(path_).samples.size(), 0u) << "nothing at the final name before Finish";
  ASSERT_TRUE(wav.Finish(At(30, 22222), error)) << error;

  Wav w = ReadWav(path_);
  EXPECT_EQ(w.format, 1);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(w.rate, 22222u);
  std::vector<int16_t> expected(30, 0);
  expected[10] = 100;
  expected[11] = -200;
  expected[12] = 300;
  expected[13] = -1;
  expected[14] = 32767;
  expected[20] = 100;
  expected[21] = -200;
  expected[22] = 300;
  EXPECT_EQ(w.samples, expected);
  EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"out.wav"}) << "no temporary left";
}

TEST_F(WavWriterTest, CardBlocksAtTheTrueRateStayBackToBack) {
  // A DSP at time constant 211 plays every 45 microseconds (22,222.2 Hz) but its output is
  // labelled 22,222 Hz: ten minutes of back-to-back 1,024-sample blocks, each placed at the tick
  // the card started it, gains or loses no frame.
  WavWriter wav(path_);
  std::string error;
  ASSERT_TRUE(wav.Open(error)) << error;
  std::vector<int16_t> block(1024, 5);
  const uint64_t blocks = 600ull * 22222 / 1024;
  for (uint64_t i = 0; i < blocks; ++i) {
    wav.Audio({TicksAt(i * 1024 * 45, 1000000), 22222, 1, block.data(), block.size()});
  }
  EXPECT_EQ(wav.framesWritten(), blocks * 1024);
  wav.Finish(platform::kNever, error);
}

TEST_F(WavWriterTest, TheFirstCardOwnsTheFileAndStereoInterleaves) {
  WavWriter wav(path_);
  std::string error;
  ASSERT_TRUE(wav.Open(error)) << error;
  const int16_t lr[4] = {1, -1, 2, -2};
  wav.Audio({At(1, 44100), 44100, 2, lr, 2, 0});
  // Another card, in the very same format and right after: left out all the same.
  wav.Audio({At(3, 44100), 44100, 2, lr, 2, 1});
  EXPECT_EQ(wav.timeline().otherCardBlocks(), 1u);
  ASSERT_TRUE(wav.Finish(platform::kNever, error)) << error;
  EXPECT_EQ(wav.Note(), "the sound of a second card was left out of " + path_ + " (1 block)");
  Wav w = ReadWav(path_);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.rate, 44100u);
  EXPECT_EQ(w.samples, (std::vector<int16_t>{0, 0, 1, -1, 2, -2}));
}

TEST_F(WavWriterTest, TheRunSaysOnceWhatWasLeftOut) {
  // Whoever finishes the outputs says each one's note, in one line after it is complete.
  platform::Machine machine(platform::MachineConfig{});
  Captures captures("zirv-play");
  auto owned = std::make_unique<WavWriter>(path_);
  WavWriter* wav = owned.get();
  captures.Add(std::move(owned));
  std::string error;
  ASSERT_TRUE(captures.Open(machine, error)) << error;
  const int16_t s[2] = {1, 2};
  wav->Audio({0, 8000, 1, s, 2, 0});
  for (int i = 0; i < 3; ++i) wav->Audio({0, 8000, 1, s, 2, 1});
  testing::internal::CaptureStderr();
  EXPECT_TRUE(captures.Finish(platform::kNever, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zirv-play: the sound of a second card was left out of " + path_ + " (3 blocks)\n");
  EXPECT_EQ(ReadWav(path_).samples, (std::vector<int16_t>{1, 2}));
}

TEST_F(WavWriterTest, AnExistingFileIsReplacedOnlyWhenTheNewOneIsComplete) {
  { std::ofstream(path_) << "old"; }
  WavWriter wav(path_);
  std::string error;
  ASSERT_TRUE(wav.Open(error)) << error;
  const int16_t s[1] = {7};
  wav.Audio({0, 8000, 1, s, 1});
  std::ifstream old(path_);
  std::string content((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "old");
  ASSERT_TRUE(wav.Finish(platform::kNever, error)) << error;
  EXPECT_EQ(ReadWav(path_).samples, std::vector<int16_t>{7});
}

TEST_F(WavWriterTest, UnwritableTargetsAreRefusedAtOnce) {
  std::string error;
  // One target has no parent folder, the other is itself a folder.
  const std::string targets[] = {dir_ + "/missing/out.wav", dir_};
  for (const std::string& target : targets) {
    WavWriter wav(target);
    EXPECT_FALSE(wav.Open(error)) << target;
    EXPECT_NE(error.find("cannot write " + target), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  EXPECT_TRUE(FolderEntries(dir_).empty());
}

TEST_F(WavWriterTest, AFullDiskStopsTheRunAndLeavesNoFile) {
  // The file size limit stands in for a full disk: writes past it fail.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 200000;
  setrlimit(RLIMIT_FSIZE, &small);

  WavWriter wav(path_, "zirv-play");
  std::string error;
  bool opened = wav.Open(error);
  std::vector<int16_t> block(1024, 9);
  std::string message;
  int code = 0;
  try {
    for (uint64_t i = 0; i < 1000; ++i) {
      wav.Audio({TicksAt(i * 1024, 22222), 22222, 1, block.data(), block.size()});
    }
  } catch (const platform::MachineStopped& stop) {
    code = stop.hostExitCode;
    message = stop.message;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_TRUE(opened);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(message.rfind("zirv-play: --wav " + path_ + ": cannot write " + path_ + ": ", 0), 0u)
      << message;
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_TRUE(FolderEntries(dir_).empty()) << "the temporary file is gone";
  EXPECT_TRUE(wav.Finish(platform::kNever, error)) << "already reported by the stop";
  EXPECT_TRUE(FolderEntries(dir_).empty());
}

TEST_F(WavWriterTest, AbandonedWriterRemovesItsTemporary) {
  {
    WavWriter wav(path_);
    std::string error;
    ASSERT_TRUE(wav.Open(error));
    const int16_t s[1] = {7};
    wav.Audio({0, 8000, 1, s, 1});
  }
  EXPECT_TRUE(FolderEntries(dir_).empty());
}

// Every sample value, in runs of one and of an odd length, becomes its two little-endian
// bytes on every vector level, and nothing past a run is written.
class WavSampleForms : public ::testing::TestWithParam<pc::VectorLevel> {};

TEST_P(WavSampleForms, SamplesBecomeLittleEndianBytes) {
  zirv::test::VectorLevelScope scope(GetParam());
  std::vector<int16_t> samples(65536);
  // 40503 is odd, so multiplying by it modulo 65536 gives each 16-bit value exactly once, in
  // scattered order.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(uint16_t(i * 40503u));
  for (const size_t count : {size_t(0), size_t(1), size_t(1023), samples.size()}) {
    // The extra byte is a guard; with a count of 0 it is the first byte, so an empty run may write
    // nothing at all.
    std::vector<uint8_t> bytes(2 * count + 1, 0xEE);
    PutSamples16(bytes.data(), samples.data(), count);
    for (size_t i = 0; i < count; ++i) {
      // The expected bytes come from the unsigned value: -200 is 0xFF38, stored as 0x38 and then
      // 0xFF.
      const uint16_t value = uint16_t(samples[i]);
      ASSERT_EQ(bytes[2 * i], uint8_t(value)) << i;
      ASSERT_EQ(bytes[2 * i + 1], uint8_t(value >> 8)) << i;
    }
    EXPECT_EQ(bytes[2 * count], 0xEE) << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, WavSampleForms, ::testing::ValuesIn(zirv::test::kVectorLevels),
                         [](const auto& test) { return zirv::test::VectorLevelName(test.param); });

// A second Ctrl+C ends the process at once: a WAV file in the making is kept, whole, with the
// sound that had reached it, under its own name, and the end says so in one line. Run in a
// fresh process (this test program again, running only the body below).
TEST_F(WavWriterTest, ASecondCtrlCKeepsTheWavWithTheSoundItHolds) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(err[1], 2);
    setenv("ZIRV_ABRUPT_WAV", path_.c_str(), 1);
    execl("/proc/self/exe", "platform_tests", "--gtest_filter=WavWriterChild.*", (char*)nullptr);
    _exit(127);
  }
  close(err[1]);
  std::string said;
  char chunk[256];
  for (ssize_t n; (n = read(err[0], chunk, sizeof chunk)) > 0;) said.append(chunk, size_t(n));
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << said;
  EXPECT_NE(said.find("zirv: ended at once by a second signal: " + path_ +
                      " kept with the sound up to then"),
            std::string::npos)
      << said;
  const test_support::WavFile w = test_support::ReadWavFile(path_);
  ASSERT_GE(w.bytes.size(), 44u + 100000u) << "what was flushed before the signals";
  EXPECT_EQ(w.dataSize, w.bytes.size() - 44);
  EXPECT_EQ(w.riffSize, w.bytes.size() - 8);
  EXPECT_EQ(w.rate, 22222u);
  EXPECT_EQ(w.channels, 1);
  for (size_t i = 0; i < w.samples.size(); ++i) ASSERT_EQ(w.samples[i], 7) << i;
  EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"out.wav"}) << "no temporary file";
}

TEST(WavWriterChild, WritesThenTakesTwoCtrlCs) {
  const char* path = std::getenv("ZIRV_ABRUPT_WAV");
  if (!path) GTEST_SKIP() << "only run by WavWriterTest.ASecondCtrlCKeepsTheWavWithTheSoundItHolds";
  InstallStopSignals();
  static WavWriter* wav = new WavWriter(path);  // never finished: the signals end it
  std::string error;
  if (!wav->Open(error)) _exit(3);
  std::vector<int16_t> block(1024, 7);
  for (uint64_t i = 0; i < 200; ++i) {
    wav->Audio({TicksAt(i * 1024, 22222), 22222, 1, block.data(), block.size()});
  }
  raise(SIGINT);  // the first asks for Escape, which nothing here takes ...
  usleep(400000);
  raise(SIGINT);  // ... and a person's second one ends the process
  _exit(4);
}

}  // namespace
}  // namespace zirv::host
