// --video FILE: the sampled frames and the card's audio as one video file, made by ffmpeg.
//
// Time line: video frame k is the picture of retrace k (k = 0 is the first retrace after
// power-on), so the file runs at the VGA's exact rate, 25,175,000 / 359,200 Hz, and an audio
// sample of virtual time t sits at t - RetraceStart(0) in the file, to the sample. Retraces
// during which the VGA shows no 256-colour picture (text mode before and after the show) are
// black frames, and silence fills the audio wherever the card played nothing, so the file is
// exactly as long as the run.
//
// The sound is laid down by the sound's time line (sound_timeline.h), as the WAV's is: the
// first card's, a second card's left out. A card whose rate is not whole hertz (the Sound
// Blaster's 22,222.2 Hz) keeps its samples back to back there rather than each at its moment,
// so its sound falls behind by ten parts in a million.
//
// The frames go to ffmpeg through a pipe while the run goes on; the audio is kept in a
// temporary file next to the output and joined to the pictures when the run ends. Output
// appears under its name only when complete.
//
// Two forms. The shared form (.mp4, .m4v, .mov), for players, phones, editors and upload
// pages: H.264 High 4:2:0 at 640x400 with sample aspect 5:6 (display 4:3), each 2x2 colour
// block exactly one VGA pixel, constant quality 20 (the show's grain is new in every picture,
// so it costs bits: 18 keeps it no better to the eye at half as much again, 22 begins to smear
// it in the dark glows); AAC-LC sound at the card's rate when AAC has it, otherwise 48 kHz;
// the index at the front so that it streams. The exact form (.mkv, or any container with
// VideoForm::exact): lossless H.264 4:4:4 at 320x200, sample aspect 5:6, with lossless sound
// at the card's own rate (FLAC, ALAC in the MP4 family).
//
// VideoForm::scale N makes either form 320N x 240N with square pixels (4:3): nearest
// neighbour, each row 1.2N times on average, as the live window's screenshot does.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "front/core/capture.h"
#include "front/core/options.h"
#include "front/core/output_file.h"
#include "front/core/sound_timeline.h"
#include "front/native/video_picture.h"
#include "platform/face.h"

namespace zirv::host {

// The full path of `program` found on PATH, or empty.
std::string FindOnPath(const std::string& program);

// How many retraces have begun by `time`.
uint64_t RetracesBegunBy(platform::Ticks time);

// What a run does when the live window cannot open: render headless into the current folder,
// as a video when ffmpeg is there, otherwise as PNG frames and a WAV file.
struct FallbackPlan {
  // The first free names of the series zirv, zirv-2, zirv-3, ... (nothing is replaced).
  std::string videoFile;  // "zirv.mp4" or empty
  std::string framesDir;  // "zirv-frames" when there is no ffmpeg
  std::string wavFile;    // "zirv.wav" when there is no ffmpeg
  // One line for the terminal: why, and where the render goes.
  std::string message;
};
FallbackPlan PlanHeadlessFallback(const std::string& reason);

// The form of the video beside the container its name asks for.
struct VideoForm {
  bool exact = false;  // the exact form whatever the container (.mkv always is)
  int scale = 0;       // 0: the form's own size; N: 320N x 240N at square pixels
};

class VideoCapture : public Capture, public platform::FrameSink, public platform::AudioSink {
 public:
  explicit VideoCapture(std::string path, VideoForm form = {});
  ~VideoCapture() override;  // an unfinished capture leaves nothing behind
  VideoCapture(const VideoCapture&) = delete;
  VideoCapture& operator=(const VideoCapture&) = delete;

  // A file that appears under the name while the run goes on is kept (the video is not
  // written then); for outputs the user did not name.
  void KeepExisting() { replaceExisting_ = false; }
  // The file begins at the retrace of `time` instead of the first one after power-on (a clip
  // cut from the middle of the show).
  void BeginAt(platform::Ticks time) override;

  // Checks the name, the folder and ffmpeg and starts the encoder. On failure one line in
  // `error` and nothing is left on disk.
  bool Open(std::string& error) override;
  void Attach(platform::Machine& machine) override;

  // A failure while the run goes on (ffmpeg ended, disk full) ends the run: MachineStopped
  // with one line.
  void Frame(const platform::Picture& picture) override;
  void Audio(const platform::Sound& sound) override;

  // The machine powered off at `end`: fills the picture and sound up to there, completes the
  // file and gives it its name.
  bool Finish(platform::Ticks end, std::string& error) override;
  // Stops the encoder and removes every temporary file.
  void Discard() override;
  // What the sound's time line left out, once the file is finished.
  std::string Note() const override;

  const std::string& path() const { return path_; }
  uint64_t framesWritten() const { return framesWritten_; }
  bool exact() const { return exact_; }
  // The card's rate (0 before any sound) and the rate the file's sound has.
  uint32_t audioRate() const { return timeline_.rate(); }
  uint32_t fileAudioRate() const;
  int audioChannels() const { return timeline_.channels(); }
  const SoundTimeline& timeline() const { return timeline_; }

 private:
  enum class Kind { Mp4, Matroska };

  bool StartEncoder(std::string& error);
  std::vector<std::string> VideoCodecArguments() const;
  std::vector<std::string> AudioCodecArguments() const;
  void WriteFrame(const uint8_t* picture);
  // Removes the file named `name` when it is still the one `fd` holds.
  static void RemoveIfHeld(int fd, const std::string& name);
  void WriteBlack(uint64_t count);
  bool WriteAll(int fd, const void* data, size_t bytes);
  bool WaitEncoder(std::string& error);
  bool Mux(std::string& error);
  void Fail(const std::string& what);
  std::string EncoderMessage() const;
  void WriteAudio(const void* data, size_t bytes);
  void WriteAudioSilence(uint64_t frames);

  std::string path_;
  std::string folder_;
  Kind kind_ = Kind::Mp4;
  VideoForm form_;
  bool exact_ = false;
  std::unique_ptr<VideoPicture> picture_;
  std::string ffmpeg_;
  std::string videoTemp_;
  std::string audioTemp_;
  OutputFile output_;
  bool replaceExisting_ = true;
  std::string logFile_;
  std::string failure_;  // the last failure, without the program's name

  // Slots on the second-Ctrl+C clean-up list (stop_signals.h).
  std::vector<int> fileSlots_;
  int encoderSlot_ = -1;

  pid_t encoder_ = -1;
  int pipe_ = -1;
  int audioFd_ = -1;
  // The video piece and ffmpeg's log, held open from their making: ffmpeg is handed them by
  // descriptor, never by name.
  int videoFd_ = -1;
  int logFd_ = -1;
  bool started_ = false;
  bool finished_ = false;

  uint64_t framesWritten_ = 0;
  uint64_t firstRetrace_ = 0;

  // The sound from the first retrace of the file on, written to the temporary file in turn.
  SoundTimeline timeline_;
};

}  // namespace zirv::host
