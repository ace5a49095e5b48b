// The two small text helpers of the start-up: the switch comparison in capitals and the
// card's port in hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zirv::intro {

// A copy of at most 255 characters in which a..z are capitals; every other byte stays.
std::string UpperCaseText(std::string_view text);

// The digits of bits 11..8, 7..4 and 3..0, lower case, leading zeros kept; bits 15..12
// are dropped (a card's port never needs them).
std::string HexText3(uint16_t value);

}  // namespace zirv::intro
