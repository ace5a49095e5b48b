/*
 * Formats short texts for the start-up: upper case for switches and key presses, hex for the
 * card's port.
 */
#include "intro/internal/text_format.h"

namespace zirv::intro {

namespace {

// The longest text the program's strings hold.
constexpr size_t kMaxTextLength = 255;

}  // namespace

std::string UpperCaseText(std::string_view text) {
  std::string upper(text.substr(0, kMaxTextLength));
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return upper;
}

// Only the low 12 bits survive: 0x220 gives "220", 0x1234 gives "234".
std::string HexText3(uint16_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(3, '0');
  text[0] = kDigits[(value >> 8) & 0xFu];
  text[1] = kDigits[(value >> 4) & 0xFu];
  text[2] = kDigits[value & 0xFu];
  return text;
}

}  // namespace zirv::intro
