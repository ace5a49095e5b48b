// The head of a module file: the tag that decides layout and channel count, the song length
// and order list, and the sample headers.
#include <algorithm>

#include "player/internal/module_loading.h"
#include "player/module_model.h"

namespace zirv::player {

namespace {

constexpr uint16_t kTagOffset = 1080;
constexpr uint16_t kSampleHeadersOffset = 20;
constexpr uint16_t kSampleHeaderBytes = 30;
constexpr int32_t kUnreadableCount = 32;

uint16_t BigEndianWord(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

bool IsDecimalDigit(uint8_t c) { return c >= '0' && c <= '9'; }

int32_t HexDigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a short text as a whole number the way the tags were meant to be read: leading blanks,
// then an optional sign and decimal digits, or a dollar sign and hexadecimal digits, and
// nothing after them. Gives false when the text is not such a number.
bool ReadTagNumber(const uint8_t* text, uint16_t length, int32_t& value) {
  uint16_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  if (i == length) return false;
  int32_t result = 0;
  if (text[i] == '$') {
    ++i;
    if (i == length) return false;
    for (; i < length; ++i) {
      int32_t digit = HexDigitValue(text[i]);
      if (digit < 0) return false;
      result = result * 16 + digit;
    }
    value = result;
    return true;
  }
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
    if (i == length) return false;
  }
  for (; i < length; ++i) {
    if (!IsDecimalDigit(text[i])) return false;
    result = result * 10 + (text[i] - '0');
  }
  value = negative ? -result : result;
  return true;
}

}  // namespace

TagLayout LayoutForTag(const uint8_t tag[4]) {
  auto is = [&](uint16_t from, const char* text) {
    for (uint16_t i = 0; text[i] != 0; ++i) {
      if (tag[from + i] != uint8_t(text[i])) return false;
    }
    return true;
  };
  TagLayout layout;
  if (is(0, "M.K.") || is(0, "M!K!")) {
    layout = {4, true};
  } else if (is(1, "CHN")) {
    layout = {IsDecimalDigit(tag[0]) ? int32_t(tag[0] - '0') : kUnreadableCount, true};
  } else if (is(2, "CH")) {
    int32_t count = kUnreadableCount;
    if (!ReadTagNumber(tag, 2, count)) count = kUnreadableCount;
    layout = {count, true};
  }
  return layout;
}

void ParseModuleHeader(const uint8_t* head) {
  ModuleHeader& header = model.moduleHeader;
  header = ModuleHeader{};
  header.sampleCount = 31;
  std::copy_n(head + kTagOffset, 4, header.moduleTag.begin());

  TagLayout layout = LayoutForTag(header.moduleTag.data());
  // A tag may promise more channels than the player has, or none at all: neither can be
  // played, so both are refused the same way.
  if (layout.channelCount > int32_t(kMaxChannels) || layout.channelCount < 1) {
    model.loadError = LoadTooManyChannels;
    return;
  }
  header.channelCount = uint16_t(layout.channelCount);

  const uint8_t* orders;
  if (layout.longLayout) {
    header.songLength = head[950];
    orders = head + 952;
  } else {
    header.sampleCount = 15;
    header.songLength = head[470];
    orders = head + 472;
    header.channelCount = 4;
  }
  std::copy_n(orders, 128, model.orderList.begin());

  uint8_t largest = 0;
  for (uint16_t i = 0; i < 128; ++i) {
    if (model.orderList[i] > 127) {
      model.loadError = LoadBadFile;
      return;
    }
    largest = std::max(largest, model.orderList[i]);
  }

  for (uint16_t c = 0; c < header.initialPan.size(); ++c) {
    header.initialPan[c] = defaultPan[c % defaultPan.size()];
  }
  header.initialSpeed = 6;
  header.initialTempo = 125;
  header.skipSampleHead = 1;
  model.patternCount = uint16_t(largest + 1);
}

void ParseSampleHeaders(const uint8_t* head) {
  ClearSampleRecords();
  for (uint16_t i = 1; i <= model.moduleHeader.sampleCount; ++i) {
    const uint8_t* h = head + kSampleHeadersOffset + kSampleHeaderBytes * (i - 1);
    SampleRecord& s = model.sampleRecords[i];
    s.length = uint32_t(BigEndianWord(h + 22)) * 2u;
    // Only 16 finetunes exist; a wider byte keeps the nibble that trackers store.
    s.finetune = uint8_t(h[24] & 0x0F);
    s.middleCRate = finetuneRates[s.finetune];
    s.volume = std::min<uint8_t>(h[25], 64);
    uint32_t loopStart = uint32_t(BigEndianWord(h + 26)) * 2u;
    uint32_t loopLength = uint32_t(BigEndianWord(h + 28)) * 2u;
    if (loopLength < 3) {
      s.loopStart = 0;
      s.loopEnd = 0;
    } else {
      s.looped = 1;
      s.loopStart = loopStart;
      s.loopEnd = loopStart + loopLength;
    }
    if (s.loopEnd > s.length) s.loopEnd = s.length;
    // A loop that begins at or after the sample's end has nothing to repeat.
    if (s.looped && s.loopStart >= s.loopEnd) {
      s.looped = 0;
      s.loopStart = 0;
      s.loopEnd = 0;
    }
    s.present = 1;
  }
}

}  // namespace zirv::player
