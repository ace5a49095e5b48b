// Reading a MOD file into the module model: header, sample table, converted patterns, and
// the sample data handed to the card's upload routine.
#pragma once

#include <cstdint>
#include <string_view>

namespace zirv::player {

// Bytes of the file read before anything is decided: title, 31 sample headers, song length,
// order list and tag.
constexpr uint16_t kModuleHeadBytes = 1084;
// The most the loader ever reads of a file: the head of the 31-sample layout, 128 patterns
// (order entries go up to 127) of 64 rows of 32 channels of 4-byte cells, and 31 samples of
// the longest length a word of words can give (65,535 words, 131,070 bytes). 5,112,830 bytes.
constexpr uint32_t kLargestModuleBytes =
    uint32_t(kModuleHeadBytes) + 128u * 64u * 32u * 4u + 31u * 131070u;

// Loads a module; afterwards loadError tells the outcome and moduleLoaded is 1 on success.
void LoadModule(std::string_view path);
// Stops the replay and releases the loaded module.
void FreeModule();

}  // namespace zirv::player
