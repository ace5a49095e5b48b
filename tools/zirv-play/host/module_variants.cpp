/*
 * Recognises a MOD file by a tag from its table, works out how many bytes such a file must have,
 * and rewrites it in place into the M.K. or nCHN form. VariantOf picks the table entry that the
 * other two functions take. VariantDeclaredBytes reads the order list as stored, so it has to run
 * before RewriteVariant halves the entries of a pattern-pair file.
 */
#include "tools/zirv-play/host/module_variants.h"

#include <algorithm>
#include <cstring>

#include "tools/zirv-play/host/module_layout.h"

namespace zirv::play {

namespace {

constexpr size_t kTagAt = 1080;
// The title takes 20 bytes, the 31 sample heads 30 each, then come 2 more: 20 + 930 + 2 = 952. The
// 128 orders end at the tag.
constexpr size_t kOrdersAt = 952;
constexpr size_t kFourChannelPattern = 64u * 4u * 4u;

constexpr Variant kVariants[] = {
    {"FLT4", 4, false}, {"FLT8", 8, true},  {"CD81", 8, false}, {"OCTA", 8, false},
    {"TDZ1", 1, false}, {"TDZ2", 2, false}, {"TDZ3", 3, false}, {"FA04", 4, false},
    {"FA06", 6, false}, {"FA08", 8, false},
};

uint32_t LargestOrder(const std::vector<uint8_t>& file) {
  uint8_t largest = 0;
  for (size_t i = 0; i < 128; ++i) largest = std::max(largest, file[kOrdersAt + i]);
  return largest;
}

// Four-channel patterns a pattern-pair file holds: its order list names the even one of each
// pair, so the largest entry's pair is the last.
uint32_t StoredPairPatterns(const std::vector<uint8_t>& file) {
  // Rounds up to a whole pair: entry 6 gives 8, and an odd 7 gives 9 & ~1 = 8 too.
  return (LargestOrder(file) + 2u) & ~1u;
}

uint64_t SampleBytes(const std::vector<uint8_t>& file) {
  uint64_t bytes = 0;
  for (size_t i = 0; i < 31; ++i) {
    const uint8_t* h = file.data() + 20 + 30 * i + 22;
    bytes += 2u * (uint32_t(h[0]) << 8 | h[1]);
  }
  return bytes;
}

// The file must hold every stored pattern, as the copies check no bounds. A second buffer is
// needed because interleaving in place would overwrite rows still to be read. Row 1 of the first
// pair comes from offsets 16 and 1040 and lands at 32 and 48.
void JoinPatternPairs(std::vector<uint8_t>& file) {
  const uint32_t stored = StoredPairPatterns(file);
  std::vector<uint8_t> joined(size_t(stored) * kFourChannelPattern);
  const uint8_t* from = file.data() + kLongHeadBytes;
  for (uint32_t pair = 0; pair < stored / 2; ++pair) {
    const uint8_t* left = from + size_t(2 * pair) * kFourChannelPattern;
    const uint8_t* right = left + kFourChannelPattern;
    uint8_t* to = joined.data() + size_t(pair) * 2 * kFourChannelPattern;
    for (size_t row = 0; row < 64; ++row) {
      std::memcpy(to + row * 32, left + row * 16, 16);
      std::memcpy(to + row * 32 + 16, right + row * 16, 16);
    }
  }
  std::copy(joined.begin(), joined.end(), file.begin() + kLongHeadBytes);
  for (size_t i = 0; i < 128; ++i) file[kOrdersAt + i] = uint8_t(file[kOrdersAt + i] >> 1);
}

}  // namespace

const Variant* VariantOf(const std::vector<uint8_t>& file) {
  if (file.size() < kLongHeadBytes) return nullptr;
  for (const Variant& v : kVariants) {
    if (std::memcmp(file.data() + kTagAt, v.tag, 4) == 0) return &v;
  }
  return nullptr;
}

uint64_t VariantDeclaredBytes(const std::vector<uint8_t>& file, const Variant& variant) {
  // A channel takes 64 rows of 4 bytes per pattern: largest order 9 with 6 channels gives 10 * 256
  // * 6 = 15360.
  const uint64_t patterns = variant.patternPairs
                                ? uint64_t(StoredPairPatterns(file)) * kFourChannelPattern
                                : uint64_t(LargestOrder(file) + 1u) * 256u * variant.channels;
  return kLongHeadBytes + patterns + SampleBytes(file);
}

std::string RewriteVariant(std::vector<uint8_t>& file, const Variant& variant) {
  if (variant.patternPairs) JoinPatternPairs(file);
  char tag[5];
  if (variant.channels == 4) {
    std::memcpy(tag, "M.K.", 5);
  } else {
    // Writes a single digit, so channel counts in the table must stay below 10.
    tag[0] = char('0' + variant.channels);
    std::memcpy(tag + 1, "CHN", 4);
  }
  std::memcpy(file.data() + kTagAt, tag, 4);
  return std::string(variant.tag) + " file played as " + std::to_string(variant.channels) +
         (variant.channels == 1 ? " channel" : " channels");
}

}  // namespace zirv::play
