// Copying the module's samples into the card's DRAM as the loader hands them over: one after
// another from address 16, each followed by two bytes that let the card's interpolation and
// loop run cleanly (zeros after a one-shot sample, the loop's first byte after a loop).
#pragma once

#include <array>
#include <cstdint>

namespace zirv::sound {

// Bytes of the module file moved to the card at once.
constexpr uint16_t kGusUploadPiece = 4096;

struct GusSampleStore {
  std::array<uint32_t, 32> sampleDramStart{};
  // 1 when the sample (with the bytes after it) lies inside the card's DRAM. A sample that
  // would run past the end of DRAM is not stored, and its notes stay silent.
  std::array<uint8_t, 32> sampleInDram{};
  // The transfer buffer the file's sample data passes through on its way to the card.
  std::array<uint8_t, kGusUploadPiece> transfer{};
};

extern GusSampleStore gusSampleStore;

// Writes `count` bytes from `source` to DRAM from `address` on, each less `bias` (mod 256).
// With the card's own timer running it is stopped for the block and restarted at 625 Hz.
void GusUploadBlock(const uint8_t* source, uint32_t address, uint32_t count, uint8_t bias);
// The loader's upload for the card family: the sample `number` from the open file.
void UploadSampleToDram(uint16_t file, uint32_t& sampleStorePos, uint8_t number,
                        uint8_t sampleBias);

}  // namespace zirv::sound
