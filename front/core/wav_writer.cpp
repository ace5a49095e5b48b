#include "front/core/wav_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/face.h"

namespace zirv::host {

namespace {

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
      if (count) std::memcpy(bytes, samples, count * 2);
      return;
    }
  }
  for (size_t i = 0; i < count; ++i) Put16(bytes + 2 * i, uint16_t(samples[i]));
}

WavWriter::WavWriter(std::string path, std::string program)
    : path_(std::move(path)), program_(std::move(program)) {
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
  uint8_t header[kHeaderBytes] = {};
  if (!WriteBytes(header, sizeof header) || !Flush()) {
    error = "cannot write " + Shown(path_) + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  return true;
}

void WavWriter::Discard() {
  out_.Discard();
  fd_ = -1;
  buffer_.clear();
}

void WavWriter::Fail(const std::string& reason) {
  Discard();
  failedAndReported_ = true;
  throw platform::MachineStopped{1, program_ + ": cannot write " + Shown(path_) + ": " + reason};
}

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

uint64_t WavWriter::FramesDropped(uint64_t frames) const {
  return frames_ >= dropFrames_ ? 0 : std::min(frames, dropFrames_ - frames_);
}

uint64_t WavWriter::FramesInFile() const {
  return frames_ >= dropFrames_ ? frames_ - dropFrames_ : 0;
}

bool WavWriter::WriteSilence(uint64_t frames) {
  static const uint8_t zeros[4096] = {};
  uint64_t bytes = (frames - FramesDropped(frames)) * uint64_t(channels_) * 2;
  while (bytes > 0) {
    size_t piece = size_t(std::min<uint64_t>(bytes, sizeof zeros));
    if (!WriteBytes(zeros, piece)) return false;
    bytes -= piece;
  }
  frames_ += frames;
  return true;
}

void WavWriter::HeaderBytes(uint8_t* h, uint64_t dataBytes) const {
  const uint32_t riffSize = dataBytes == kStreamingSize ? 0xFFFFFFFFu : uint32_t(36 + dataBytes);
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, riffSize);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, uint16_t(channels_));
  Put32(h + 24, rate_);
  Put32(h + 28, rate_ * uint32_t(channels_) * 2);
  Put16(h + 32, uint16_t(channels_ * 2));
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, uint32_t(dataBytes));
}

void WavWriter::DropFramesFor(uint32_t rate) {
  const __int128 scaled = __int128(dropBefore_) * rate + platform::kPitHz / 2;
  dropFrames_ = uint64_t(scaled / platform::kPitHz);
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
    ssize_t n = pwrite(fd_, h + done, sizeof h - done, out_.startOffset() + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

int64_t WavWriter::FrameAt(platform::Ticks time) const {
  // Rounded to the nearest frame. Counting from the last block's start keeps consecutive
  // blocks back to back although the rate in the header is the card's rate in whole hertz.
  __int128 delta = __int128(time) - __int128(anchorTime_);
  __int128 scaled = delta * rate_;
  __int128 half = platform::kPitHz / 2;
  __int128 frames =
      scaled >= 0 ? (scaled + half) / platform::kPitHz : -((-scaled + half) / platform::kPitHz);
  return int64_t(anchorFrame_) + int64_t(frames);
}

void WavWriter::Audio(const platform::Sound& sound) {
  const auto [time, rate, channels, samples, frames, card] = sound;
  if (fd_ < 0 || finished_ || frames == 0) return;
  if (!started_) {
    started_ = true;
    rate_ = rate;
    channels_ = channels;
    if (anchorAtFirstBlock_) anchorTime_ = time;
    DropFramesFor(rate);
    if (!StartStream()) Fail(std::strerror(errno));
  } else if (rate != rate_ || channels != channels_) {
    ++blocksLeftOut_;
    return;
  }
  int64_t target = FrameAt(time);
  size_t skip = 0;
  uint64_t silence = 0;
  if (target > int64_t(frames_)) {
    silence = uint64_t(target) - frames_;
  } else if (target < int64_t(frames_)) {
    // Time already written (another source overlapping): keep what is there.
    skip = size_t(std::min<uint64_t>(frames, frames_ - uint64_t(target)));
  }
  const uint64_t frameBytes = uint64_t(channels_) * 2;
  if (SizesKnown() && (frames_ + silence + (frames - skip)) * frameBytes > kMaxDataBytes) {
    Fail("the sound is too long for a WAV file");
  }
  if (!WriteSilence(silence)) Fail(std::strerror(errno));
  uint8_t bytes[2048];
  const size_t dropped = size_t(FramesDropped(frames - skip));
  const size_t values = (frames - skip - dropped) * size_t(channels_);
  const int16_t* from = samples + (skip + dropped) * size_t(channels_);
  for (size_t done = 0; done < values;) {
    const size_t run = std::min(values - done, sizeof bytes / 2);
    PutSamples16(bytes, from + done, run);
    if (!WriteBytes(bytes, run * 2)) Fail(std::strerror(errno));
    done += run;
  }
  frames_ += frames - skip;
  anchorTime_ = time;
  anchorFrame_ = uint64_t(target);
}

bool WavWriter::Finish(platform::Ticks end, std::string& error) {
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
    DropFramesFor(rate_);
    if (!StartStream()) return fail(std::strerror(errno));
  }
  if (end != platform::kNever) {
    int64_t target = FrameAt(end);
    if (target > int64_t(frames_)) {
      uint64_t silence = uint64_t(target) - frames_;
      if (SizesKnown() && (frames_ + silence) * uint64_t(channels_) * 2 > kMaxDataBytes) {
        return fail("the sound is too long for a WAV file");
      }
      if (!WriteSilence(silence)) return fail(std::strerror(errno));
    }
  }
  if (!Flush() || !WriteHeader(FramesInFile() * uint64_t(channels_) * 2) ||
      (!out_.streaming() && fsync(fd_) != 0)) {
    return fail(std::strerror(errno));
  }
  fd_ = -1;
  if (!out_.Commit(error)) {
    Discard();
    finished_ = true;
    return false;
  }
  finished_ = true;
  return true;
}

}  // namespace zirv::host
