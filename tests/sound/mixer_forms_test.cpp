// The channel routines' fast forms against the pair loop as it is defined, on every vector
// level: steps below and above what one byte permute can take, loops that are passed inside
// a piece, one-shot samples that end inside one, positions at the top of the window, odd
// pieces and the levels at the ends of the table; and the 8-bit conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sound/internal/mixer_steps.h"
#include "support/vector_levels.h"

namespace zirv::sound::test {
namespace {

struct Channel {
  uint32_t position, step, level;
  uint32_t length, loopStart, loopEnd;
  bool looped;
  uint16_t first, last;  // the piece's first and last mix-buffer words
};

// The pair loop as defined, for both routines.
void ReferencePairs(const Channel& c, const std::vector<uint8_t>& window,
                    std::vector<uint16_t>& out, uint32_t& position) {
  const uint32_t pairs = (uint32_t(c.last) - c.first + 2u) / 2u;
  const uint64_t endPos = uint64_t(c.length) * 65536u + 65535u;
  uint64_t pos = position;
  if (!c.looped && pos >= endPos) return;
  for (uint32_t p = 0; p < pairs; ++p) {
    for (int k = 0; k < 2; ++k) {
      const uint8_t b = window[c.looped ? size_t(pos >> 16) : size_t(uint16_t(pos >> 16))];
      pos += c.step;
      if (c.looped) pos &= 0xFFFFFFFFu;  // the looped routine's position is 32 bits
      uint16_t& word = out[c.first + 2u * p + uint32_t(k)];
      word = uint16_t(word + uint16_t(int32_t(c.level) * int8_t(b)));
    }
    if (c.looped && (pos >> 16) >= c.loopEnd) pos -= uint64_t(c.loopEnd - c.loopStart) << 16;
    if (!c.looped && pos >= endPos) break;
  }
  position = pos > 0xFFFFFFFFull ? uint32_t(endPos) : uint32_t(pos);
}

class MixerForms : public ::testing::TestWithParam<pc::VectorLevel> {};

TEST_P(MixerForms, ChannelRoutinesMatchThePairLoop) {
  zirv::test::VectorLevelScope scope(GetParam());
  std::vector<uint8_t> window(65536 + 512);
  for (size_t i = 0; i < window.size(); ++i) window[i] = uint8_t(i * 89 + (i >> 7) * 3);
  std::vector<int16_t> volume(kVolumeLevels * 256);
  FillVolumeTable(volume.data());

  const Channel cases[] = {
      // Looped: the intro's rates, a loop passed several times, a one-byte loop, a step of
      // exactly one byte, the largest step one permute takes and the next, a loop reaching
      // the top of the window, a start past the loop's end, both ends of the table.
      {0, 24664, 32, 0, 1000, 7000, true, 0, 443},
      {5u << 16, 24664, 17, 0, 0, 300, true, 0, 1023},
      {0, 40000, 1, 0, 99, 100, true, 10, 200},
      {0, 65536, 32, 0, 0, 64, true, 0, 32},
      {123, 135300, 20, 0, 0, 4000, true, 1, 500},
      {123, 135400, 20, 0, 0, 4000, true, 1, 500},
      {uint32_t(65300) << 16, 30000, 32, 0, 60000, 65408, true, 0, 1023},
      {uint32_t(8000) << 16, 30000, 9, 0, 100, 7000, true, 0, 300},
      {77, 24664, 31, 0, 0, 1, true, 0, 31},
      // The largest step the 128-bit swizzle takes and the next, from the top of a byte.
      {0xFFFF, 65536, 20, 0, 0, 4000, true, 1, 500},
      {0xFFFF, 65537, 20, 0, 0, 4000, true, 1, 500},
      // One-shot: ending inside the piece, already ended, a long sample at the top of the
      // window, a huge step, pieces of one and of 33 words.
      {0, 24664, 32, 3000, 0, 0, false, 0, 1023},
      {uint32_t(2999) << 16, 24664, 32, 3000, 0, 0, false, 0, 1023},
      {uint32_t(3001) << 16, 24664, 32, 3000, 0, 0, false, 0, 1023},
      {uint32_t(65000) << 16, 60000, 32, 65408, 0, 0, false, 0, 1023},
      {0, 0x40000000u, 32, 65408, 0, 0, false, 0, 1023},
      {0, 24664, 5, 3000, 0, 0, false, 7, 7},
      {0, 24664, 5, 3000, 0, 0, false, 100, 132},
      {0xFFFF, 65537, 32, 3000, 0, 0, false, 0, 1023},
  };
  for (const Channel& c : cases) {
    std::vector<uint16_t> expected(1025);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = uint16_t(0x8000 + i * 7);
    std::vector<uint16_t> mixed = expected;
    uint32_t expectedPosition = c.position;
    ReferencePairs(c, window, expected, expectedPosition);

    player::SampleRecord sample{};
    sample.present = 1;
    sample.length = c.length;
    sample.loopStart = c.loopStart;
    sample.loopEnd = c.loopEnd;
    sample.looped = c.looped;
    const MixerState saved = mixerState;
    mixerState.volumeTable = volume.data();
    mixerState.mixBuffer = mixed.data();
    mixerState.segmentStart = c.first;
    mixerState.segmentEnd = c.last;
    uint32_t position = c.position;
    if (c.looped) {
      MixLoopedChannel(position, c.step, c.level, sample, window.data());
    } else {
      MixOneShotChannel(position, c.step, c.level, sample, window.data());
    }
    mixerState = saved;
    EXPECT_EQ(position, expectedPosition) << "step " << c.step << " from " << c.position;
    ASSERT_EQ(mixed, expected) << "step " << c.step << " from " << c.position;
  }
}

// Every mix word through a table of unrelated bytes (so a wrong index shows), in runs that
// end inside and at the edges of the vector form's blocks; nothing past a run is written.
TEST_P(MixerForms, ClipTo8BitLooksEveryWordUpInTheTable) {
  zirv::test::VectorLevelScope scope(GetParam());
  std::vector<uint8_t> table(kClipEntries);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 151 + (i >> 3) + 7);
  std::vector<uint16_t> words(65536 + 64);
  for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(i * 40503u);
  for (const uint32_t count : {0u, 1u, 63u, 64u, 65u, 127u, 1024u, 65536u + 63u}) {
    std::vector<uint8_t> out(count + 1, 0xEE);
    ClipTo8Bit(words.data(), table.data(), out.data(), count);
    for (uint32_t i = 0; i < count; ++i) {
      ASSERT_EQ(out[i], table[words[i] >> 6]) << "word " << i << " of " << count;
    }
    EXPECT_EQ(out[count], 0xEE) << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, MixerForms, ::testing::ValuesIn(zirv::test::kVectorLevels),
                         [](const auto& test) { return zirv::test::VectorLevelName(test.param); });

}  // namespace
}  // namespace zirv::sound::test
