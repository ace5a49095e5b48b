/*
 * Turns the sound blocks it is sent into a 16-bit PCM WAV. Audio asks the time line where a block
 * belongs, writes the silence before it and then its samples; both go through WriteBytes into one
 * buffer that Flush empties into the output file. Where the sizes can be filled in later, Open
 * puts down an empty header and Finish writes over it; otherwise the header goes out just before
 * the first sound. Open must come first, since Audio ignores blocks while there is no descriptor.
 * A failure in Audio throws, while Open and Finish return false with a message.
 */
#include "front/core/wav_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "front/core/stop_signals.h"
#include "platform/face.h"

namespace zirv::host {

namespace {

// 12 bytes of RIFF header, 24 of the format chunk and 8 that open the data chunk.
constexpr size_t kHeaderBytes = 44;
constexpr size_t kFlushBytes = 1 << 16;
// RIFF sizes are 32 bits: the data may not make the file's chunk size pass 4 GB.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;
// The sizes of a stream whose length is not known while it is written, as streaming tools
// write them.
constexpr uint64_t kStreamingSize = 0xFFFFFFFFull;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void PutSamples16(uint8_t* bytes, const int16_t* samples, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    if (pc::HostVectorLevel() != pc::VectorLevel::Portable) {
      // The test for zero keeps memcpy from being called with a null pointer, which is undefined
      // even for no bytes.
      if (count) std::memcpy(bytes, samples, count * 2);
      return;
    }
  }
  for (size_t i = 0; i < count; ++i) Put16(bytes + 2 * i, uint16_t(samples[i]));
}

WavWriter::WavWriter(std::string path, std::string program)
    : path_(std::move(path)), program_(std::move(program)) {
  // WriteBytes appends before it looks at the size, so the buffer can pass the limit by one piece;
  // the largest piece is WriteSilence's 4096 bytes, and the vector need not grow.
  buffer_.reserve(kFlushBytes + 4096);
}

WavWriter::~WavWriter() {
  if (!finished_) Discard();
}

bool WavWriter::Open(std::string& error) {
  if (!out_.Open(path_, error, replaceExisting_)) return false;
  fd_ = out_.fd();
  // A stream gets its header with the first block, which fixes the format; a file's header
  // is a placeholder until Finish knows the sizes.
  if (!SizesKnown()) return true;
  // Flushed at once, so that a destination that takes no bytes fails here and not in the middle of
  // the run. The samples then follow from byte 44 on.
  uint8_t header[kHeaderBytes] = {};
  if (!WriteBytes(header, sizeof header) || !Flush()) {
    error = "cannot write " + Shown(path_) + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  return true;
}

void WavWriter::Discard() {
  // The entry refers to the descriptor and the temporary file, so it goes before out_ gives them
  // up. After Fail this runs again from the destructor, with the slot already at -1.
  RemoveAbruptEndWav(abruptSlot_);
  abruptSlot_ = -1;
  out_.Discard();
  fd_ = -1;
  buffer_.clear();
}

void WavWriter::Fail(const std::string& reason) {
  // `reason` was made from errno before this call, so the clean-up cannot change what is reported.
  Discard();
  failedAndReported_ = true;
  // Named by its option: the file may be standard output, whose reader went away.
  const std::string where = path_ == "-" ? "standard output" : Shown(path_);
  throw platform::MachineStopped{
      1, program_ + ": --wav " + Shown(path_) + ": cannot write " + where + ": " + reason};
}

// True may mean that the bytes are just buffered: a failing write can show up in a later call, at
// the latest in Finish's Flush.
bool WavWriter::WriteBytes(const void* data, size_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  buffer_.insert(buffer_.end(), p, p + bytes);
  return buffer_.size() < kFlushBytes || Flush();
}

bool WavWriter::Flush() {
  if (!out_.WriteAll(buffer_.data(), buffer_.size())) return false;
  buffer_.clear();
  return true;
}

// Silence and samples use up the same count. With 1000 frames left to drop, 600 of silence vanish
// whole, then a block of 700 loses its first 400 and 300 are written.
uint64_t WavWriter::Dropped(uint64_t frames) {
  const uint64_t dropped = std::min(frames, dropLeft_);
  dropLeft_ -= dropped;
  droppedFrames_ += dropped;
  return dropped;
}

void WavWriter::DropFramesFor(uint32_t rate) {
  // Half the divisor is added to round to the nearest frame, and 128 bits keep the product of
  // ticks and rate from overflowing. Two seconds of ticks at 22222 Hz give 44444 frames.
  const __int128 scaled = __int128(dropBefore_) * rate + platform::kPitHz / 2;
  dropLeft_ = uint64_t(scaled / platform::kPitHz);
}

bool WavWriter::WriteSilence(uint64_t frames) {
  static const uint8_t zeros[4096] = {};
  // Zero is silence in signed 16-bit samples. 3000 stereo frames are 12000 bytes, written as 4096,
  // 4096 and 3808.
  uint64_t bytes = (frames - Dropped(frames)) * uint64_t(channels()) * 2;
  while (bytes > 0) {
    size_t piece = size_t(std::min<uint64_t>(bytes, sizeof zeros));
    if (!WriteBytes(zeros, piece)) return false;
    bytes -= piece;
  }
  return true;
}

bool WavWriter::WriteSamples(const int16_t* samples, size_t frames) {
  uint8_t bytes[2048];
  const size_t dropped = size_t(Dropped(frames));
  // Channels are interleaved, so one frame is channels() values; moving by whole frames keeps left
  // and right in their places.
  samples += dropped * size_t(channels());
  const size_t values = (frames - dropped) * size_t(channels());
  for (size_t done = 0; done < values;) {
    const size_t run = std::min(values - done, sizeof bytes / 2);
    PutSamples16(bytes, samples + done, run);
    if (!WriteBytes(bytes, run * 2)) return false;
    done += run;
  }
  return true;
}

bool WavWriter::Fits() const {
  // A stream's sizes are not counted, so it may go on.
  return !SizesKnown() || timeline_.placed() * uint64_t(channels()) * 2 <= kMaxDataBytes;
}

void WavWriter::HeaderBytes(uint8_t* h, uint64_t dataBytes) const {
  // Adding 36 to the streaming size would wrap round to 35 in 32 bits, so that case is set by
  // hand. For other sizes Fits keeps the sum within range.
  const uint32_t riffSize = dataBytes == kStreamingSize ? 0xFFFFFFFFu : uint32_t(36 + dataBytes);
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, riffSize);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, uint16_t(channels()));
  Put32(h + 24, rate());
  // Bytes per second, then bytes per frame: 22222 Hz mono gives 44444 and 2.
  Put32(h + 28, rate() * uint32_t(channels()) * 2);
  Put16(h + 32, uint16_t(channels() * 2));
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, uint32_t(dataBytes));
}

void WavWriter::KeepOnAbruptEnd() {
  // A file's bytes can be made a whole WAV at any moment; a stream's are one already.
  if (out_.streaming() || out_.temporaryPath().empty()) return;
  uint8_t h[kHeaderBytes];
  // The data size is still unknown, so the header says 0; rate and channels are already those of
  // the first block.
  HeaderBytes(h, 0);
  abruptSlot_ = AddAbruptEndWav(fd_, h, uint32_t(channels()) * 2, out_.temporaryPath(), path_,
                                Shown(path_), replaceExisting_);
}

bool WavWriter::StartStream() {
  if (SizesKnown()) return true;
  // The length is unknown while a stream is written: the sizes say so.
  uint8_t h[kHeaderBytes];
  HeaderBytes(h, kStreamingSize);
  return WriteBytes(h, sizeof h);
}

bool WavWriter::WriteHeader(uint64_t dataBytes) {
  // A stream cannot go back: its header went out before its first sample.
  if (!SizesKnown()) return true;
  uint8_t h[kHeaderBytes];
  HeaderBytes(h, dataBytes);
  size_t done = 0;
  while (done < sizeof h) {
    // Counted from startOffset, as a seekable stream need not begin at byte 0 of its file. pwrite
    // may take fewer bytes than asked, hence the loop.
    ssize_t n = pwrite(fd_, h + done, sizeof h - done, out_.startOffset() + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

void WavWriter::Audio(const platform::Sound& sound) {
  if (fd_ < 0 || finished_) return;
  const SoundTimeline::Placement placement = timeline_.Place(sound);
  if (!placement.kept) return;
  if (!started_) {
    started_ = true;
    // Rate and channel count are settled once the first block is placed. The drop count needs that
    // rate, and a stream's header must enter the buffer before any sample.
    DropFramesFor(rate());
    if (!StartStream()) Fail(std::strerror(errno));
    KeepOnAbruptEnd();
  }
  if (!Fits()) Fail("the sound is too long for a WAV file");
  if (!WriteSilence(placement.silence)) Fail(std::strerror(errno));
  // The time line may pass over the first `skip` frames of a block; a frame is one value for each
  // channel.
  const int16_t* from = sound.samples + placement.skip * size_t(channels());
  if (!WriteSamples(from, placement.frames)) Fail(std::strerror(errno));
}

std::string WavWriter::Note() const {
  std::string note =
      timeline_.LeftOutNote(path_ == "-" ? "the WAV on standard output" : Shown(path_));
  if (!out_.renamedFrom().empty()) {
    note += (note.empty() ? "" : "; ") + Shown(out_.renamedFrom()) +
            " appeared during the run, so the sound is in " + Shown(out_.path());
  }
  return note;
}

bool WavWriter::Finish(platform::Ticks end, std::string& error) {
  // The stop has already told the user, so true here avoids a second message; it does not mean
  // that a file exists.
  if (failedAndReported_) return true;
  if (finished_) return true;
  auto fail = [&](const std::string& reason) {
    error = "cannot write " + Shown(path_) + ": " + reason;
    Discard();
    finished_ = true;
    return false;
  };
  if (fd_ < 0) return fail("the file was never opened");
  if (!started_) {
    // No sound came: the file is silence in the default format.
    started_ = true;
    DropFramesFor(rate());
    if (!StartStream()) return fail(std::strerror(errno));
  }
  if (end != platform::kNever) {
    const uint64_t silence = timeline_.PadTo(end);
    if (!Fits()) return fail("the sound is too long for a WAV file");
    if (!WriteSilence(silence)) return fail(std::strerror(errno));
  }
  // The data size leaves out the dropped frames, which the time line still counts: 100000 placed
  // and 22222 dropped in mono make 155556 bytes. fsync comes before Commit, so that the final name
  // does not appear ahead of its data; a pipe or terminal cannot be synced, so streams skip it.
  if (!Flush() || !WriteHeader((timeline_.placed() - droppedFrames_) * uint64_t(channels()) * 2) ||
      (!out_.streaming() && fsync(fd_) != 0)) {
    return fail(std::strerror(errno));
  }
  fd_ = -1;
  // Taken out before Commit, because the entry names the temporary path that Commit renames away.
  RemoveAbruptEndWav(abruptSlot_);
  abruptSlot_ = -1;
  if (!out_.Commit(error)) {
    Discard();
    finished_ = true;
    return false;
  }
  finished_ = true;
  return true;
}

}  // namespace zirv::host
