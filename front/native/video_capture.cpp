#include "front/native/video_capture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "front/core/output_file.h"
#include "front/core/stop_signals.h"
#include "front/native/frame_png.h"
#include "platform/face.h"

extern char** environ;

namespace zirv::host {

namespace {

// The VGA's frame rate as a reduced fraction: 25,175,000 dots a second over 449 x 800 dots.
constexpr const char* kFrameRate = "125875/1796";

// The shared form's picture quality (see the header) and the speed x264 spends on it: slower
// presets gave files no smaller at this quality.
constexpr const char* kSharedQuality = "20";
constexpr const char* kSharedPreset = "medium";

// The rates AAC has; another card rate (the Sound Blaster's 22,222 Hz) is resampled to 48 kHz.
constexpr uint32_t kAacRates[] = {8000,  11025, 12000, 16000, 22050, 24000,
                                  32000, 44100, 48000, 64000, 88200, 96000};
constexpr uint32_t kSharedAudioRate = 48000;

std::string ErrnoText(int error) { return std::strerror(error); }

std::string Extension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool IsExecutable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Runs a program in a process group of its own, so that the Ctrl+C meant for the show does
// not stop the encoder; stdin from `input` (or /dev/null), stdout to /dev/null, stderr to
// `log`.
// The name by which a child reaches a file this process holds open (and hands down to it):
// it opens the very file, whatever its name in a folder leads to by then.
std::string HeldFile(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Starts ffmpeg with `input` as its standard input (none: /dev/null), `log` as its standard
// error, and the files `held` open under their own numbers, so that it names them by
// HeldFile and never by a path someone could have replaced.
pid_t Spawn(const std::vector<std::string>& args, int input, int log, const std::vector<int>& held,
            std::string& error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, log, 2);
  // Close-on-exec comes off the held files for the moment of the spawn only.
  for (int fd : held) fcntl(fd, F_SETFD, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0].c_str(), &actions, &attributes, argv.data(), environ);
  for (int fd : held) fcntl(fd, F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    error = "cannot start " + args[0] + ": " + ErrnoText(rc);
    return -1;
  }
  return pid;
}

// Waits for a child; true when it exited with status 0.
bool Reap(pid_t pid, std::string& how) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      how = "lost track of ffmpeg: " + ErrnoText(errno);
      return false;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (WIFSIGNALED(status)) {
    how = "ffmpeg was stopped by signal " + std::to_string(WTERMSIG(status));
  } else {
    how = "ffmpeg failed with exit code " + std::to_string(WEXITSTATUS(status));
  }
  return false;
}

// SIGPIPE would end the whole process when ffmpeg dies; the write's EPIPE says it better.
class PipeSignalBlock {
 public:
  PipeSignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~PipeSignalBlock() {
    // Take a SIGPIPE that this thread caused before unblocking, so it never arrives.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE)) {
      timespec zero{0, 0};
      sigtimedwait(&set, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }

 private:
  sigset_t saved_;
};

}  // namespace

std::string FindOnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return IsExecutable(program) ? program : "";
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    if (IsExecutable(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

uint64_t RetracesBegunBy(platform::Ticks time) {
  if (time < platform::PictureTime(0)) return 0;
  return platform::PictureIndexAt(time) + 1;
}

namespace {

bool NameTaken(const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0;
}

}  // namespace

FallbackPlan PlanHeadlessFallback(const std::string& reason) {
  FallbackPlan plan;
  const bool video = !FindOnPath("ffmpeg").empty();
  // Nothing of the user's is replaced: the first name of the series that is free.
  for (int n = 1; n <= 9999; ++n) {
    const std::string stem = n == 1 ? "zirv" : "zirv-" + std::to_string(n);
    const std::string ext = video ? ".mp4" : ".wav";
    const std::string taken =
        n == 1   ? ""
        : n == 2 ? " (./zirv" + ext + " is taken)"
                 : " (./zirv" + ext + " to ./zirv-" + std::to_string(n - 1) + ext + " are taken)";
    if (video) {
      if (NameTaken(stem + ".mp4")) continue;
      plan.videoFile = stem + ".mp4";
      plan.message = reason + "; rendering headless to ./" + plan.videoFile + " instead" + taken;
      return plan;
    }
    if (NameTaken(stem + "-frames") || NameTaken(stem + ".wav")) continue;
    plan.framesDir = stem + "-frames";
    plan.wavFile = stem + ".wav";
    plan.message = reason + "; no ffmpeg either, rendering headless to ./" + plan.framesDir +
                   "/ and ./" + plan.wavFile + taken;
    return plan;
  }
  plan.message = reason + "; and no free name is left for a headless render here";
  return plan;
}

// ---- VideoCapture -------------------------------------------------------------------------

VideoCapture::VideoCapture(std::string path, VideoForm form) : path_(std::move(path)), form_(form) {
  timeline_.StartAt(platform::PictureTime(0));
}

VideoCapture::~VideoCapture() {
  if (!finished_) Discard();
}

void VideoCapture::Attach(platform::Machine& machine) {
  machine.AddFrameSink(this);
  machine.AddAudioSink(this);
}

bool VideoCapture::Open(std::string& error) {
  std::string ext = Extension(path_);
  if (ext == "mp4" || ext == "m4v" || ext == "mov") {
    kind_ = Kind::Mp4;
  } else if (ext == "mkv") {
    kind_ = Kind::Matroska;
  } else {
    error = "--video " + Shown(path_) + ": the name must end in .mp4, .m4v, .mov or .mkv";
    return false;
  }
  if (form_.scale < 0 || form_.scale > kMaxVideoScale) {
    error = "--video-scale " + std::to_string(form_.scale) + ": expected 1.." +
            std::to_string(kMaxVideoScale);
    return false;
  }
  exact_ = form_.exact || kind_ == Kind::Matroska;
  {
    const PictureFormat format = exact_ ? PictureFormat::Rgb24 : PictureFormat::Yuv420;
    const int scale = form_.scale;
    if (scale > 0) {
      picture_ = std::make_unique<VideoPicture>(kScreenWidth * scale, 240 * scale, format);
    } else if (exact_) {
      picture_ = std::make_unique<VideoPicture>(kScreenWidth, kScreenHeight, format);
    } else {
      picture_ = std::make_unique<VideoPicture>(kScreenWidth * 2, kScreenHeight * 2, format);
    }
  }
  ffmpeg_ = FindOnPath("ffmpeg");
  if (ffmpeg_.empty()) {
    error = "--video needs ffmpeg, which is not on PATH (Debian: apt-get install ffmpeg)";
    return false;
  }
  folder_ = FolderOf(path_);
  // The pieces are private files of their own beside the output, made exclusively (no link
  // planted at their names is written through); making them now shows, before the run,
  // whether the folder takes files.
  videoFd_ = CreateTemporary(folder_, NameOf(path_), "-video.mp4", videoTemp_);
  if (videoFd_ < 0) {
    error = "--video: cannot write into " + Shown(folder_) + ": " + ErrnoText(errno);
    return false;
  }
  started_ = true;  // from here on Discard has files to remove
  audioFd_ = CreateTemporary(folder_, NameOf(path_), "-audio.raw", audioTemp_);
  if (audioFd_ < 0) {
    error = "--video: cannot write into " + Shown(folder_) + ": " + ErrnoText(errno);
    Discard();
    return false;
  }
  if (!output_.Open(path_, error, replaceExisting_)) {
    error = "--video: " + error;
    Discard();
    return false;
  }
  if (output_.streaming()) {
    error = "--video " + Shown(path_) + ": a video is written to a file, not to a pipe or device";
    Discard();
    return false;
  }
  // ffmpeg's words go to a private file in the temporary folder (TMPDIR, else /tmp): they are
  // read back only to say why it gave up.
  const char* tmp = std::getenv("TMPDIR");
  std::string logName = std::string(tmp && *tmp ? tmp : "/tmp") + "/zirv-ffmpeg-XXXXXX";
  logFd_ = mkostemp(logName.data(), O_CLOEXEC);
  if (logFd_ < 0) {
    error = "--video: cannot make a temporary file in " + Shown(FolderOf(logName)) + ": " +
            ErrnoText(errno);
    Discard();
    return false;
  }
  logFile_ = logName;
  for (const std::string* name : {&videoTemp_, &audioTemp_, &logFile_}) {
    fileSlots_.push_back(AddAbruptEndFile(*name));
  }
  if (!StartEncoder(error)) {
    Discard();
    return false;
  }
  return true;
}

bool VideoCapture::StartEncoder(std::string& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = "--video: cannot make a pipe: " + ErrnoText(errno);
    return false;
  }
  std::vector<std::string> args = VideoCodecArguments();
  encoder_ = Spawn(args, fds[0], logFd_, {videoFd_}, error);
  close(fds[0]);
  if (encoder_ < 0) {
    close(fds[1]);
    error = "--video: " + error;
    return false;
  }
  pipe_ = fds[1];
  encoderSlot_ = AddAbruptEndProcess(int(encoder_));
  return true;
}

std::vector<std::string> VideoCapture::VideoCodecArguments() const {
  const std::string size =
      std::to_string(picture_->width()) + "x" + std::to_string(picture_->height());
  const bool yuv = picture_->format() == PictureFormat::Yuv420;
  std::vector<std::string> args = {ffmpeg_,       "-hide_banner", "-nostats",
                                   "-loglevel",   "error",        "-f",
                                   "rawvideo",    "-pix_fmt",     yuv ? "yuv420p" : "rgb24",
                                   "-video_size", size,           "-framerate",
                                   kFrameRate,    "-i",           "pipe:0"};
  // The screen's own size and the shared form's doubled one have the VGA's tall pixels, shown
  // at 4:3 by the sample aspect; a scaled picture is 4:3 in square pixels already.
  args.insert(args.end(), {"-vf", form_.scale > 0 ? "setsar=1" : "setsar=5/6", "-c:v", "libx264"});
  if (exact_) {
    // 4:4:4 keeps every pixel's own colour, and lossless keeps the show's grain exactly.
    args.insert(args.end(), {"-preset", "fast", "-qp", "0", "-pix_fmt", "yuv444p"});
  } else {
    // The picture comes as 4:2:0 already, made so that no colour crosses a VGA pixel.
    args.insert(args.end(), {"-preset", kSharedPreset, "-crf", kSharedQuality, "-profile:v", "high",
                             "-pix_fmt", "yuv420p"});
  }
  args.insert(args.end(),
              {"-colorspace", "smpte170m", "-color_primaries", "smpte170m", "-color_trc",
               "smpte170m", "-color_range", "tv", "-f", "mp4", "-y", HeldFile(videoFd_)});
  return args;
}

uint32_t VideoCapture::fileAudioRate() const {
  if (exact_ || audioRate() == 0) return audioRate();
  for (uint32_t rate : kAacRates) {
    if (rate == audioRate()) return rate;
  }
  return kSharedAudioRate;
}

std::vector<std::string> VideoCapture::AudioCodecArguments() const {
  if (kind_ == Kind::Matroska) return {"-c:a", "flac"};
  // Lossless at the card's own rate in the exact form.
  if (exact_) return {"-c:a", "alac"};
  const std::string bitRate = audioChannels() == 1 ? "128k" : "192k";
  return {"-c:a", "aac",   "-profile:a", "aac_low",
          "-b:a", bitRate, "-ar",        std::to_string(fileAudioRate())};
}

std::string VideoCapture::EncoderMessage() const {
  // The last line ffmpeg said is the reason it gave up.
  std::string text;
  char chunk[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(logFd_, chunk, sizeof chunk, at);
    if (n <= 0) break;
    text.append(chunk, size_t(n));
    at += n;
  }
  std::string last;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) last = text.substr(start, end - start);
    start = end + 1;
  }
  return last;
}

void VideoCapture::Fail(const std::string& what) {
  failure_ = "--video " + Shown(path_) + ": " + what;
  Discard();
  throw platform::MachineStopped{1, "zirv: " + failure_};
}

bool VideoCapture::WriteAll(int fd, const void* data, size_t bytes) {
  PipeSignalBlock block;
  auto* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    ssize_t n = write(fd, p, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    bytes -= size_t(n);
  }
  return true;
}

void VideoCapture::WriteFrame(const uint8_t* picture) {
  if (!WriteAll(pipe_, picture, picture_->bytes())) {
    int error = errno;
    // The encoder ended early; its own words say why (a full disk, most likely).
    close(pipe_);
    pipe_ = -1;
    std::string how;
    if (encoder_ > 0) {
      Reap(encoder_, how);
      encoder_ = -1;
    }
    RemoveAbruptEndProcess(encoderSlot_);
    encoderSlot_ = -1;
    std::string said = EncoderMessage();
    Fail("ffmpeg stopped (" + (said.empty() ? (how.empty() ? ErrnoText(error) : how) : said) + ")");
  }
  ++framesWritten_;
}

void VideoCapture::WriteBlack(uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) WriteFrame(picture_->Black());
}

void VideoCapture::BeginAt(platform::Ticks time) {
  firstRetrace_ = platform::PictureIndexAt(time);
  // The sound's frame 0 is the file's first picture.
  timeline_.StartAt(platform::PictureTime(firstRetrace_));
}

void VideoCapture::Frame(const platform::Picture& picture) {
  if (!started_ || pipe_ < 0) return;
  uint64_t retrace = picture.index;
  if (retrace < firstRetrace_) return;
  uint64_t index = retrace - firstRetrace_;
  if (index < framesWritten_) return;  // never twice for one retrace
  // Retraces that showed no 256-colour picture are black in the file.
  WriteBlack(index - framesWritten_);
  WriteFrame(picture_->Make(picture.pixels, picture.dac));
}

void VideoCapture::WriteAudio(const void* data, size_t bytes) {
  auto* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    ssize_t n = write(audioFd_, p, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write the audio: " + ErrnoText(errno));
    }
    p += n;
    bytes -= size_t(n);
  }
}

void VideoCapture::WriteAudioSilence(uint64_t frames) {
  static const uint8_t zeros[4096] = {};
  uint64_t bytes = frames * uint64_t(audioChannels()) * sizeof(int16_t);
  while (bytes > 0) {
    const size_t piece = size_t(std::min<uint64_t>(bytes, sizeof zeros));
    WriteAudio(zeros, piece);
    bytes -= piece;
  }
}

void VideoCapture::Audio(const platform::Sound& sound) {
  if (!started_ || audioFd_ < 0) return;
  const SoundTimeline::Placement placement = timeline_.Place(sound);
  if (!placement.kept) return;
  // The time line places every frame after the last: the file is written in turn.
  WriteAudioSilence(placement.silence);
  const size_t channels = size_t(audioChannels());
  WriteAudio(sound.samples + placement.skip * channels,
             placement.frames * channels * sizeof(int16_t));
}

std::string VideoCapture::Note() const {
  std::string note = timeline_.LeftOutNote(Shown(path_));
  if (!output_.renamedFrom().empty()) {
    note += (note.empty() ? "" : "; ") + Shown(output_.renamedFrom()) +
            " appeared during the run, so the video is in " + Shown(output_.path());
  }
  return note;
}

bool VideoCapture::WaitEncoder(std::string& error) {
  if (pipe_ >= 0) {
    close(pipe_);
    pipe_ = -1;
  }
  if (encoder_ <= 0) return true;
  std::string how;
  bool ok = Reap(encoder_, how);
  encoder_ = -1;
  RemoveAbruptEndProcess(encoderSlot_);
  encoderSlot_ = -1;
  if (!ok) {
    std::string said = EncoderMessage();
    error = "--video " + Shown(path_) + ": " + (said.empty() ? how : "ffmpeg: " + said);
  }
  return ok;
}

bool VideoCapture::Mux(std::string& error) {
  std::vector<std::string> args = {ffmpeg_, "-hide_banner", "-nostats", "-loglevel",
                                   "error", "-nostdin",     "-i",       HeldFile(videoFd_)};
  bool withAudio = timeline_.started();
  if (withAudio) {
    args.insert(args.end(), {"-f", "s16le", "-ar", std::to_string(audioRate()), "-ac",
                             std::to_string(audioChannels()), "-i", HeldFile(audioFd_), "-map",
                             "0:v:0", "-map", "1:a:0"});
  } else {
    args.insert(args.end(), {"-map", "0:v:0"});
  }
  args.insert(args.end(), {"-c:v", "copy"});
  if (withAudio) {
    std::vector<std::string> audio = AudioCodecArguments();
    args.insert(args.end(), audio.begin(), audio.end());
  }
  if (kind_ == Kind::Mp4) {
    // The index at the front, so that a player can start before the whole file is there.
    args.insert(args.end(),
                {"-movflags", "+faststart", "-f", Extension(path_) == "mov" ? "mov" : "mp4"});
  } else {
    args.insert(args.end(), {"-f", "matroska"});
  }
  args.insert(args.end(), {"-y", HeldFile(output_.fd())});
  std::string spawnError;
  pid_t pid = Spawn(args, -1, logFd_, {videoFd_, audioFd_, output_.fd()}, spawnError);
  if (pid < 0) {
    error = "--video: " + spawnError;
    return false;
  }
  int slot = AddAbruptEndProcess(int(pid));
  std::string how;
  bool ok = Reap(pid, how);
  RemoveAbruptEndProcess(slot);
  if (!ok) {
    std::string said = EncoderMessage();
    error = "--video " + Shown(path_) + ": " + (said.empty() ? how : "ffmpeg: " + said);
    return false;
  }
  return true;
}

bool VideoCapture::Finish(platform::Ticks end, std::string& error) {
  if (!started_ || finished_) {
    error = "--video " + Shown(path_) + ": the capture was not running";
    return false;
  }
  try {
    // Black to the last retrace of the run, so the file is as long as the run.
    uint64_t begun = RetracesBegunBy(end);
    uint64_t total = begun > firstRetrace_ ? begun - firstRetrace_ : 0;
    if (pipe_ >= 0 && total > framesWritten_) WriteBlack(total - framesWritten_);
  } catch (const platform::MachineStopped&) {
    error = failure_;
    return false;
  }
  if (!WaitEncoder(error)) {
    Discard();
    return false;
  }
  if (timeline_.started()) {
    // Silence to the end of the last frame, and nothing beyond it.
    int64_t samples = platform::PicturesInSoundFrames(framesWritten_, audioRate());
    off_t bytes = off_t(samples) * off_t(audioChannels()) * off_t(sizeof(int16_t));
    if (ftruncate(audioFd_, bytes) != 0) {
      error = "--video " + Shown(path_) + ": cannot write the audio: " + ErrnoText(errno);
      Discard();
      return false;
    }
  }
  if (framesWritten_ == 0) {
    error = "--video " + Shown(path_) + ": the run showed no picture, so there is no video";
    Discard();
    return false;
  }
  if (!Mux(error)) {
    Discard();
    return false;
  }
  if (!output_.Commit(error)) {
    error = "--video: " + error;
    Discard();
    return false;
  }
  Discard();  // the temporary pieces
  return true;
}

void VideoCapture::RemoveIfHeld(int fd, const std::string& name) {
  if (name.empty()) return;
  struct stat held {
  }, named{};
  if (fd >= 0 && fstat(fd, &held) == 0 && lstat(name.c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    unlink(name.c_str());
  }
}

void VideoCapture::Discard() {
  if (pipe_ >= 0) {
    close(pipe_);
    pipe_ = -1;
  }
  if (encoder_ > 0) {
    kill(encoder_, SIGKILL);
    std::string how;
    Reap(encoder_, how);
    encoder_ = -1;
  }
  RemoveAbruptEndProcess(encoderSlot_);
  encoderSlot_ = -1;
  // Each piece goes by its name only while the name still holds it.
  const std::pair<int*, std::string*> pieces[] = {
      {&audioFd_, &audioTemp_}, {&videoFd_, &videoTemp_}, {&logFd_, &logFile_}};
  for (const auto& [fd, name] : pieces) {
    if (started_ || name == &logFile_) RemoveIfHeld(*fd, *name);
    if (*fd >= 0) close(*fd);
    *fd = -1;
    if (name == &logFile_) name->clear();
  }
  output_.Discard();
  for (int slot : fileSlots_) RemoveAbruptEndFile(slot);
  fileSlots_.clear();
  started_ = false;
  finished_ = true;
}

}  // namespace zirv::host
