// What a module file's head declares, read by the loader's rules from the host's side: the
// layout its tag gives (31 samples and a channel count, or the 15-sample file of no tag), the
// patterns its order list needs and the samples' lengths, and so the bytes the loader will
// read. Plain bytes in, numbers out: no virtual PC is needed to know them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zirv::play {

constexpr size_t kLongHeadBytes = 1084;    // title, 31 sample headers, song, orders, tag
constexpr size_t kShortHeadBytes = 600;    // title, 15 sample headers, song, orders
constexpr size_t kLoaderFirstRead = 1084;  // the loader reads this much whatever the layout

struct DeclaredLayout {
  bool tagged = false;   // a tag the loader knows: 31 samples
  int32_t channels = 4;  // as the loader reads the tag (may be out of its range)
  uint16_t sampleCount = 15;
  size_t headBytes = kShortHeadBytes;
  uint16_t patternCount = 0;  // one more than the largest of the 128 order entries
  bool orderAbove127 = false;
  uint64_t patternBytes = 0;
  uint64_t sampleBytes = 0;
  // Every byte the loader reads: head, patterns and samples.
  uint64_t declaredBytes() const { return headBytes + patternBytes + sampleBytes; }
};

// The channel count of a tag as the loader reads it: 4 for M.K. and M!K!, the digit of xCHN,
// the number of xxCH (32 when it is no number; either may be out of the loader's range).
// False when the tag is none of these.
bool ChannelsOfTag(const uint8_t tag[4], int32_t& channels);

// The rows (order position * 64 + row, within the song's length) whose position jump leads
// past the song's last position, read from a file laid out as `layout` says.
std::vector<uint16_t> RowsLeavingTheSong(const std::vector<uint8_t>& file,
                                         const DeclaredLayout& layout);

// The layout of `file`, which must hold at least kShortHeadBytes (the tag is read only when
// it holds the long head).
DeclaredLayout ReadLayout(const std::vector<uint8_t>& file);

}  // namespace zirv::play
