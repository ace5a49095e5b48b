// The steps of a load, usable on a buffer that holds the first 1,084 bytes of a file, and
// the buffers the loader reads through.
#pragma once

#include <cstdint>

namespace zirv::player {

constexpr uint16_t kFileBufferBytes = 8192;
constexpr uint16_t kCellBufferBytes = 10240;
// Where the patterns of a 15-sample file begin (31-sample files: right after the head).
constexpr uint32_t kShortLayoutPatternOffset = 600;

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

// Empties the sample table: every entry names no sample and has the middle-C rate 8363.
void ClearSampleRecords();

}  // namespace zirv::player
