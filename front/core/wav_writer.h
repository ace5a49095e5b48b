// --wav FILE: what the sound card played, as 16-bit PCM at the card's own rate and with its
// own channel count, every sample at its virtual moment (silence fills the time before the
// first block and between blocks). A file is written under a temporary name in the target
// folder and renamed into place by Finish, so a failed run leaves no half-written file; a
// pipe, terminal or device ("-" is standard output) is streamed, its header giving the
// conventional 0xFFFFFFFF sizes of a stream whose length is not known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "front/core/capture.h"
#include "front/core/output_file.h"
#include "platform/face.h"

namespace zirv::host {

// `count` samples as the file's little-endian 16-bit values at `bytes`: on a little-endian
// host (unless the vector level is held to the portable loops) the samples' own bytes, copied.
void PutSamples16(uint8_t* bytes, const int16_t* samples, size_t count);

class WavWriter : public Capture, public platform::AudioSink {
 public:
  // `program` begins the line that reports a failing write.
  explicit WavWriter(std::string path, std::string program = "zirv");
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // A file that appears under the name while the run goes on is kept (the sound is not
  // written then); for outputs the user did not name.
  void KeepExisting() { replaceExisting_ = false; }

  // Opens the destination (output_file.h). False, with one line in `error`, when it cannot
  // be written.
  bool Open(std::string& error) override;
  void Attach(platform::Machine& machine) override { machine.AddAudioSink(this); }

  // The first block fixes the file's rate and channel count; blocks of another format (a
  // second card playing at the same time) are left out. A failing write removes the
  // temporary file and stops the virtual PC (MachineStopped, exit code 1) with one line
  // that says why.
  // The file begins with the first block that comes instead of at power-on (a clip cut from
  // the middle of the show); called before that block.
  void BeginWithFirstBlock() { anchorAtFirstBlock_ = true; }
  void BeginAt(platform::Ticks) override { BeginWithFirstBlock(); }
  // The file leaves out the sound before `start`: it is exactly the rest of the file that the
  // whole run gives, from the frame nearest that moment on. Called before the first block.
  void LeaveOutBefore(platform::Ticks start) { dropBefore_ = start; }
  void Audio(const platform::Sound& sound) override;

  // Pads with silence up to `end` (unless kNever, the moment the run ended), completes the
  // header and renames the file into place. False, with one line in `error`, when that
  // fails; a failure already reported by a stop is not reported again.
  bool Finish(platform::Ticks end, std::string& error) override;
  void Discard() override;
  // The sound up to a failure is kept.
  bool KeptWhenRunFails() const override { return true; }

  uint32_t rate() const { return rate_; }
  int channels() const { return channels_; }
  uint64_t framesWritten() const { return frames_; }
  uint64_t blocksLeftOut() const { return blocksLeftOut_; }

 private:
  bool WriteBytes(const void* data, size_t bytes);
  bool WriteSilence(uint64_t frames);
  bool Flush();
  bool WriteHeader(uint64_t dataBytes);
  void HeaderBytes(uint8_t* header, uint64_t dataBytes) const;
  bool StartStream();
  // The header can be completed at the end (a file, or a stream that can seek back).
  bool SizesKnown() const { return !out_.streaming() || out_.seekable(); }
  // The frame index a moment falls on, counted from the last block's start.
  int64_t FrameAt(platform::Ticks time) const;
  [[noreturn]] void Fail(const std::string& reason);
  // Of `frames` frames from the present one on, how many fall before the file's first.
  uint64_t FramesDropped(uint64_t frames) const;
  uint64_t FramesInFile() const;
  void DropFramesFor(uint32_t rate);

  std::string path_;
  std::string program_;
  bool replaceExisting_ = true;
  OutputFile out_;
  int fd_ = -1;
  bool finished_ = false;
  bool failedAndReported_ = false;
  std::vector<uint8_t> buffer_;

  bool started_ = false;
  uint32_t rate_ = 22222;
  int channels_ = 1;
  uint64_t frames_ = 0;
  platform::Ticks anchorTime_ = 0;
  uint64_t anchorFrame_ = 0;
  bool anchorAtFirstBlock_ = false;
  platform::Ticks dropBefore_ = 0;
  uint64_t dropFrames_ = 0;
  uint64_t blocksLeftOut_ = 0;
};

}  // namespace zirv::host
