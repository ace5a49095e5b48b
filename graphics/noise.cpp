#include "graphics/noise.h"

#include <cstring>

namespace zirv::graphics {

NoiseState noiseState;

namespace {

constexpr uint32_t kGroups = kImageBytes / 4;

// Runs the generator over the image: every step gives one 32-bit output word covering four
// pixels (lowest byte first) and the next state, whose low half is incremented without
// carrying into the high half.
template <class Store>
void RunNoise(uint8_t* pixels, uint16_t mask, Store store) {
  uint32_t pattern = uint32_t(mask) * 0x10001u;
  uint32_t s = (uint32_t(noiseState.noiseHigh) << 16) | noiseState.noiseSeed;
  for (uint32_t k = 0; k < kGroups; ++k) {
    uint64_t product = uint64_t(s) * kNoiseMultiplier;
    uint32_t word = uint32_t(product >> 32) & pattern;
    uint32_t low = uint32_t(product);
    s = (low & 0xFFFF0000u) | ((low + 1u) & 0xFFFFu);
    store(pixels + 4 * k, word);
  }
  noiseState.noiseSeed = uint16_t(s);
  noiseState.noiseHigh = uint16_t(s >> 16);
}

uint32_t LoadWord(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void StoreWord(uint8_t* p, uint32_t word) {
  p[0] = uint8_t(word);
  p[1] = uint8_t(word >> 8);
  p[2] = uint8_t(word >> 16);
  p[3] = uint8_t(word >> 24);
}

// Four byte additions in one word without a carry from one pixel into the next.
uint32_t AddBytesOfWords(uint32_t a, uint32_t b) {
  uint32_t low7 = (a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu);
  return low7 ^ ((a ^ b) & 0x80808080u);
}

}  // namespace

void FillNoise(BufferHandle buffer, uint16_t mask) {
  RunNoise(BufferBase(buffer), mask, [](uint8_t* p, uint32_t word) { StoreWord(p, word); });
}

void AddNoise(BufferHandle buffer, uint16_t mask) {
  RunNoise(BufferBase(buffer), mask,
           [](uint8_t* p, uint32_t word) { StoreWord(p, AddBytesOfWords(LoadWord(p), word)); });
}

}  // namespace zirv::graphics
