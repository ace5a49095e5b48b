// The switch comparison and the card line's port digits.
#include "intro/internal/text_format.h"

#include <gtest/gtest.h>

#include <string>

namespace zirv::intro::test {
namespace {

TEST(UpperCaseText, ChangesOnlyTheLettersAToZ) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"-nosound", "-NOSOUND"},
      {"-NoSound", "-NOSOUND"},
      {"-gus2", "-GUS2"},
      {"/sb", "/SB"},
      {"az{`@[", "AZ{`@["},          // the neighbours of a and z stay
      {"\xE4\xF6-x", "\xE4\xF6-X"},  // bytes above 127 stay
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UpperCaseText(c.in), c.out) << c.in;
}

TEST(UpperCaseText, KeepsAtMost255Characters) {
  EXPECT_EQ(UpperCaseText(std::string(300, 'q')), std::string(255, 'Q'));
}

TEST(HexText3, GivesThreeLowerCaseDigitsOfBits11To0) {
  const struct {
    uint16_t value;
    const char* text;
  } cases[] = {
      {0x220, "220"}, {0x40, "040"}, {0x1234, "234"}, {0, "000"}, {0xABC, "abc"}, {0xFFFF, "fff"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexText3(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace zirv::intro::test
