/*
 * Checks the noise generator that fills a 320x200 image, or adds to it, four pixels per step.
 * FillNoise and AddNoise share one 32-bit state, split into noiseState.noiseHigh and
 * noiseState.noiseSeed, and a call carries on where the one before stopped. A test that needs a
 * certain start therefore relies on the fixture's reset to 0 or sets both halves first. Fixed
 * words and pixels pin the first outputs, and a step-by-step reference then checks whole calls at
 * each level in kVectorLevels.
 */
#include "graphics/noise.h"

#include <cstring>

#include "graphics/internal/noise_steps.h"
#include "graphics_test.h"
#include "support/vector_levels.h"

namespace zirv::graphics::test {
namespace {

using NoiseTest = GraphicsTest;

// Group k is pixels 4k to 4k+3 with the first pixel in the low byte. Building the word from bytes
// keeps the result independent of the host's byte order.
uint32_t WordAt(BufferHandle buffer, int group) {
  const uint8_t* p = BufferBase(buffer) + 4 * group;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST_F(NoiseTest, FirstOutputsFromStateZero) {
  FillNoise(frame(), 0xFFFF);
  // State 0 gives output 0 and next state 1. The product 1 * 86058605h still has a high half of 0,
  // and only the state after it, 86058606h, gives 4629C86Ch.
  const uint32_t expected[] = {0, 0, 0x4629C86Cu, 0x23CC1F4Cu, 0x000E24FEu, 0x775B374Bu};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(WordAt(frame(), k), expected[k]) << k;
}

TEST_F(NoiseTest, MaskedPixelsAreLowColours) {
  FillPattern(frame());
  FillNoise(frame(), 0x0303);
  // Group 2 is 4629C86Ch: its bytes from the lowest, 6C, C8, 29 and 46, keep their low two bits
  // and become 0, 0, 1 and 2.
  const uint8_t pixels8to11[] = {0, 0, 1, 2};
  const uint8_t pixels20to23[] = {3, 3, 3, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Pixels(frame())[8 + i], pixels8to11[i]);
    EXPECT_EQ(Pixels(frame())[20 + i], pixels20to23[i]);
  }
  for (uint32_t i = 0; i < 64000; ++i) ASSERT_LE(Pixels(frame())[i], 3) << i;
  // Past the image nothing is touched.
  EXPECT_EQ(Pixels(frame())[64000], PatternAt(64000));
}

TEST_F(NoiseTest, AddNoiseAddsTheSameOutputPixelByPixel) {
  FillNoise(frame(), 0x0303);
  std::vector<uint8_t> noise = Snapshot(frame());
  ResetGraphicsState();  // the generator starts again from 0
  FillPattern(work());
  Pixels(work())[8 + 3] = 255;  // 255 + 2 wraps in its own pixel
  // The noise for pixel 12 is 0, so a carry out of pixel 11 would show here as 1.
  Pixels(work())[12] = 0;
  std::vector<uint8_t> before = Snapshot(work());
  AddNoise(work(), 0x0303);
  for (uint32_t i = 0; i < 64000; ++i) {
    ASSERT_EQ(Pixels(work())[i], uint8_t(before[i] + noise[i])) << i;
  }
  EXPECT_EQ(Pixels(work())[11], 1);
  EXPECT_EQ(Pixels(work())[64000], before[64000]);
}

TEST_F(NoiseTest, MaskZeroStillAdvancesTheSeed) {
  FillPattern(frame());
  std::vector<uint8_t> before = Snapshot(frame());
  AddNoise(frame(), 0);
  EXPECT_EQ(Snapshot(frame()), before);
  // The picture cannot show that the generator ran, since each word is masked to 0, so the state
  // itself is compared.
  uint16_t afterAdd = noiseState.noiseSeed;
  EXPECT_NE(afterAdd, 0);
  FillNoise(frame(), 0);
  for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(Pixels(frame())[i], 0) << i;
  EXPECT_NE(noiseState.noiseSeed, afterAdd);
}

TEST_F(NoiseTest, SuccessiveCallsContinueTheSequence) {
  FillNoise(frame(), 0xFFFF);
  uint32_t s = (uint32_t(noiseState.noiseHigh) << 16) | noiseState.noiseSeed;
  FillNoise(work(), 0xFFFF);
  EXPECT_NE(std::memcmp(Pixels(frame()), Pixels(work()), 64000), 0);
  EXPECT_EQ(WordAt(work(), 0), uint32_t((uint64_t(s) * kNoiseMultiplier) >> 32));
}

TEST_F(NoiseTest, LowHalfIncrementDoesNotCarry) {
  // A seed whose product ends in FFFFh: the increment wraps within the low half and leaves
  // the high half as it is.
  uint16_t seed = 0;
  for (uint32_t v = 0; v < 65536; ++v) {
    // The low 16 bits of the product depend only on the multiplier's low half, 8605h. That is odd,
    // so exactly one seed below 65536 matches.
    if (uint16_t(v * 0x8605u) == 0xFFFF) {
      seed = uint16_t(v);
      break;
    }
  }
  noiseState.noiseSeed = seed;
  noiseState.noiseHigh = 0;
  FillNoise(frame(), 0xFFFF);
  uint32_t low = uint32_t(uint64_t(seed) * kNoiseMultiplier);
  ASSERT_EQ(low & 0xFFFF, 0xFFFFu);
  uint32_t next = low & 0xFFFF0000u;  // FFFFh + 1 wraps to 0 within the low half
  EXPECT_EQ(WordAt(frame(), 1), uint32_t((uint64_t(next) * kNoiseMultiplier) >> 32));
}

// The generator as defined, one state at a time: the 64-bit product's high half is the output,
// its low half with 1 added to the low 16 bits only is the next state.
struct ReferenceNoise {
  uint32_t s;
  uint32_t Next() {
    uint64_t product = uint64_t(s) * 0x86058605u;
    uint32_t low = uint32_t(product);
    s = (low & 0xFFFF0000u) | ((low + 1u) & 0xFFFFu);
    return uint32_t(product >> 32);
  }
};

// Every form of the generator the processor can run, from the plain one to the widest.
class NoiseFormTest : public GraphicsTest, public ::testing::WithParamInterface<pc::VectorLevel> {
 protected:
  // The limit is set before SetUp runs. The destructor raises it again even when an assertion
  // ended the test early, so later tests are not held to this level.
  NoiseFormTest() { pc::LimitVectorLevel(GetParam()); }
  ~NoiseFormTest() override { pc::LimitVectorLevel(pc::VectorLevel::Avx512); }
};

TEST_P(NoiseFormTest, WholeCallsMatchTheGeneratorStepByStep) {
  struct Start {
    uint16_t seed, high;
    uint16_t mask;
  };
  const Start starts[] = {
      {0, 0, 0xFFFF},           {0xFFFF, 0xFFFF, 0xFFFF}, {0x1234, 0xABCD, 0x0303},
      {0x8000, 0x0001, 0xF00F}, {0x7E5B, 0x0000, 0xFFFF},
  };
  for (const Start& start : starts) {
    // One reference runs through both calls: AddNoise has to start from the state FillNoise left,
    // 16,000 steps on.
    ReferenceNoise reference{(uint32_t(start.high) << 16) | start.seed};
    FillPattern(work());
    std::vector<uint8_t> before = Snapshot(work());
    noiseState.noiseSeed = start.seed;
    noiseState.noiseHigh = start.high;
    FillNoise(frame(), start.mask);
    AddNoise(work(), start.mask);
    // The 16-bit mask covers both halves of a word: F00Fh becomes F00FF00Fh.
    uint32_t pattern = uint32_t(start.mask) * 0x10001u;
    for (int call = 0; call < 2; ++call) {
      BufferHandle buffer = call == 0 ? frame() : work();
      for (uint32_t k = 0; k < 16000; ++k) {
        uint32_t word = reference.Next() & pattern;
        for (int b = 0; b < 4; ++b) {
          uint8_t v = uint8_t(word >> (8 * b));
          uint8_t expected = call == 0 ? v : uint8_t(before[4 * k + b] + v);
          ASSERT_EQ(Pixels(buffer)[4 * k + b], expected)
              << "seed " << start.seed << " call " << call << " step " << k;
        }
      }
    }
    EXPECT_EQ(noiseState.noiseSeed, uint16_t(reference.s));
    EXPECT_EQ(noiseState.noiseHigh, uint16_t(reference.s >> 16));
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, NoiseFormTest, ::testing::ValuesIn(zirv::test::kVectorLevels),
                         [](const auto& test) { return zirv::test::VectorLevelName(test.param); });

}  // namespace
}  // namespace zirv::graphics::test
