// Reading a MOD file into the module model: header, sample table, converted patterns, and
// the sample data handed to the card's upload routine.
#pragma once

#include <cstdint>
#include <string_view>

namespace zirv::player {

// Bytes of the file read before anything is decided: title, 31 sample headers, song length,
// order list and tag.
constexpr uint16_t kModuleHeadBytes = 1084;
constexpr uint16_t kFileBufferBytes = 8192;
constexpr uint16_t kCellBufferBytes = 10240;
// Where the patterns of a 15-sample file begin (31-sample files: right after the head).
constexpr uint32_t kShortLayoutPatternOffset = 600;
// The most the loader ever reads of a file: the head of the 31-sample layout, 128 patterns
// (order entries go up to 127) of 64 rows of 32 channels of 4-byte cells, and 31 samples of
// the longest length a word of words can give (65,535 words, 131,070 bytes). 5,112,830 bytes.
constexpr uint32_t kLargestModuleBytes =
    uint32_t(kModuleHeadBytes) + 128u * 64u * 32u * 4u + 31u * 131070u;

// Loads a module; afterwards loadError tells the outcome and moduleLoaded is 1 on success.
void LoadModule(std::string_view path);
// Stops the replay and releases the loaded module.
void FreeModule();

// The pieces of a load, usable on a buffer that holds the first 1,084 bytes of a file.
// Fills moduleHeader, orderList and patternCount, or sets loadError.
void ParseModuleHeader(const uint8_t* head);
// Fills the sample table from the sample headers of a parsed head.
void ParseSampleHeaders(const uint8_t* head);
// Converts one raw pattern (64 rows of 4-byte cells) into 5-byte NoteCells.
void ConvertCells(const uint8_t* raw, uint8_t* cells, uint16_t channelCount);
// The note code nearest to a file period (1..4095).
uint8_t NoteForPeriod(uint16_t period);

// The channel count a tag gives and whether it selects the 31-sample layout. The count may be
// 0 or negative for a malformed tag.
struct TagLayout {
  int32_t channelCount = 4;
  bool longLayout = false;
};
TagLayout LayoutForTag(const uint8_t tag[4]);

}  // namespace zirv::player
