// Reads the 16-bit PCM WAV files the virtual PC's WAV sink writes (one 44-byte header, then
// the samples), for tests that check what a card played.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zirv::test_support {

struct WavFile {
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0, riffSize = 0, dataSize = 0;
  std::vector<int16_t> samples;
  std::vector<uint8_t> bytes;  // the whole file
};

// An empty result when the file is missing or shorter than a header.
inline WavFile ReadWavFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  WavFile w;
  w.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::vector<uint8_t>& b = w.bytes;
  if (b.size() < 44) return w;
  auto u16 = [&](size_t i) { return uint16_t(b[i] | (b[i + 1] << 8)); };
  auto u32 = [&](size_t i) { return uint32_t(u16(i) | (uint32_t(u16(i + 2)) << 16)); };
  w.riffSize = u32(4);
  w.format = u16(20);
  w.channels = u16(22);
  w.rate = u32(24);
  w.bits = u16(34);
  w.dataSize = u32(40);
  for (size_t i = 44; i + 1 < b.size(); i += 2) w.samples.push_back(int16_t(u16(i)));
  return w;
}

}  // namespace zirv::test_support
