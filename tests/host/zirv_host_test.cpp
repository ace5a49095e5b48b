// The real zirv with its live window on a virtual X display, and its headless captures, as a
// user or another program sees them: the window, the keys, the console, the exit code, the
// files. Skipped until zirv is built (and the window part where Xvfb is missing).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "front/native/text_picture.h"
#include "platform/face.h"
#include "png_reader.h"
#include "support/live_window.h"
#include "test_files.h"
#include "x_display.h"

namespace zirv::test {
namespace {

constexpr double kFramePeriod = 359200.0 / 25175000.0;
const char* const kClosingLine = "Insert cool quote here...";

std::string ZirvBinary() { return std::string(ZIRV_BINARY_DIR) + "/intro/zirv"; }

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// A number from the --report JSON.
double ReportNumber(const std::string& json, const std::string& key) {
  std::string quoted = "\"" + key + "\": ";
  size_t at = json.find(quoted);
  if (at == std::string::npos) return -1;
  return std::atof(json.c_str() + at + quoted.size());
}

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string LastLine(const std::string& text) {
  std::string body = text;
  if (!body.empty() && body.back() == '\n') body.pop_back();
  const size_t at = body.rfind('\n');
  return at == std::string::npos ? body : body.substr(at + 1);
}

// Lines of text the program wrote to stderr (the one-line rule for failures).
size_t LineCount(const std::string& text) {
  return size_t(std::count(text.begin(), text.end(), '\n'));
}

class Zirv : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists(ZirvBinary())) GTEST_SKIP() << "zirv is not built yet (" << ZirvBinary() << ")";
  }
  std::vector<std::string> Args(std::initializer_list<std::string> options) {
    std::vector<std::string> args = {ZirvBinary(), "--drive-c", folder_ / "c"};
    args.insert(args.end(), options);
    return args;
  }
  TempDir folder_;
};

// ---- The live window ----------------------------------------------------------------------

class ZirvWindow : public Zirv {
 protected:
  void SetUp() override {
    Zirv::SetUp();
    if (IsSkipped()) return;
    ZIRV_SKIP_WITHOUT_LIVE_WINDOW();
    if (!client_.loaded()) GTEST_SKIP() << "the X client libraries are not installed";
    if (!server_.running()) GTEST_SKIP() << "Xvfb is not installed or would not start";
    ASSERT_TRUE(client_.Connect(server_.display()));
  }
  std::vector<std::pair<std::string, std::string>> Env() {
    return {{"DISPLAY", server_.display()}, {"SDL_AUDIODRIVER", "dummy"}};
  }
  // Waits a few seconds into the show, then looks until the picture is not black.
  XClient::Picture LookAtTheShow(Window w) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    XClient::Picture picture;
    for (int attempt = 0; attempt < 40; ++attempt) {
      picture = client_.Grab(w);
      size_t lit = 0;
      for (uint32_t c : picture.rgb) lit += (c & 0xF0F0F0) != 0;
      if (lit > picture.rgb.size() / 100) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (const char* dir = std::getenv("ZIRV_TEST_ARTIFACTS")) {
      std::string ppm = std::string(dir) + "/zirv-window.ppm";
      if (std::FILE* f = std::fopen(ppm.c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", picture.width, picture.height);
        for (uint32_t c : picture.rgb) {
          uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
          std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
      }
    }
    return picture;
  }
  static size_t Lit(const XClient::Picture& picture) {
    size_t lit = 0;
    for (uint32_t c : picture.rgb) lit += (c & 0xF0F0F0) != 0;
    return lit;
  }

  Xvfb server_;
  XClient client_;
};

TEST_F(ZirvWindow, ShowsTheShowAndEscapeEndsItWithTheClosingLine) {
  ChildProcess zirv(Args({"--scale", "2", "-gus"}), folder_.path(), Env());
  Window w = client_.WaitForWindow("zirv", 30);
  ASSERT_NE(w, 0u) << "no window; stderr: " << zirv.err();
  XClient::Picture picture = LookAtTheShow(w);
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 480);
  EXPECT_GT(Lit(picture), picture.rgb.size() / 100) << "the window stayed black";
  client_.PressKey(w, XK_Escape);
  EXPECT_EQ(zirv.Wait(20), 0) << zirv.err();
  EXPECT_NE(zirv.out().find(kClosingLine), std::string::npos) << zirv.out();
  EXPECT_TRUE(client_.WaitForNoWindow("zirv", 2));
}

TEST_F(ZirvWindow, ClosingTheWindowEndsItTheSameWay) {
  ChildProcess zirv(Args({"-sb"}), folder_.path(), Env());
  Window w = client_.WaitForWindow("zirv", 30);
  ASSERT_NE(w, 0u) << "no window; stderr: " << zirv.err();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  client_.AskToClose(w);
  EXPECT_EQ(zirv.Wait(20), 0) << zirv.err();
  EXPECT_NE(zirv.out().find(kClosingLine), std::string::npos) << zirv.out();
}

TEST_F(ZirvWindow, CtrlCEndsItTheSameWay) {
  ChildProcess zirv(Args({"-gus"}), folder_.path(), Env());
  ASSERT_NE(client_.WaitForWindow("zirv", 30), 0u) << zirv.err();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  zirv.Signal(SIGINT);
  EXPECT_EQ(zirv.Wait(20), 0) << zirv.err();
  EXPECT_NE(zirv.out().find(kClosingLine), std::string::npos) << zirv.out();
}

// The viewer's own keys. Scene starts are exact targets, so a seek that lands there shows
// the picture a headless --start of that scene writes first; paused, it stays there.
XClient::Picture PictureOfPng(const IndexedPng& png) {
  XClient::Picture p;
  p.width = png.width;
  p.height = png.height;
  for (uint8_t c : png.pixels) {
    p.rgb.push_back(uint32_t(png.rgb[c * 3u]) << 16 | uint32_t(png.rgb[c * 3u + 1]) << 8 |
                    png.rgb[c * 3u + 2]);
  }
  return p;
}

size_t Differing(const XClient::Picture& a, const XClient::Picture& b) {
  if (a.rgb.size() != b.rgb.size()) return SIZE_MAX;
  size_t n = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) n += a.rgb[i] != b.rgb[i];
  return n;
}

TEST_F(ZirvWindow, SeekingBackThenForwardLandsOnThePictureOfADirectStart) {
  // Scene 5 begins at 23.3 s: its first picture, from a headless clip.
  ChildProcess direct(Args({"--headless", "--start", "scene:5", "--seconds", "23.6", "--frames",
                            folder_ / "frames", "-sb"}),
                      folder_.path());
  ASSERT_EQ(direct.Wait(60), 0) << direct.err();
  IndexedPng first = ReadIndexedPng(folder_ / "frames/frame-000000.png");
  ASSERT_TRUE(first.ok);
  const XClient::Picture expected = PictureOfPng(first);

  ChildProcess zirv(Args({"--scale", "1", "--no-aspect", "--start", "scene:4", "-sb"}),
                    folder_.path(), Env());
  Window w = client_.WaitForWindow("zirv", 30);
  ASSERT_NE(w, 0u) << "no window; stderr: " << zirv.err();
  auto press = [&](KeySym key) {
    client_.PressKey(w, key);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  };
  press(XK_space);      // paused somewhere in scene 4
  press(XK_Page_Down);  // forward to scene 5, still paused
  const XClient::Picture forward = client_.Grab(w);
  const std::string title = client_.Title(w);
  press(XK_Page_Up);  // just into scene 5: back to scene 4, from power-on again
  const XClient::Picture back = client_.Grab(w);
  press(XK_Page_Down);  // and forward to scene 5 once more
  const XClient::Picture again = client_.Grab(w);
  press(XK_Escape);  // ends the show, paused or not
  EXPECT_EQ(zirv.Wait(20), 0) << zirv.err();

  ASSERT_EQ(forward.width, 320);
  ASSERT_EQ(forward.height, 200);
  EXPECT_EQ(Differing(forward, expected), 0u);
  EXPECT_EQ(Differing(again, expected), 0u);
  EXPECT_GT(Differing(back, expected), forward.rgb.size() / 10) << "scene 4 looks like scene 5";
  EXPECT_NE(title.find("paused - scene 5 - 0:23."), std::string::npos) << title;
  EXPECT_NE(zirv.out().find(kClosingLine), std::string::npos) << zirv.out();
  // The start-up lines were said once, not again by the re-run.
  EXPECT_EQ(zirv.out().find("Initializing"), zirv.out().rfind("Initializing")) << zirv.out();
  // The session's keys, for a replay: only Escape reached the program.
  EXPECT_NE(zirv.err().find("zirv: the keys of this session: --press esc@"), std::string::npos)
      << zirv.err();
}

TEST_F(ZirvWindow, PauseStopsVirtualTimeAndTheSeekKeysNeverReachTheProgram) {
  const std::string report = folder_ / "report.json";
  const auto began = std::chrono::steady_clock::now();
  ChildProcess zirv(Args({"--scale", "1", "--no-aspect", "--report", report, "-sb"}),
                    folder_.path(), Env());
  Window w = client_.WaitForWindow("zirv", 30);
  ASSERT_NE(w, 0u) << "no window; stderr: " << zirv.err();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  client_.PressKey(w, XK_space);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const XClient::Picture paused = client_.Grab(w);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const XClient::Picture stillPaused = client_.Grab(w);
  client_.PressKey(w, XK_space);
  // Forward and back again: from power-on to the same moment, unseen.
  client_.PressKey(w, XK_Right);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  client_.PressKey(w, XK_Left);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const XClient::Picture resumed = client_.Grab(w);
  client_.PressKey(w, XK_Escape);
  EXPECT_EQ(zirv.Wait(20), 0) << zirv.err();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  EXPECT_EQ(Differing(paused, stillPaused), 0u) << "the picture moved while paused";
  EXPECT_GT(Differing(paused, resumed), 0u) << "the show did not go on";
  const double virtualSeconds = ReportNumber(ReadText(report), "virtualSeconds");
  // The pause of 2.8 s is missing from virtual time; the seeks forth and back cancel out.
  EXPECT_GT(virtualSeconds, 1.5);
  EXPECT_LT(virtualSeconds, wall - 2.3) << "wall " << wall;
  EXPECT_NE(zirv.out().find(kClosingLine), std::string::npos) << zirv.out();
}

// The report less the line that names the run's own drive C folder.
std::string ReportOfTheMachine(const std::string& path) {
  std::istringstream lines(ReadText(path));
  std::string line, kept;
  while (std::getline(lines, line)) {
    if (line.find("\"driveCFolder\"") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

// The top text row (16 pixel rows) of the window as the text screen with `text` at its top
// draws it: the question as a person sees it.
bool ShowsTopRow(const XClient::Picture& picture, const std::string& text) {
  if (picture.width != host::kTextPictureWidth || picture.height != host::kTextPictureHeight) {
    return false;
  }
  platform::TextScreen screen;
  for (size_t i = 0; i < 80 * 25; ++i) {
    screen.cells[i * 2] = i < text.size() ? uint8_t(text[i]) : ' ';
    screen.cells[i * 2 + 1] = 0x07;
  }
  screen.cursorRow = 24;
  screen.colours[7 * 3] = screen.colours[7 * 3 + 1] = screen.colours[7 * 3 + 2] = 0x2A;
  std::vector<uint32_t> expected(size_t(picture.width) * size_t(picture.height));
  host::DrawTextPicture(screen, 0, expected.data());
  for (size_t i = 0; i < size_t(picture.width) * 16; ++i) {
    if ((expected[i] & 0xFFFFFF) != picture.rgb[i]) return false;
  }
  return true;
}

// Launched as a desktop launcher launches it: no terminal (standard input is /dev/null) and
// no card switch. The program's question shows in the window with its text screen, a G typed
// there starts the show on the wavetable card, a seek back keeps the answer, and the session's
// line replays the run natively.
TEST_F(ZirvWindow, TheCardQuestionIsAskedInTheWindowAndItsAnswerReplays) {
  unsetenv("BLASTER");
  unsetenv("ULTRASND");
  const std::string liveReport = folder_ / "live.json";
  ChildProcess zirv(Args({"--scale", "2", "--no-aspect", "--report", liveReport}), folder_.path(),
                    Env());
  Window w = client_.WaitForWindow("zirv", 30);
  ASSERT_NE(w, 0u) << "no window for the question; stderr: " << zirv.err();
  bool asked = false;
  XClient::Picture question;
  for (int attempt = 0; attempt < 50 && !asked; ++attempt) {
    question = client_.Grab(w);
    asked = ShowsTopRow(question, "(G)US or (S)oundBlaster?");
    if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(asked) << "the window does not show the question (" << question.width << "x"
                     << question.height << ")";
  client_.PressKey(w, XK_g);
  const XClient::Picture show = LookAtTheShow(w);
  std::set<uint32_t> colours(show.rgb.begin(), show.rgb.end());
  EXPECT_GT(colours.size(), 8u) << "no show after the answer";
  // A seek back runs the program again from power-on: the answer is in the session's log, so
  // the re-run is not asked again and lands in the show.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  client_.PressKey(w, XK_Left);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(ShowsTopRow(client_.Grab(w), "(G)US or (S)oundBlaster?")) << "asked again";
  client_.PressKey(w, XK_Escape);
  ASSERT_EQ(zirv.Wait(20), 0) << zirv.err();
  EXPECT_NE(zirv.out().find("Initializing GUS..."), std::string::npos) << zirv.out();
  EXPECT_EQ(zirv.err().find("console input ended"), std::string::npos) << zirv.err();

  // The line names the answer and the Escape at their moments.
  const std::string said = "zirv: the keys of this session: ";
  const size_t at = zirv.err().find(said);
  ASSERT_NE(at, std::string::npos) << zirv.err();
  const size_t end = zirv.err().find('\n', at);
  std::istringstream line(zirv.err().substr(at + said.size(), end - at - said.size()));
  std::vector<std::string> presses;
  for (std::string word; line >> word && presses.size() < 8;) presses.push_back(word);
  ASSERT_EQ(presses.size(), 4u) << zirv.err();
  EXPECT_EQ(presses[1].rfind("g@", 0), 0u) << presses[1];
  EXPECT_EQ(presses[3].rfind("esc@", 0), 0u) << presses[3];

  // Natively, headless, nobody at the keyboard: the same run, console and machine alike.
  const std::string replayReport = folder_ / "replay.json";
  std::vector<std::string> args = Args({"--headless", "--report", replayReport});
  args.insert(args.end(), presses.begin(), presses.end());
  ChildProcess replay(args, folder_.path());
  ASSERT_EQ(replay.Wait(60), 0) << replay.err();
  EXPECT_EQ(replay.out(), zirv.out());
  EXPECT_EQ(ReportOfTheMachine(replayReport), ReportOfTheMachine(liveReport));
}

// With a terminal as well as the window the question can be answered on either, and the answer
// is in the session's line all the same. The terminal is in its raw mode while the program
// asks, and as it was once the answer came, from wherever it came.
TEST_F(ZirvWindow, TheQuestionTakesItsAnswerFromTheTerminalToo) {
  unsetenv("BLASTER");
  unsetenv("ULTRASND");
  const struct {
    const char* where;
    bool onTerminal;
    KeySym key;
    const char* started;
    const char* press;
  } answers[] = {
      {"on the terminal", true, XK_s, "Initializing SoundBlaster...", "--press s@"},
      {"in the window", false, XK_g, "Initializing GUS...", "--press g@"},
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.where);
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no terminal";
    auto lflag = [slave] {
      termios t{};
      tcgetattr(slave, &t);
      return t.c_lflag;
    };
    const tcflag_t found = lflag();
    const std::string out = folder_ / "out.txt", err = folder_ / "err.txt";
    const std::vector<std::string> args = Args({"--scale", "2", "--no-aspect"});
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setpgid(0, 0);
      if (chdir(folder_.path().c_str()) != 0) _exit(126);
      dup2(slave, 0);
      dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      close(master);
      test_support::ExecProgram(args, Env());
    }
    Window w = client_.WaitForWindow("zirv", 30);
    bool asked = false;
    for (int attempt = 0; w && attempt < 50 && !asked; ++attempt) {
      asked = ShowsTopRow(client_.Grab(w), "(G)US or (S)oundBlaster?");
      if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(asked) << "the window does not show the question";
    EXPECT_FALSE(lflag() & ICANON) << "the terminal is not in its raw mode";
    if (answer.onTerminal) {
      ASSERT_EQ(write(master, "s", 1), 1);
    } else if (w) {
      client_.PressKey(w, answer.key);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(lflag(), found) << "the terminal is still raw in the show";
    if (w) client_.PressKey(w, XK_Escape);
    int status = -1;
    for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (waitpid(pid, nullptr, WNOHANG) == 0) kill(pid, SIGKILL);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(err);
    EXPECT_NE(ReadText(out).find(answer.started), std::string::npos) << ReadText(out);
    EXPECT_NE(ReadText(err).find(std::string("zirv: the keys of this session: ") + answer.press),
              std::string::npos)
        << ReadText(err);
    EXPECT_EQ(lflag(), found);
    close(master);
    close(slave);
    client_.WaitForNoWindow("zirv", 5);
  }
}

TEST_F(Zirv, WithoutADisplayItRendersToZirvMp4AndSaysSo) {
  ZIRV_SKIP_WITHOUT_LIVE_WINDOW();
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed for the video fallback";
  ChildProcess zirv(Args({"--press", "esc@3", "-sb"}), folder_.path(),
                    {{"DISPLAY", ":1999"}, {"SDL_AUDIODRIVER", "dummy"}});
  EXPECT_EQ(zirv.Wait(120), 0) << zirv.err();
  std::string err = zirv.err();
  EXPECT_NE(err.find("no display"), std::string::npos) << err;
  EXPECT_NE(err.find("zirv.mp4"), std::string::npos) << err;
  EXPECT_TRUE(Exists(folder_ / "zirv.mp4"));
}

// ---- Headless capture ---------------------------------------------------------------------

TEST_F(Zirv, VideoOfAWholeRunIsAsLongAsTheRunAndItsSoundStartsWithTheFirstSound) {
  if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is needed";
  // The exact form keeps every sample, so the first one can be found in both files.
  ChildProcess zirv(Args({"--headless", "--video", "show.mp4", "--video-exact", "--wav", "show.wav",
                          "--report", "report.json", "--press", "esc@8", "-gus"}),
                    folder_.path());
  ASSERT_EQ(zirv.Wait(300), 0) << zirv.err();
  EXPECT_NE(zirv.out().find(kClosingLine), std::string::npos);
  std::string report = ReadText(folder_ / "report.json");
  double virtualSeconds = ReportNumber(report, "virtualSeconds");
  ASSERT_GT(virtualSeconds, 8.0);

  std::string duration = RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                    (folder_ / "show.mp4") + "'");
  EXPECT_NEAR(std::atof(duration.c_str()), virtualSeconds, kFramePeriod);
  auto stream = [&](const std::string& entry) {
    return RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=" + entry +
                      " -of csv=p=0 '" + (folder_ / "show.mp4") + "'");
  };
  EXPECT_EQ(stream("r_frame_rate"), "125875/1796\n");
  EXPECT_EQ(stream("display_aspect_ratio"), "4:3\n");

  // The WAV holds every sample at its virtual moment from power-on; the video counts from
  // the first retrace. The first sound must be at the same moment in both.
  std::string probe = RunCommand(
      "ffprobe -v error -select_streams a:0 -show_entries "
      "stream=sample_rate,channels -of csv=p=0 '" +
      (folder_ / "show.wav") + "'");
  int sampleRate = std::atoi(probe.c_str());
  int channels = std::atoi(probe.substr(probe.find(',') + 1).c_str());
  ASSERT_GT(sampleRate, 0);
  auto firstSound = [&](const std::string& file) {
    std::string raw = file + ".raw";
    RunCommand("ffmpeg -v error -y -i '" + file + "' -map 0:a -f s16le '" + raw + "'");
    std::vector<uint8_t> bytes = ReadFileBytes(raw);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      if (bytes[i] != 0 || bytes[i + 1] != 0) return int64_t(i / 2 / size_t(channels));
    }
    return int64_t(-1);
  };
  int64_t inWav = firstSound(folder_ / "show.wav");
  int64_t inVideo = firstSound(folder_ / "show.mp4");
  ASSERT_GE(inWav, 0) << "the run made no sound";
  double retraceZero = 412.0 * 800.0 / 25175000.0;  // the video's time 0 in virtual seconds
  EXPECT_NEAR(double(inVideo), double(inWav) - retraceZero * sampleRate, 1.0);
}

// What ffprobe says of a file: the key=value lines of its streams and its format, each key
// prefixed with the stream's codec type ("video.profile", "audio.sample_rate", "format.duration").
std::map<std::string, std::string> ProbeFile(const std::string& file) {
  std::map<std::string, std::string> values, section;
  std::istringstream lines(
      RunCommand("ffprobe -v error -show_streams -show_format '" + file + "'"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "[/STREAM]" || line == "[/FORMAT]") {
      const std::string prefix = line == "[/FORMAT]" ? "format." : section["codec_type"] + ".";
      for (const auto& [key, value] : section) values[prefix + key] = value;
      section.clear();
    }
    const size_t eq = line.find('=');
    if (eq != std::string::npos) section[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// Every form the real program writes, as a player or an upload page sees it.
TEST_F(Zirv, EachVideoFormHasItsCodecsSizeAspectAndLength) {
  if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is needed";
  struct Case {
    std::vector<std::string> options;
    std::string file, profile, pixelFormat, size, sampleAspect, audioCodec, audioRate, channels;
  };
  const Case cases[] = {
      {{"-sb"}, "show.mp4", "High", "yuv420p", "640x400", "5:6", "aac", "48000", "1"},
      {{"-gus"}, "show.m4v", "High", "yuv420p", "640x400", "5:6", "aac", "44100", "2"},
      {{"--video-scale", "4", "-sb"},
       "show.mov",
       "High",
       "yuv420p",
       "1280x960",
       "1:1",
       "aac",
       "48000",
       "1"},
      {{"-gus"},
       "show.mkv",
       "High 4:4:4 Predictive",
       "yuv444p",
       "320x200",
       "5:6",
       "flac",
       "44100",
       "2"},
      {{"--video-exact", "-sb"},
       "exact.mp4",
       "High 4:4:4 Predictive",
       "yuv444p",
       "320x200",
       "5:6",
       "alac",
       "22222",
       "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.options.front());
    std::vector<std::string> args = Args({"--headless", "--seconds", "4", "--video", c.file});
    args.insert(args.end(), c.options.begin(), c.options.end());
    ChildProcess zirv(args, folder_.path());
    ASSERT_EQ(zirv.Wait(120), 0) << zirv.err();
    auto p = ProbeFile(folder_ / c.file);
    EXPECT_EQ(p["video.codec_name"], "h264");
    EXPECT_EQ(p["video.profile"], c.profile);
    EXPECT_EQ(p["video.pix_fmt"], c.pixelFormat);
    EXPECT_EQ(p["video.width"] + "x" + p["video.height"], c.size);
    EXPECT_EQ(p["video.sample_aspect_ratio"], c.sampleAspect);
    EXPECT_EQ(p["video.display_aspect_ratio"], "4:3");
    EXPECT_EQ(p["audio.codec_name"], c.audioCodec);
    if (c.audioCodec == "aac") {
      EXPECT_EQ(p["audio.profile"], "LC");
    }
    EXPECT_EQ(p["audio.sample_rate"], c.audioRate);
    EXPECT_EQ(p["audio.channels"], c.channels);
    // The run's 4 virtual seconds, to the last whole retrace.
    EXPECT_NEAR(std::atof(p["format.duration"].c_str()), 4.0, kFramePeriod);
    if (c.file.find(".mkv") == std::string::npos) {
      // The index comes before the pictures, so the file plays while it downloads.
      std::vector<uint8_t> bytes = ReadFileBytes(folder_ / c.file);
      std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 1 << 16));
      ASSERT_NE(head.find("moov"), std::string::npos);
      EXPECT_LT(head.find("moov"), head.find("mdat"));
    }
  }
}

// A picture of the shared .mp4 decoded back is the --frames picture of the same retrace, each
// VGA pixel in its own 2x2 block, in its own colour within what the encoder's quality and the
// studio-range rounding allow; the retraces before and after it are further off (the grain
// moves).
TEST_F(Zirv, TheSharedVideoShowsTheFramesPictureOfTheSameRetrace) {
  if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is needed";
  ChildProcess zirv(
      Args({"--headless", "--seconds", "12", "--video", "show.mp4", "--frames", "frames", "-sb"}),
      folder_.path());
  ASSERT_EQ(zirv.Wait(180), 0) << zirv.err();
  // The show is still on at 12 s, so the pictures fill the last retraces of the video.
  std::vector<std::string> names = FolderNames(folder_ / "frames");
  const int videoFrames =
      std::atoi(RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                           "stream=nb_read_frames -of csv=p=0 '" +
                           (folder_ / "show.mp4") + "'")
                    .c_str());
  ASSERT_GT(videoFrames, int(names.size()));
  const int first = videoFrames - int(names.size());  // the retrace of frame-000000.png
  const int picture = int(names.size()) - 200;        // in the show, well after its start
  const std::string raw = folder_ / "frame.yuv";
  // Three pictures of the video: the retrace's own and its two neighbours.
  RunCommand("ffmpeg -v error -y -i '" + (folder_ / "show.mp4") + "' -vf 'select=between(n\\," +
             std::to_string(first + picture - 1) + "\\," + std::to_string(first + picture + 1) +
             ")' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" + raw + "'");
  std::vector<uint8_t> yuv = ReadFileBytes(raw);
  const size_t frameBytes = 640 * 400 * 3 / 2;
  ASSERT_EQ(yuv.size(), 3 * frameBytes);
  IndexedPng png = ReadIndexedPng(folder_ / ("frames/" + names[size_t(picture)]));
  ASSERT_TRUE(png.ok);
  // The mean error per colour component, and the largest error of a tile's mean colour (the
  // encoder keeps the colour of an area where it gives up some of its grain).
  struct Errors {
    double mean = 0, worstTile = 0;
  };
  auto compare = [&](int which) {
    const uint8_t* f = yuv.data() + size_t(which) * frameBytes;
    double total = 0;
    std::vector<double> tiles(40 * 25 * 3, 0.0);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const uint8_t* want = &png.rgb[size_t(png.pixels[size_t(y) * 320 + size_t(x)]) * 3];
        double luma = 0;
        for (int d = 0; d < 4; ++d) luma += f[size_t(2 * y + d / 2) * 640 + size_t(2 * x + d % 2)];
        luma = (luma / 4 - 16.0) * 255.0 / 219.0;
        const double cb = (f[640 * 400 + y * 320 + x] - 128.0) * 255.0 / 224.0;
        const double cr = (f[640 * 400 + 320 * 200 + y * 320 + x] - 128.0) * 255.0 / 224.0;
        const double rgb[3] = {luma + 1.402 * cr, luma - 0.344136 * cb - 0.714136 * cr,
                               luma + 1.772 * cb};
        for (int c = 0; c < 3; ++c) {
          const double error = std::clamp(rgb[c], 0.0, 255.0) - want[c];
          total += std::abs(error);
          tiles[size_t((y / 8) * 40 + x / 8) * 3 + size_t(c)] += error / 64.0;
        }
      }
    }
    Errors e;
    e.mean = total / (320.0 * 200.0 * 3.0);
    for (double t : tiles) e.worstTile = std::max(e.worstTile, std::abs(t));
    return e;
  };
  const Errors own = compare(1);
  EXPECT_LT(own.mean, 7.0);
  EXPECT_LT(own.worstTile, 8.0);
  EXPECT_GT(compare(0).mean, 1.4 * own.mean);
  EXPECT_GT(compare(2).mean, 1.4 * own.mean);
}

TEST_F(Zirv, FramesAreOneIndexedPngPerRetraceOfTheShow) {
  ChildProcess zirv(Args({"--headless", "--frames", "frames", "--report", "report.json", "--press",
                          "esc@2", "-sb"}),
                    folder_.path());
  ASSERT_EQ(zirv.Wait(300), 0) << zirv.err();
  double frames = ReportNumber(ReadText(folder_ / "report.json"), "frames");
  std::vector<std::string> names = FolderNames(folder_ / "frames");
  ASSERT_GT(frames, 100);
  EXPECT_EQ(double(names.size()), frames);
  EXPECT_EQ(names.front(), "frame-000000.png");
  IndexedPng png = ReadIndexedPng(folder_ / ("frames/" + names[names.size() / 2]));
  ASSERT_TRUE(png.ok);
  EXPECT_TRUE(png.palette);
  EXPECT_EQ(png.width, 320);
  EXPECT_EQ(png.height, 200);
}

TEST_F(Zirv, CaptureErrorsAreOneLineANonZeroExitAndNoOutput) {
  {
    ChildProcess zirv(
        Args({"--headless", "--video", "no/such/folder/show.mp4", "--press", "esc@1", "-sb"}),
        folder_.path());
    EXPECT_NE(zirv.Wait(60), 0);
    EXPECT_EQ(LineCount(zirv.err()), 1u) << zirv.err();
  }
  SmallDisk disk("300k");
  if (disk.mounted()) {
    ChildProcess zirv(
        Args({"--headless", "--frames", disk.path() + "/frames", "--press", "esc@5", "-sb"}),
        folder_.path());
    EXPECT_NE(zirv.Wait(120), 0);
    EXPECT_EQ(LineCount(zirv.err()), 1u) << zirv.err();
    EXPECT_NE(zirv.err().find("No space left on device"), std::string::npos) << zirv.err();
    EXPECT_TRUE(FolderNames(disk.path()).empty());
  }
}

// zirv-play copies the module onto a drive C in the temporary folder; a full one is said so.
TEST_F(Zirv, ZirvPlaySaysWhyTheModuleCannotGoOntoDriveC) {
  SmallDisk disk("64k");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs the right to mount";
  const std::string module = folder_ / "big.mod";
  std::vector<uint8_t> bytes = ReadFileBytes(std::string(ZIRV_BINARY_DIR) + "/zirv.mod");
  ASSERT_FALSE(bytes.empty());
  std::FILE* f = std::fopen(module.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ChildProcess play({std::string(ZIRV_BINARY_DIR) + "/tools/zirv-play/zirv-play", "--info", module},
                    folder_.path(), {{"TMPDIR", disk.path()}});
  EXPECT_EQ(play.Wait(60), 1);
  EXPECT_EQ(LineCount(play.err()), 1u) << play.err();
  EXPECT_NE(play.err().find("cannot copy it onto drive C"), std::string::npos) << play.err();
  EXPECT_NE(play.err().find("No space left on device"), std::string::npos) << play.err();
}

TEST_F(Zirv, CtrlCInAHeadlessRunIsEscapeToo) {
  ChildProcess zirv(Args({"--headless", "-sb"}), folder_.path());
  // Headless runs faster than real time: early, but with the show's keyboard service in.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  zirv.Signal(SIGINT);
  EXPECT_EQ(zirv.Wait(60), 0) << zirv.err();
  EXPECT_NE(zirv.out().find(kClosingLine), std::string::npos) << zirv.out();
}

// Ctrl+C on the terminal reaches the whole process group; the encoder must not die of it, so
// the show ends as with Escape and the video is complete up to there. The run says that the
// video holds only the start, and ends as a program stopped by SIGINT does.
TEST_F(Zirv, CtrlCDuringAVideoCaptureGivesTheWholeVideo) {
  if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is needed";
  ChildProcess zirv(Args({"--headless", "--video", "show.mkv", "--report", "report.json", "-gus"}),
                    folder_.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  zirv.SignalGroup(SIGINT);
  ASSERT_EQ(zirv.Wait(120), 128 + SIGINT) << zirv.err();
  EXPECT_NE(zirv.out().find(kClosingLine), std::string::npos);
  const std::string line = LastLine(zirv.err());
  EXPECT_EQ(line.rfind("zirv: stopped by a signal at ", 0), 0u) << zirv.err();
  EXPECT_NE(line.find("; show.mkv holds the first "), std::string::npos) << line;
  double virtualSeconds = ReportNumber(ReadText(folder_ / "report.json"), "virtualSeconds");
  // The pictures cover the run to its last retrace (the container's own length also counts
  // the sound codec's last block, which rounds up).
  const int pictures =
      std::atoi(RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                           "stream=nb_read_frames -of csv=p=0 '" +
                           (folder_ / "show.mkv") + "'")
                    .c_str());
  EXPECT_NEAR(double(pictures) * kFramePeriod, virtualSeconds, kFramePeriod);
  EXPECT_EQ(FolderNames(folder_.path()),
            (std::vector<std::string>{"c", "report.json", "show.mkv", "stderr.txt", "stdout.txt"}));
}

}  // namespace
}  // namespace zirv::test
