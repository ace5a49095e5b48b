// The DSP's 8-bit widening on every vector level against its definition: runs that end
// inside and at the edges of each form's blocks, every byte value, signed and unsigned data,
// and the bytes in the upper half of the sample buffer itself as the DMA pull leaves them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/devices/sound_blaster.h"
#include "support/vector_levels.h"

namespace zirv::test {
namespace {

class SoundBlasterForms : public ::testing::TestWithParam<pc::VectorLevel> {};

TEST_P(SoundBlasterForms, WideningMatchesTheDefinition) {
  VectorLevelScope scope(GetParam());
  for (const bool signedData : {false, true}) {
    for (const size_t count : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(16),
                               size_t(31), size_t(32), size_t(33), size_t(256), size_t(1000)}) {
      SCOPED_TRACE(testing::Message() << count << (signedData ? " signed" : " unsigned"));
      std::vector<uint8_t> bytes(count);
      for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(i * 97 + 5);
      std::vector<int16_t> expected(count);
      for (size_t i = 0; i < count; ++i) {
        expected[i] =
            signedData ? int16_t(int8_t(bytes[i]) * 256) : int16_t((int(bytes[i]) - 128) * 256);
      }
      // From a buffer of its own, with a guard sample after the run.
      std::vector<int16_t> apart(count + 1, 0x1234);
      platform::WidenSamples(bytes.data(), apart.data(), count, signedData);
      EXPECT_EQ(std::vector<int16_t>(apart.begin(), apart.begin() + long(count)), expected);
      EXPECT_EQ(apart[count], 0x1234);
      // In place: the bytes fill the upper half of the samples' own buffer.
      std::vector<int16_t> inPlace(count + 1, 0x1234);
      uint8_t* upper = reinterpret_cast<uint8_t*>(inPlace.data()) + count;
      if (count) std::memcpy(upper, bytes.data(), count);
      platform::WidenSamples(upper, inPlace.data(), count, signedData);
      EXPECT_EQ(std::vector<int16_t>(inPlace.begin(), inPlace.begin() + long(count)), expected);
      EXPECT_EQ(inPlace[count], 0x1234);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, SoundBlasterForms, ::testing::ValuesIn(kVectorLevels),
                         [](const auto& test) { return VectorLevelName(test.param); });

}  // namespace
}  // namespace zirv::test
