// The card settings read from the DOS environment: any BLASTER and ULTRASND values through
// ParseBlaster, ParseUltrasnd and the detection that tries them in turn, each compared with a
// reading of the same values written here from the settings' rules alone. The input is the
// BLASTER value, a zero byte, and the ULTRASND value (a zero byte cannot be part of either).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_pc.h"
#include "sound/internal/gus_card.h"

namespace {

using zirv::fuzz::Require;
using zirv::player::SoundCard;

// ---- The rules, read afresh --------------------------------------------------------------------

// A field's text read as a decimal number: blanks first, then digits and nothing else.
// Nothing, or any other character, gives `none`.
uint32_t Decimal(std::string_view text, uint32_t none) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return none;
  uint32_t n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return none;
    n = n * 10u + uint32_t(text[i] - '0');
    if (n > 0xFFFFu) return none;  // more than a 16-bit setting holds
  }
  return n;
}

std::string_view BlasterField(std::string_view value, char letter, size_t width) {
  const size_t at = value.find(letter);
  const size_t from = at == std::string_view::npos ? 0 : at + 1;
  return value.substr(std::min(from, value.size()), width);
}

// The I, D and H fields: one character after the letter, and with it every digit that
// directly follows a digit.
std::string_view BlasterNumberField(std::string_view value, char letter) {
  const std::string_view rest = BlasterField(value, letter, std::string_view::npos);
  size_t end = rest.empty() ? 0 : 1;
  if (end == 1 && rest[0] >= '0' && rest[0] <= '9') {
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
  }
  return rest.substr(0, end);
}

uint16_t PortOf(uint32_t number, uint32_t highest) {
  if (number < 210 || number > highest || number % 10 != 0) return 0;
  return uint16_t(0x210 + (number - 210) / 10 * 0x10);
}

int16_t ReferenceBlaster(std::string value, SoundCard& card) {
  if (value.size() > 255) value.resize(255);
  const uint16_t port = PortOf(Decimal(BlasterField(value, 'A', 3), 0), 260);
  if (port == 0) return -1;
  const uint32_t irq = Decimal(BlasterNumberField(value, 'I'), 0);
  if (irq == 0) return -1;
  card.cardIrq = uint16_t(irq);
  const uint32_t dma = Decimal(BlasterNumberField(value, 'D'), 0);
  if (dma == 0) return -1;
  card.cardDma = uint16_t(dma);
  card.cardPort = port;
  card.deviceKind = zirv::player::DeviceSb;
  const uint32_t type = Decimal(BlasterField(value, 'T', 1), 0);
  if (type == 2 || type == 3) card.deviceKind = zirv::player::DeviceSbHighSpeed;
  if (type == 6) {
    card.deviceKind = zirv::player::DeviceSb16;
    const uint32_t high = Decimal(BlasterNumberField(value, 'H'), 0);
    if (high == 0) return -1;
    card.cardDma = uint16_t(high);
  }
  return card.deviceKind;
}

uint16_t ReferenceUltrasnd(std::string value, SoundCard& card) {
  const uint16_t port = PortOf(Decimal(std::string_view(value).substr(0, 3), 0), 270);
  if (port == 0) return 0;
  for (int i = 0; i < 3; ++i) {
    const size_t comma = value.find(',');
    if (comma != std::string::npos) value.erase(0, comma + 1);
  }
  if (card.cardIrq == 0) {
    const size_t comma = value.find(',');
    const std::string irq = comma == std::string::npos ? std::string() : value.substr(0, comma);
    card.cardIrq = uint16_t(Decimal(irq, 0));
  }
  card.cardPort = port;
  return port;
}

// ---- The program's reading ---------------------------------------------------------------------

struct Settings {
  std::string blaster, ultrasnd;
};
Settings settings;

std::string Describe(const SoundCard& c) {
  return "kind " + std::to_string(c.deviceKind) + " port " + std::to_string(c.cardPort) + " irq " +
         std::to_string(c.cardIrq) + " dma " + std::to_string(c.cardDma);
}

void Same(const SoundCard& got, const SoundCard& want, const std::string& what) {
  const bool same = got.deviceKind == want.deviceKind && got.cardPort == want.cardPort &&
                    got.cardIrq == want.cardIrq && got.cardDma == want.cardDma;
  Require(same, what + " gives " + Describe(got) + ", the rules give " + Describe(want) +
                    " (BLASTER \"" + settings.blaster + "\", ULTRASND \"" + settings.ultrasnd +
                    "\")");
}

void SettingsProgram() {
  using namespace zirv;
  sound::InstallGusDriver();
  sound::InstallSoundBlasterDriver();

  // Each reading on its own, as detection makes it: no card yet.
  player::soundCard = player::SoundCard{};
  SoundCard want;
  want.deviceKind = player::DeviceNone;
  player::soundCard.deviceKind = player::DeviceNone;
  const int16_t kind = sound::ParseBlaster();
  const int16_t wantKind = ReferenceBlaster(settings.blaster, want);
  Require(kind == wantKind, "ParseBlaster gives " + std::to_string(kind) + ", the rules give " +
                                std::to_string(wantKind) + " (BLASTER \"" + settings.blaster +
                                "\")");
  Same(player::soundCard, want, "ParseBlaster");

  // ULTRASND after BLASTER: an IRQ that BLASTER set stays.
  const uint16_t port = sound::ParseUltrasnd();
  const uint16_t wantPort = ReferenceUltrasnd(settings.ultrasnd, want);
  Require(port == wantPort, "ParseUltrasnd gives " + std::to_string(port) + ", the rules give " +
                                std::to_string(wantPort) + " (ULTRASND \"" + settings.ultrasnd +
                                "\")");
  Same(player::soundCard, want, "ParseBlaster then ParseUltrasnd");

  // Detection with either card allowed: the wavetable card first, then the Sound Blaster.
  player::soundCard = player::SoundCard{};
  SoundCard fresh;
  fresh.deviceKind = player::DeviceNone;
  int16_t detected = player::DetectSoundCard(0);
  int16_t wantDetected = player::DeviceNone;
  if (ReferenceUltrasnd(settings.ultrasnd, fresh) != 0) {
    fresh.deviceKind = player::DeviceGus;
    wantDetected = player::DeviceGus;
  } else if (ReferenceBlaster(settings.blaster, fresh) != -1) {
    wantDetected = fresh.deviceKind;
  }
  Require(detected == wantDetected, "DetectSoundCard(0) gives " + std::to_string(detected) +
                                        ", the rules give " + std::to_string(wantDetected));
  Same(player::soundCard, fresh, "DetectSoundCard(0)");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  settings.blaster = input.substr(0, split);
  settings.ultrasnd = split == std::string::npos ? std::string() : input.substr(split + 1);
  if (settings.ultrasnd.find('\0') != std::string::npos) {
    settings.ultrasnd.resize(settings.ultrasnd.find('\0'));
  }

  zirv::fuzz::ResetProgramState();
  std::vector<std::pair<std::string, std::string>> environment;
  // An empty value is the same as an absent variable.
  if (!settings.blaster.empty()) environment.emplace_back("BLASTER", settings.blaster);
  if (!settings.ultrasnd.empty()) environment.emplace_back("ULTRASND", settings.ultrasnd);
  auto machine = zirv::fuzz::PowerOnWith(nullptr, std::move(environment));
  const uint16_t exitCode = zirv::platform::RunProgram(*machine, SettingsProgram);
  Require(exitCode == 0, "the settings program ended with exit code " + std::to_string(exitCode));
  return 0;
}
