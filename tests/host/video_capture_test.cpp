#include "front/native/video_capture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>

#include "front/core/stop_signals.h"
#include "front/native/frame_png.h"
#include "mini_pc.h"
#include "test_files.h"

namespace zirv::host {
namespace {

using platform::Ticks;
using platform::Vga;
using test::TempDir;

constexpr double kFramePeriod = 359200.0 / 25175000.0;

// The key=value lines of ffprobe for one stream (or the format).
std::map<std::string, std::string> Probe(const std::string& file, const std::string& what) {
  std::string out = test::RunCommand("ffprobe -v error " + what + " '" + file + "' 2>/dev/null");
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

std::vector<int16_t> DecodeAudio(const std::string& file) {
  std::string raw = file + ".decoded.raw";
  test::RunCommand("ffmpeg -v error -y -i '" + file + "' -map 0:a -f s16le '" + raw + "'");
  std::vector<uint8_t> bytes = test::ReadFileBytes(raw);
  std::remove(raw.c_str());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Every picture as raw bytes in `pixelFormat`, one per frame of the file.
std::vector<uint8_t> DecodeVideo(const std::string& file, const std::string& pixelFormat) {
  std::string raw = file + ".decoded.raw";
  test::RunCommand("ffmpeg -v error -y -i '" + file +
                   "' -map 0:v -fps_mode passthrough -f rawvideo"
                   " -pix_fmt " +
                   pixelFormat + " '" + raw + "'");
  std::vector<uint8_t> bytes = test::ReadFileBytes(raw);
  std::remove(raw.c_str());
  return bytes;
}

// Notes the retrace of every picture the monitor took.
struct RetraceLog : platform::FrameSink {
  std::vector<uint64_t> retraces;
  void Frame(const platform::Picture& picture) override {
    EXPECT_EQ(picture.index, platform::PictureIndexAt(picture.time));
    retraces.push_back(picture.index);
  }
};

class PathOverride {
 public:
  explicit PathOverride(const std::string& path) {
    const char* old = std::getenv("PATH");
    saved_ = old ? old : "";
    setenv("PATH", path.c_str(), 1);
  }
  ~PathOverride() { setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

TEST(RetraceIndex, MatchesTheVgaTimeline) {
  EXPECT_EQ(RetracesBegunBy(0), 0u);
  EXPECT_EQ(RetracesBegunBy(Vga::RetraceStart(0) - 1), 0u);
  EXPECT_EQ(RetracesBegunBy(Vga::RetraceStart(0)), 1u);
  for (uint64_t k : {0ull, 1ull, 69ull, 70ull, 4205ull, 1000000ull}) {
    EXPECT_EQ(platform::PictureIndexAt(Vga::RetraceStart(k)), k);
    EXPECT_EQ(platform::PictureIndexAt(Vga::RetraceStart(k + 1) - 1), k);
    EXPECT_EQ(RetracesBegunBy(Vga::RetraceStart(k + 1) - 1), k + 1);
  }
}

// One form of the video: the container, the form asked for, and what the file must hold.
struct FormCase {
  const char* name;
  const char* file;
  VideoForm form;
  int width, height;
  const char* sampleAspect;
  const char* profile;
  const char* pixelFormat;
  const char* audioCodec;
  bool lossless;
};

std::ostream& operator<<(std::ostream& out, const FormCase& c) { return out << c.name; }

const FormCase kForms[] = {
    {"SharedMp4", "show.mp4", {}, 640, 400, "5:6", "High", "yuv420p", "aac", false},
    {"ExactMkv", "show.mkv", {}, 320, 200, "5:6", "High 4:4:4 Predictive", "yuv444p", "flac", true},
    {"ExactScaledMp4",
     "show.mp4",
     {true, 4},
     1280,
     960,
     "1:1",
     "High 4:4:4 Predictive",
     "yuv444p",
     "alac",
     true},
    {"SharedScaledMov", "show.mov", {false, 3}, 960, 720, "1:1", "High", "yuv420p", "aac", false},
};

// The studio-range BT.601 luma of an 8-bit colour, and the colour back from studio YCbCr.
double LumaOf(const uint8_t rgb[3]) {
  return 16.0 + 219.0 * (0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]) / 255.0;
}
void RgbOf(double y, double cb, double cr, double rgb[3]) {
  const double l = (y - 16.0) * 255.0 / 219.0;
  const double b = (cb - 128.0) * 255.0 / 224.0;
  const double r = (cr - 128.0) * 255.0 / 224.0;
  rgb[0] = l + 1.402 * r;
  rgb[1] = l - 0.344136 * b - 0.714136 * r;
  rgb[2] = l + 1.772 * b;
}

class VideoCaptureRun : public ::testing::TestWithParam<FormCase> {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("ffmpeg") || !test::HaveProgram("ffprobe")) {
      GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    }
  }
};

// A whole run: text mode, the picture, text mode again, with a card that starts sounding
// a while after the picture began. The file must be as long as the run, its pictures at the
// VGA's rate on the right retraces and in the form's size and colours, and its sound where the
// card put it: sample for sample in the exact forms, within a millisecond in the shared ones.
TEST_P(VideoCaptureRun, LengthRateAspectPicturesAndSoundInPlace) {
  const FormCase& form = GetParam();
  TempDir dir;
  std::string file = dir / form.file;
  VideoCapture capture(file, form.form);
  std::string error;
  ASSERT_TRUE(capture.Open(error)) << error;

  test::MiniPc pc;
  const uint32_t rate = 22222;
  test::ToneCard card(*pc.machine, rate, 1, 9001);
  RetraceLog log;
  pc.machine->AddFrameSink(&log);
  pc.machine->AddFrameSink(&capture);
  pc.machine->AddAudioSink(&capture);
  test::MiniPc::ShowResult shown = pc.RunShow(0.25, 60, 0.3);
  Ticks end = pc.machine->now();
  ASSERT_TRUE(capture.Finish(end, error)) << error;
  // Only the finished file is left.
  EXPECT_EQ(test::FolderNames(dir.path()), std::vector<std::string>{form.file});

  const uint64_t frames = RetracesBegunBy(end);
  EXPECT_EQ(capture.framesWritten(), frames);
  auto video = Probe(file, "-select_streams v:0 -count_frames -show_streams");
  if (std::string(form.file).find(".mkv") == std::string::npos) {
    EXPECT_EQ(video["r_frame_rate"], "125875/1796");
  } else {
    // Matroska keeps milliseconds: the rate it reports is near, the frames are all there.
    EXPECT_NEAR(
        std::atof(video["r_frame_rate"].c_str()) /
            std::atof(video["r_frame_rate"].substr(video["r_frame_rate"].find('/') + 1).c_str()),
        1.0 / kFramePeriod, 0.01);
  }
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["profile"], form.profile);
  EXPECT_EQ(video["pix_fmt"], form.pixelFormat);
  EXPECT_EQ(video["display_aspect_ratio"], "4:3");
  EXPECT_EQ(video["sample_aspect_ratio"], form.sampleAspect);
  EXPECT_EQ(video["width"], std::to_string(form.width));
  EXPECT_EQ(video["height"], std::to_string(form.height));
  EXPECT_EQ(video["nb_read_frames"], std::to_string(frames));
  auto format = Probe(file, "-show_format");
  double duration = std::atof(format["duration"].c_str());
  EXPECT_NEAR(duration, platform::TicksToSeconds(end), kFramePeriod);
  auto audio = Probe(file, "-select_streams a:0 -show_streams");
  EXPECT_EQ(audio["codec_name"], form.audioCodec);
  // AAC has no 22,222 Hz: the shared forms carry 48 kHz.
  const uint32_t fileRate = form.lossless ? rate : 48000;
  EXPECT_EQ(audio["sample_rate"], std::to_string(fileRate));
  EXPECT_EQ(capture.fileAudioRate(), fileRate);
  EXPECT_EQ(audio["channels"], "1");

  // Sound: card sample n sits at its virtual time counted from the first retrace.
  std::vector<int16_t> decoded = DecodeAudio(file);
  int64_t shift = std::llround(double(Vga::RetraceStart(0)) * rate / double(platform::kPitHz));
  if (form.lossless) {
    EXPECT_NEAR(double(decoded.size()), double(frames) * kFramePeriod * rate, 1.0);
    size_t firstSound = 0;
    while (firstSound < decoded.size() && decoded[firstSound] == 0) ++firstSound;
    EXPECT_EQ(int64_t(firstSound), int64_t(card.startSample()) - shift);
    size_t mismatches = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
      // After the card's last whole block the file is silent to the end.
      uint64_t n = uint64_t(int64_t(i) + shift);
      int16_t expected = n < card.emitted() ? card.SampleAt(n) : int16_t(0);
      if (decoded[i] != expected) {
        if (mismatches < 10)
          ADD_FAILURE() << "sample " << i << " is " << decoded[i] << " not " << expected;
        ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0u) << "of " << decoded.size();
  } else {
    // The encoder's frames of 1,024 samples round the length; the tone's first loud sample
    // (half its height) is where the card put it.
    EXPECT_NEAR(double(decoded.size()), double(frames) * kFramePeriod * fileRate, 1024.0);
    size_t loud = 0;
    while (loud < decoded.size() && std::abs(int(decoded[loud])) < 4000) ++loud;
    const double expected = double(int64_t(card.startSample()) - shift) * fileRate / rate;
    EXPECT_NEAR(double(loud), expected, fileRate / 1000.0);
  }

  // Pictures: black before the show and after it, picture k on the retrace that sampled it.
  // Each VGA pixel is looked at in the middle of the pixels that show it.
  const size_t pixels = size_t(form.width) * size_t(form.height);
  const size_t frameBytes = form.lossless ? pixels * 3 : pixels + pixels / 2;
  std::vector<uint8_t> raw = DecodeVideo(file, form.lossless ? "rgb24" : "yuv420p");
  ASSERT_EQ(raw.size(), frames * frameBytes);
  ASSERT_EQ(log.retraces.size(), shown.frames);
  auto lumaPeak = [&](uint64_t index) {
    const uint8_t* at = raw.data() + index * frameBytes;
    return *std::max_element(at, at + (form.lossless ? frameBytes : pixels));
  };
  const int black = form.lossless ? 0 : 16;
  EXPECT_LE(lumaPeak(0), black + 2);
  EXPECT_LE(lumaPeak(log.retraces.front() - 1), black + 2);
  EXPECT_LE(lumaPeak(frames - 1), black + 2);
  // The colour of each VGA pixel is its own only where a colour block covers nothing else.
  const bool ownColour = form.lossless || form.form.scale == 0;
  double worst = 0, total = 0;
  size_t count = 0;
  for (size_t k = 0; k < shown.frames; k += 7) {
    const uint8_t* picture = raw.data() + log.retraces[k] * frameBytes;
    for (int y = 0; y < 200; y += 13) {
      for (int x = 0; x < 320; x += 11) {
        const int ox = (2 * x + 1) * form.width / 640;
        const int oy = (2 * y + 1) * form.height / 400;
        uint8_t dac[3], want[3];
        test::MiniPc::PaletteEntry(test::MiniPc::PixelOf(x, y, k), dac);
        for (int c = 0; c < 3; ++c) want[c] = DacTo8Bit(dac[c]);
        std::vector<double> errors;
        if (form.lossless) {
          const uint8_t* got = picture + (size_t(oy) * size_t(form.width) + size_t(ox)) * 3;
          for (int c = 0; c < 3; ++c) errors.push_back(std::abs(double(got[c]) - want[c]));
        } else {
          const double luma = picture[size_t(oy) * size_t(form.width) + size_t(ox)];
          if (ownColour) {
            const size_t chroma = size_t(oy / 2) * size_t(form.width / 2) + size_t(ox / 2);
            double got[3];
            RgbOf(luma, picture[pixels + chroma], picture[pixels + pixels / 4 + chroma], got);
            for (int c = 0; c < 3; ++c) errors.push_back(std::abs(got[c] - want[c]));
          } else {
            errors.push_back(std::abs(luma - LumaOf(want)));
          }
        }
        for (double e : errors) {
          worst = std::max(worst, e);
          total += e;
          ++count;
        }
      }
    }
  }
  if (form.lossless) {
    EXPECT_LE(worst, 2);  // lossless but for the colour conversion's rounding
  } else {
    EXPECT_LE(total / double(count), 4.0);
    EXPECT_LE(worst, 40);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, VideoCaptureRun, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<FormCase>& test) {
                           return std::string(test.param.name);
                         });

// The one rule for a second card (sound_timeline.h): the first card that sounds owns the
// file's sound, in its own rate and channels; another card's sound is left out whatever its
// format, and said once the file is finished.
struct SecondCard {
  const char* name;
  uint32_t rate;
  int channels;
};

std::ostream& operator<<(std::ostream& out, const SecondCard& c) { return out << c.name; }

const SecondCard kSecondCards[] = {{"AtAnotherRate", 22222, 1}, {"InTheSameFormat", 44100, 2}};

class VideoSecondCard : public ::testing::TestWithParam<SecondCard> {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
  }
};

TEST_P(VideoSecondCard, IsLeftOutAndSaid) {
  const SecondCard& c = GetParam();
  TempDir dir;
  VideoCapture capture(dir / "two.mkv");  // lossless, to compare samples
  std::string error;
  ASSERT_TRUE(capture.Open(error)) << error;
  test::MiniPc pc;
  // The first card's first block comes first; the second sounds from the start, so that any
  // of it in the file would show before the first card's tone begins.
  test::ToneCard first(*pc.machine, 44100, 2, 4410, 512);
  test::ToneCard second(*pc.machine, c.rate, c.channels, 0, 1024);
  pc.machine->AddFrameSink(&capture);
  pc.machine->AddAudioSink(&capture);
  pc.RunShow(0, 100, 0);
  ASSERT_TRUE(capture.Finish(pc.machine->now(), error)) << error;
  EXPECT_EQ(capture.audioRate(), 44100u);
  EXPECT_EQ(capture.audioChannels(), 2);
  const uint64_t leftOut = second.emitted() / 1024;
  EXPECT_EQ(capture.timeline().otherCardBlocks(), leftOut);
  EXPECT_EQ(capture.Note(), "the sound of a second card was left out of " + (dir / "two.mkv") +
                                " (" + std::to_string(leftOut) + " blocks)");

  // The file's sound is the first card's alone, sample for sample.
  std::vector<int16_t> decoded = DecodeAudio(dir / "two.mkv");
  ASSERT_FALSE(decoded.empty());
  int64_t shift = std::llround(double(Vga::RetraceStart(0)) * 44100 / double(platform::kPitHz));
  size_t mismatches = 0;
  for (size_t i = 0; i < decoded.size(); ++i) {
    const uint64_t n = uint64_t(int64_t(i / 2) + shift);
    const int16_t expected = n < first.emitted() ? first.SampleAt(n) : int16_t(0);
    if (decoded[i] != expected && mismatches++ < 10) {
      ADD_FAILURE() << "sample " << i << " is " << decoded[i] << " not " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << decoded.size();
}

INSTANTIATE_TEST_SUITE_P(Kinds, VideoSecondCard, ::testing::ValuesIn(kSecondCards),
                         [](const ::testing::TestParamInfo<SecondCard>& test) {
                           return std::string(test.param.name);
                         });

TEST(VideoCapture, ClearErrorsBeforeTheRunLeaveNothing) {
  TempDir dir;
  std::string error;
  {
    VideoCapture capture(dir / "show.avi");
    EXPECT_FALSE(capture.Open(error));
    EXPECT_NE(error.find(".mp4"), std::string::npos) << error;
  }
  {
    TempDir empty;
    PathOverride path(empty.path());
    VideoCapture capture(dir / "show.mp4");
    EXPECT_FALSE(capture.Open(error));
    EXPECT_NE(error.find("ffmpeg"), std::string::npos) << error;
    EXPECT_NE(error.find("PATH"), std::string::npos) << error;
  }
  if (test::HaveProgram("ffmpeg")) {
    std::FILE* f = std::fopen((dir / "plain").c_str(), "w");
    std::fclose(f);
    VideoCapture capture(dir / "plain/show.mp4");
    EXPECT_FALSE(capture.Open(error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  }
  EXPECT_EQ(error.find('\n'), std::string::npos);
  std::vector<std::string> left = test::FolderNames(dir.path());
  EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"plain"});
}

TEST(VideoCapture, AnEncoderThatGivesUpStopsTheRunWithItsWords) {
  TempDir bin;
  std::string fake = bin / "ffmpeg";
  std::FILE* f = std::fopen(fake.c_str(), "w");
  std::fputs(
      "#!/bin/sh\nhead -c 400000 >/dev/null\necho 'encoder: gave up on purpose' >&2\nexit 1\n", f);
  std::fclose(f);
  chmod(fake.c_str(), 0755);
  PathOverride path(bin.path() + ":/usr/bin:/bin");

  TempDir dir;
  platform::MachineStopped stop{0, ""};
  bool stopped = false;
  {
    VideoCapture capture(dir / "show.mp4");
    std::string error;
    ASSERT_TRUE(capture.Open(error)) << error;
    test::MiniPc pc;
    pc.machine->AddFrameSink(&capture);
    try {
      pc.RunShow(0, 200, 0);
    } catch (const platform::MachineStopped& s) {
      stop = s;
      stopped = true;
    }
  }
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stop.hostExitCode, 1);
  EXPECT_NE(stop.message.find("gave up on purpose"), std::string::npos) << stop.message;
  EXPECT_EQ(stop.message.find('\n'), std::string::npos);
  EXPECT_TRUE(test::FolderNames(dir.path()).empty());
}

TEST(VideoCapture, AFullDiskStopsTheRunAndLeavesNothing) {
  if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
  test::SmallDisk disk("200k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  std::string message;
  {
    VideoCapture capture(disk.path() + "/show.mp4");
    std::string error;
    ASSERT_TRUE(capture.Open(error)) << error;
    test::MiniPc pc;
    test::ToneCard card(*pc.machine, 44100, 2, 0, 512);
    pc.machine->AddFrameSink(&capture);
    pc.machine->AddAudioSink(&capture);
    try {
      pc.RunShow(0, 2000, 0);
      if (!capture.Finish(pc.machine->now(), error)) message = error;
    } catch (const platform::MachineStopped& s) {
      EXPECT_EQ(s.hostExitCode, 1);
      message = s.message;
    }
  }
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_TRUE(test::FolderNames(disk.path()).empty());
}

TEST(VideoCapture, ARunWithoutPicturesGivesNoFile) {
  if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
  TempDir dir;
  VideoCapture capture(dir / "none.mp4");
  std::string error;
  ASSERT_TRUE(capture.Open(error)) << error;
  EXPECT_FALSE(capture.Finish(platform::Vga::RetraceStart(0) - 1, error));
  EXPECT_NE(error.find("no picture"), std::string::npos) << error;
  EXPECT_TRUE(test::FolderNames(dir.path()).empty());
}

// A second Ctrl+C ends the process at once; the capture's temporary files and the encoder go
// with it. Run in a fresh process (this test program again, running only the body below).
TEST(VideoCapture, ASecondCtrlCLeavesNoTemporaryFiles) {
  if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
  TempDir dir;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("ZIRV_ABRUPT_CAPTURE_DIR", dir.path().c_str(), 1);
    execl("/proc/self/exe", "host_tests", "--gtest_filter=VideoCaptureChild.*", (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  std::vector<std::string> left = test::FolderNames(dir.path());
  EXPECT_EQ(left, std::vector<std::string>{"pid"});  // only the note of the encoder's id
  std::vector<uint8_t> note = test::ReadFileBytes(dir / "pid");
  int encoder = std::atoi(std::string(note.begin(), note.end()).c_str());
  ASSERT_GT(encoder, 0);
  // The encoder was killed; once its parent is gone it is reaped by whoever adopts it, which
  // may take a while on a busy machine, and a killed process waiting to be reaped counts too.
  auto ended = [encoder] {
    if (kill(encoder, 0) != 0) return true;
    std::vector<uint8_t> stat = test::ReadFileBytes("/proc/" + std::to_string(encoder) + "/stat");
    std::string text(stat.begin(), stat.end());
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
  };
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = ended();
    if (!gone) usleep(20000);
  }
  EXPECT_TRUE(gone);
}

TEST(VideoCaptureChild, EndsAbruptly) {
  const char* dir = std::getenv("ZIRV_ABRUPT_CAPTURE_DIR");
  if (!dir) GTEST_SKIP() << "only run by VideoCapture.ASecondCtrlCLeavesNoTemporaryFiles";
  InstallStopSignals();
  static VideoCapture* capture = new VideoCapture(std::string(dir) + "/show.mp4");
  std::string error;
  if (!capture->Open(error)) _exit(3);
  test::MiniPc pc;
  test::ToneCard card(*pc.machine, 22222, 1, 0);
  pc.machine->AddFrameSink(capture);
  pc.machine->AddAudioSink(capture);
  pc.RunShow(0, 30, 0);
  // The encoder is this process's ffmpeg child: note its id for the test.
  std::string encoder;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::vector<uint8_t> stat = test::ReadFileBytes(entry.path().string() + "/stat");
    std::string text(stat.begin(), stat.end());
    size_t close = text.rfind(')');
    if (text.find("(ffmpeg)") == std::string::npos || close == std::string::npos) continue;
    int parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %*c %d", &parent) == 1 && parent == getpid()) {
      encoder = entry.path().filename().string();
    }
  }
  std::FILE* f = std::fopen((std::string(dir) + "/pid").c_str(), "w");
  std::fputs(encoder.c_str(), f);
  std::fclose(f);
  raise(SIGINT);  // the first asks for Escape ...
  // ... a person's second Ctrl+C, well after the first, ends the process
  usleep(400000);
  raise(SIGINT);
  _exit(4);
}

TEST(FallbackPlan, VideoWithFfmpegFramesAndWavWithout) {
  if (test::HaveProgram("ffmpeg")) {
    FallbackPlan plan = PlanHeadlessFallback("no display");
    EXPECT_EQ(plan.videoFile, "zirv.mp4");
    EXPECT_TRUE(plan.framesDir.empty());
    EXPECT_NE(plan.message.find("zirv.mp4"), std::string::npos);
    EXPECT_EQ(plan.message.rfind("no display", 0), 0u);
  }
  TempDir empty;
  PathOverride path(empty.path());
  FallbackPlan plan = PlanHeadlessFallback("no display");
  EXPECT_TRUE(plan.videoFile.empty());
  EXPECT_EQ(plan.framesDir, "zirv-frames");
  EXPECT_EQ(plan.wavFile, "zirv.wav");
  EXPECT_NE(plan.message.find("zirv.wav"), std::string::npos);
}

}  // namespace
}  // namespace zirv::host
