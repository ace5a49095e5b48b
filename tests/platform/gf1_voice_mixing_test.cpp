// The vector form of the card's steady-voice loop against its frame-by-frame definition:
// the same sums and the same end position for every increment, level, side and place in
// the card's memory, including the loudest bytes and the memory's last bytes, on every
// vector level, with runs that end inside a group of eight.
#include "platform/devices/gf1_voice_mixing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/pc.h"
#include "support/vector_levels.h"

namespace zirv::platform {
namespace {

struct RunCase {
  const char* name;
  uint32_t position;  // 1/512 bytes
  uint32_t increment;
  int32_t gain;
  int32_t panLeft, panRight;
  uint32_t frames;
};

class SteadyRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(SteadyRunTest, VectorFormMatchesTheDefinition) {
  const RunCase& c = GetParam();
  constexpr uint32_t kBytes = 1u << 20;
  std::vector<uint8_t> dram(kBytes);
  uint32_t x = 12345;
  for (uint8_t& b : dram) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 24);
  }
  // Full-scale steps, where the products are largest.
  for (uint32_t i = 0; i < 64 && (c.position >> 9) + i < kBytes; ++i) {
    dram[(c.position >> 9) + i] = (i & 1) ? 0x80 : 0x7F;
  }
  const SteadyRun run{dram.data(), kBytes, c.position, c.increment, c.gain, c.panLeft, c.panRight};
  // One sum past the run on each side, which no form may touch.
  std::vector<int32_t> expectedLeft(c.frames + 1, 1000), expectedRight(c.frames + 1, -1000);
  const uint32_t expectedEnd =
      MixSteadyRunByFrame(run, expectedLeft.data(), expectedRight.data(), c.frames);
  for (pc::VectorLevel level : test::kVectorLevels) {
    test::VectorLevelScope scope(level);
    std::vector<int32_t> left(c.frames + 1, 1000), right(c.frames + 1, -1000);
    const uint32_t end = MixSteadyRun(run, left.data(), right.data(), c.frames);
    EXPECT_EQ(end, expectedEnd) << test::VectorLevelName(level);
    EXPECT_EQ(left, expectedLeft) << test::VectorLevelName(level);
    EXPECT_EQ(right, expectedRight) << test::VectorLevelName(level);
  }
}

constexpr int32_t kLoudest = (256 + 255) << 15;

INSTANTIATE_TEST_SUITE_P(
    Cases, SteadyRunTest,
    ::testing::Values(
        RunCase{"slow", 0x1000 * 512 + 77, 97, 0x123456, 23170, 23170, 500},
        RunCase{"loudestHardLeft", 0x2000 * 512, 300, kLoudest, 32767, 0, 512},
        RunCase{"loudestHardRight", 0x2000 * 512 + 511, 511, kLoudest, 0, 32767, 333},
        RunCase{"twoBytesAFrame", 0x3000 * 512 + 1, 1024, kLoudest, 30000, 12000, 257},
        RunCase{"beyondTheVectorWindow", 0x4000 * 512, 1025, 0x8000, 32767, 32767, 100},
        RunCase{"standingStill", 0x5000 * 512 + 300, 0, kLoudest, 32767, 32767, 64},
        RunCase{"silentLevel", 0x6000 * 512, 200, 256, 32767, 1, 77},
        RunCase{"fewerThanEight", 0x7000 * 512, 400, 0x654321, 1, 32767, 7},
        RunCase{"oneFrame", 0x7100 * 512 + 3, 1024, kLoudest, 32767, 32767, 1},
        RunCase{"oneGroupAndOne", 0x7200 * 512 + 510, 1023, kLoudest, 20000, 30000, 9},
        RunCase{"groupsAndSeven", 0x7300 * 512 + 255, 513, 0x7FFFFF, 32767, 5, 47},
        RunCase{"none", 0x7400 * 512, 300, kLoudest, 32767, 32767, 0},
        RunCase{"atTheMemorysEnd", (0xFFFFFu - 20u) * 512, 256, kLoudest, 32767, 32767, 40},
        // A last group of three whose window would reach past the memory's last byte.
        RunCase{"tailAtTheMemorysEnd", (0xFFFFFu - 30u) * 512, 1024, kLoudest, 32767, 32767, 11},
        RunCase{"tailJustInside", (0xFFFFFu - 40u) * 512 + 100, 700, kLoudest, 9000, 32767, 13},
        // The last frame on the memory's last byte, whose neighbour is the first byte.
        RunCase{"toTheLastByte", (0xFFFFFu - 39u) * 512 + 100, 512, kLoudest, 32767, 32767, 40}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace zirv::platform
