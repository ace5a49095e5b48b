/*
 * Works out from a module's head how long the file claims to be, and which of its rows jump out of
 * the song. ReadLayout looks for a tag first, since that settles where the order list lies and how
 * many sample headers follow the title; RowsLeavingTheSong then takes that layout to find each
 * pattern's cells. No state is kept, but both index the head unchecked, so the caller must have
 * made sure of kShortHeadBytes.
 */
#include "tools/zirv-play/host/module_layout.h"

#include <algorithm>

namespace zirv::play {

namespace {

// Lies inside the loader's range of 1 to 32, so a tag whose count is no number still passes as a
// 32-channel file.
constexpr int32_t kUnreadableCount = 32;

bool Digit(uint8_t c) { return c >= '0' && c <= '9'; }

int32_t HexValue(uint8_t c) {
  if (Digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The two characters of an xxCH tag: blanks, then a sign and decimal digits or a dollar sign
// and hexadecimal digits, and nothing else; 32 when they are no such number.
int32_t TwoCharacterCount(const uint8_t* t) {
  // " 8" gives 8, "$A" gives 10 and "-4" gives -4, while "1 " gives 32 because a blank after a
  // digit is not skipped.
  size_t i = 0;
  while (i < 2 && t[i] == ' ') ++i;
  if (i == 2) return kUnreadableCount;
  int32_t value = 0;
  if (t[i] == '$') {
    if (++i == 2) return kUnreadableCount;
    for (; i < 2; ++i) {
      const int32_t d = HexValue(t[i]);
      if (d < 0) return kUnreadableCount;
      value = value * 16 + d;
    }
    return value;
  }
  bool negative = false;
  if (t[i] == '+' || t[i] == '-') {
    negative = t[i] == '-';
    if (++i == 2) return kUnreadableCount;
  }
  for (; i < 2; ++i) {
    if (!Digit(t[i])) return kUnreadableCount;
    value = value * 10 + (t[i] - '0');
  }
  return negative ? -value : value;
}

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

}  // namespace

// Leaves `channels` untouched when it gives false.
bool ChannelsOfTag(const uint8_t tag[4], int32_t& channels) {
  if ((tag[0] == 'M' && tag[2] == 'K' &&
       ((tag[1] == '.' && tag[3] == '.') || (tag[1] == '!' && tag[3] == '!')))) {
    channels = 4;
  } else if (tag[1] == 'C' && tag[2] == 'H' && tag[3] == 'N') {
    channels = Digit(tag[0]) ? tag[0] - '0' : kUnreadableCount;
  } else if (tag[2] == 'C' && tag[3] == 'H') {
    channels = TwoCharacterCount(tag);
  } else {
    return false;
  }
  return true;
}

std::vector<uint16_t> RowsLeavingTheSong(const std::vector<uint8_t>& file,
                                         const DeclaredLayout& layout) {
  std::vector<uint16_t> rows;
  if (layout.channels < 1 || layout.channels > 32) return rows;
  const size_t orders = layout.tagged ? 952 : 472;
  const uint8_t songLength = file[orders - 2];
  const size_t channels = size_t(layout.channels);
  for (size_t position = 0; position < songLength && position < 128; ++position) {
    const size_t pattern = file[orders + position];
    for (size_t row = 0; row < 64; ++row) {
      const size_t at = layout.headBytes + (pattern * 64 + row) * channels * 4;
      // A row that is not wholly in the file ends this pattern, as the later rows lie further on
      // still.
      if (at + channels * 4 > file.size()) break;
      for (size_t c = 0; c < channels; ++c) {
        const uint8_t* cell = file.data() + at + c * 4;
        // The low half of the third byte is the effect and the fourth its parameter. Positions
        // count from 0, so in a song of 10 a jump to 9 stays inside and a jump to 10 leaves.
        if ((cell[2] & 0x0F) == 0x0B && cell[3] >= songLength) {
          // Position 2, row 5 becomes 133. The break keeps a row with several such jumps from
          // being listed twice.
          rows.push_back(uint16_t(position * 64 + row));
          break;
        }
      }
    }
  }
  return rows;
}

DeclaredLayout ReadLayout(const std::vector<uint8_t>& file) {
  DeclaredLayout layout;
  if (file.size() >= kLongHeadBytes) {
    int32_t channels = 0;
    if (ChannelsOfTag(file.data() + 1080, channels)) {
      layout.tagged = true;
      layout.channels = channels;
      layout.sampleCount = 31;
      layout.headBytes = kLongHeadBytes;
    }
  }
  // 20 title bytes, 30 for each sample header, then two bytes of which the first is the song
  // length: 20 + 31 * 30 + 2 = 952, or 472 with 15 samples.
  const size_t orders = layout.tagged ? 952 : 472;
  uint8_t largest = 0;
  for (size_t i = 0; i < 128; ++i) {
    const uint8_t entry = file[orders + i];
    layout.orderAbove127 = layout.orderAbove127 || entry > 127;
    largest = std::max(largest, entry);
  }
  layout.patternCount = uint16_t(largest + 1);
  // A negative count would turn into a huge number in the unsigned product below.
  const int32_t channels = std::clamp<int32_t>(layout.channels, 0, 32);
  // 64 rows of 4-byte cells make 256 bytes a channel, so a 4-channel pattern takes 1,024.
  layout.patternBytes = uint64_t(layout.patternCount) * 256u * uint64_t(channels);
  for (uint16_t i = 0; i < layout.sampleCount; ++i) {
    // Lengths are stored high byte first and in 16-bit words: bytes 10 00 (hex) mean 4,096 words,
    // or 8,192 bytes.
    layout.sampleBytes += 2u * Word(file.data() + 20 + 30 * i + 22);
  }
  return layout;
}

}  // namespace zirv::play
