/*
 * Builds the whole WAV file in memory, a 44-byte header and then the samples, low byte first, and
 * leaves the writing and the result to WriteFileIfChanged.
 */
#include "wav_writer.h"

#include "source_writer.h"

namespace zirv::content {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t((v >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

}  // namespace

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint16_t channels,
              uint32_t rate) {
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out the tag and itself, 8 of the 44 header bytes.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, channels);
  Put32(out, rate);
  // Bytes per second: 44,100 Hz in stereo gives 176,400.
  Put32(out, rate * channels * 2);
  Put16(out, uint32_t(channels * 2));
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (int16_t s : samples) Put16(out, uint16_t(s));
  return WriteFileIfChanged(path, out);
}

}  // namespace zirv::content
