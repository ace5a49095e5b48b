// The expanded-memory driver's piece routines on every vector level against what they are
// defined to do: a change in the first or last byte, in one bit, in the top bit or in one
// quarter of a piece only, pieces of zeros that stay as they are, and pieces at addresses
// that are not aligned.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/firmware/ems_driver.h"
#include "support/vector_levels.h"

namespace zirv::test {
namespace {

using platform::kEmsPiece;

struct PieceCase {
  const char* name;
  bool storedZeros;     // the stored piece (and so `before`) holds zeros only
  bool nextZeros;       // the incoming piece holds zeros only
  bool shownFromZeros;  // the shown piece starts as zeros rather than the stored bytes
  int32_t changeAt;     // a byte of the shown piece the program changed (-1: none)
  uint8_t changeBits;
  uint32_t misalign;  // added to each piece's address
};

std::vector<uint8_t> Pattern(uint32_t seed) {
  std::vector<uint8_t> bytes(kEmsPiece);
  for (uint32_t i = 0; i < kEmsPiece; ++i) bytes[i] = uint8_t(i * 37u + seed + (i >> 8));
  return bytes;
}

class EmsForms : public ::testing::TestWithParam<pc::VectorLevel> {};

TEST_P(EmsForms, PieceRoutinesDoWhatTheyAreDefinedToDo) {
  const pc::VectorLevel level = GetParam();
  if (level > pc::ProcessorVectorLevel()) GTEST_SKIP() << "the processor lacks this level";
  const PieceCase cases[] = {
      {"unchanged", false, false, false, -1, 0, 0},
      {"first byte", false, false, false, 0, 0x01, 0},
      {"last byte", false, false, false, 1023, 0x10, 0},
      {"top bit in the third quarter", false, false, false, 600, 0x80, 0},
      {"second quarter, unaligned", false, false, false, 300, 0xFF, 3},
      {"zeros staying zeros", true, true, true, -1, 0, 0},
      {"zeros staying zeros, unaligned", true, true, true, -1, 0, 1},
      {"a byte written into zeros", true, true, true, 1023, 0x01, 0},
      {"zeros giving way to bytes", true, false, true, -1, 0, 0},
      {"bytes written into zeros giving way to bytes", true, false, true, 64, 0x40, 5},
      {"stored bytes giving way to zeros", false, true, false, -1, 0, 0},
      {"changed bytes giving way to zeros", false, true, false, 700, 0x02, 0},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> storedBytes =
        c.storedZeros ? std::vector<uint8_t>(kEmsPiece, 0) : Pattern(11);
    const std::vector<uint8_t> nextBytes =
        c.nextZeros ? std::vector<uint8_t>(kEmsPiece, 0) : Pattern(29);
    std::vector<uint8_t> shownBytes =
        c.shownFromZeros ? std::vector<uint8_t>(kEmsPiece, 0) : storedBytes;
    if (c.changeAt >= 0) shownBytes[size_t(c.changeAt)] ^= c.changeBits;
    const bool differs = shownBytes != storedBytes;

    // Room for the misalignment and a guard byte on either side that must stay untouched.
    std::vector<uint8_t> shown(kEmsPiece + 80, 0xA5), stored = shown, next = shown, before = shown;
    const size_t at = 8 + c.misalign;
    std::memcpy(shown.data() + at, shownBytes.data(), kEmsPiece);
    std::memcpy(stored.data() + at, storedBytes.data(), kEmsPiece);
    std::memcpy(before.data() + at, storedBytes.data(), kEmsPiece);
    std::memcpy(next.data() + at, nextBytes.data(), kEmsPiece);

    EXPECT_EQ(platform::EmsPiecesEqual(shown.data() + at, before.data() + at, level), !differs);
    const bool zeros = c.storedZeros && c.nextZeros;
    const uint8_t* known = c.storedZeros ? nullptr : before.data() + at;
    EXPECT_EQ(platform::EmsExchangePiece(shown.data() + at, known, stored.data() + at,
                                         next.data() + at, zeros, level),
              differs);
    EXPECT_EQ(std::memcmp(stored.data() + at, shownBytes.data(), kEmsPiece), 0);
    EXPECT_EQ(std::memcmp(shown.data() + at, nextBytes.data(), kEmsPiece), 0);
    for (const std::vector<uint8_t>* buffer : {&shown, &stored}) {
      EXPECT_EQ((*buffer)[at - 1], 0xA5);
      EXPECT_EQ((*buffer)[at + kEmsPiece], 0xA5);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, EmsForms, ::testing::ValuesIn(kVectorLevels),
                         [](const auto& test) { return VectorLevelName(test.param); });

}  // namespace
}  // namespace zirv::test
