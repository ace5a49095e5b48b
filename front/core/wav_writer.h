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
#include "front/core/sound_timeline.h"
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

  // The file begins with the first block that comes instead of at power-on (a clip cut from
  // the middle of the show); called before that block.
  void BeginAt(platform::Ticks) override { timeline_.StartWithFirstBlock(); }
  // The file leaves out the sound before `start`: it is exactly the rest of the file that the
  // whole run gives, from the frame nearest that moment on. Called before the first block.
  void LeaveOutBefore(platform::Ticks start) { dropBefore_ = start; }
  // The blocks go where the sound's time line puts them (sound_timeline.h): the first card's
  // first block fixes the file's rate and channel count, and a second card's sound is left
  // out. A failing write removes the temporary file and stops the virtual PC
  // (MachineStopped, exit code 1) with one line that says why.
  void Audio(const platform::Sound& sound) override;

  // Pads with silence up to `end` (unless kNever, the moment the run ended), completes the
  // header and renames the file into place. False, with one line in `error`, when that
  // fails; a failure already reported by a stop is not reported again.
  bool Finish(platform::Ticks end, std::string& error) override;
  void Discard() override;
  // The sound up to a failure is kept.
  bool KeptWhenRunFails() const override { return true; }
  // What the time line left out, once the file is finished.
  std::string Note() const override;

  uint32_t rate() const { return timeline_.rate(); }
  int channels() const { return timeline_.channels(); }
  uint64_t framesWritten() const { return timeline_.placed(); }
  const SoundTimeline& timeline() const { return timeline_; }

 private:
  bool WriteBytes(const void* data, size_t bytes);
  bool WriteSilence(uint64_t frames);
  bool WriteSamples(const int16_t* samples, size_t frames);
  // Whether what is placed keeps the data within a WAV file's 4 GB.
  bool Fits() const;
  bool Flush();
  bool WriteHeader(uint64_t dataBytes);
  void HeaderBytes(uint8_t* header, uint64_t dataBytes) const;
  bool StartStream();
  // From the first block on, a second Ctrl+C keeps the file with the sound it holds.
  void KeepOnAbruptEnd();
  // The header can be completed at the end (a file, or a stream that can seek back).
  bool SizesKnown() const { return !out_.streaming() || out_.seekable(); }
  [[noreturn]] void Fail(const std::string& reason);
  // Of `frames` frames about to be written, how many still fall before the file's first.
  uint64_t Dropped(uint64_t frames);
  void DropFramesFor(uint32_t rate);

  std::string path_;
  std::string program_;
  bool replaceExisting_ = true;
  OutputFile out_;
  int fd_ = -1;
  bool finished_ = false;
  bool failedAndReported_ = false;
  int abruptSlot_ = -1;
  std::vector<uint8_t> buffer_;

  bool started_ = false;  // the stream's header is out (or the file's placeholder holds it)
  // A run without sound gives a file of silence in the Sound Blaster's format.
  SoundTimeline timeline_{22222, 1};
  platform::Ticks dropBefore_ = 0;  // LeaveOutBefore
  uint64_t dropLeft_ = 0;
  uint64_t droppedFrames_ = 0;
};

}  // namespace zirv::host
