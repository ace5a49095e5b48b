// Reading the card's settings from the BLASTER environment variable.
#include <string>
#include <string_view>

#include "player/card_driver.h"
#include "sound/internal/sb_steps.h"

namespace zirv::sound {

namespace {

using player::soundCard;

constexpr size_t kMaxBlasterLength = 255;

// The `width` characters that follow the first `letter` of the value, or the value's first
// characters when the letter does not occur.
std::string_view Field(std::string_view value, char letter, size_t width) {
  size_t at = value.find(letter);
  size_t from = at == std::string_view::npos ? 0 : at + 1;
  if (from > value.size()) from = value.size();
  return value.substr(from, width);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number fields (I, D, H) hold as many digits as the setting gives, so I10 is line 10:
// the character after the letter and the digits that follow it straight on.
std::string_view NumberField(std::string_view value, char letter) {
  const std::string_view rest = Field(value, letter, value.size());
  size_t width = 1;
  while (width < rest.size() && IsDigit(rest[width - 1]) && IsDigit(rest[width])) ++width;
  return rest.substr(0, width);
}

// A decimal number after leading blanks; anything else in the text, no digit at all, or more
// than 16 bits hold, makes it 0.
uint16_t Number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return 0;
  uint32_t n = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return 0;
    n = n * 10u + uint32_t(text[i] - '0');
    if (n > 0xFFFFu) return 0;
  }
  return uint16_t(n);
}

// 210..260 in steps of ten stand for the ports 210h..260h; 0 for anything else.
uint16_t PortFor(uint16_t number) {
  if (number < 210 || number > 260 || number % 10 != 0) return 0;
  return uint16_t(0x200 + ((number - 200) / 10) * 0x10);
}

}  // namespace

int16_t ParseBlaster() {
  std::string value = pc::GetEnv("BLASTER");
  if (value.size() > kMaxBlasterLength) value.resize(kMaxBlasterLength);
  const std::string_view v = value;

  const uint16_t port = PortFor(Number(Field(v, 'A', 3)));
  if (port == 0) return player::DeviceNone;

  const uint16_t irq = Number(NumberField(v, 'I'));
  if (irq == 0) return player::DeviceNone;
  soundCard.cardIrq = irq;

  const uint16_t dma = Number(NumberField(v, 'D'));
  if (dma == 0) return player::DeviceNone;
  soundCard.cardDma = dma;
  soundCard.cardPort = port;

  soundCard.deviceKind = player::DeviceSb;
  switch (Number(Field(v, 'T', 1))) {
    case 2:
    case 3:
      soundCard.deviceKind = player::DeviceSbHighSpeed;
      break;
    case 6: {
      soundCard.deviceKind = player::DeviceSb16;
      const uint16_t high = Number(NumberField(v, 'H'));
      if (high == 0) return player::DeviceNone;
      soundCard.cardDma = high;
      break;
    }
    default:
      break;
  }
  return soundCard.deviceKind;
}

}  // namespace zirv::sound
