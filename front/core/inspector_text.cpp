/*
 * Turns the player's numeric codes into short texts and a sound level into a count of lit meter
 * steps. The functions share constant name tables and keep no state; CellText joins NoteName and
 * EffectText into a fixed width that callers can slice.
 */
#include "front/core/inspector_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "player/module_model.h"

namespace zirv::host {

namespace {

constexpr const char* kSemitones[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};

// The effect column's numbers by name, and E's by its parameter's high digit.
constexpr const char* kEffectNames[16] = {
    "arpeggio",   "slide up",      "slide down",   "tone portamento",
    "vibrato",    "porta+volume",  "vibrato+vol",  "tremolo",
    "pan",        "sample offset", "volume slide", "position jump",
    "set volume", "pattern break", "extended",     "speed/tempo"};
constexpr const char* kExtendedNames[16] = {
    "filter",       "fine slide up", "fine slide down", "glissando",
    "vibrato wave", "finetune",      "pattern loop",    "tremolo wave",
    "pan",          "retrigger",     "fine vol up",     "fine vol down",
    "note cut",     "note delay",    "pattern delay",   "invert loop"};

constexpr uint8_t kExtended = 0xE;
constexpr uint8_t kSpeedOrTempo = 0xF;
constexpr uint8_t kArpeggio = 0x0;
constexpr double kMeterDecibels = 48.0;

}  // namespace

// The high four bits less 2 are the octave and the low four the semitone: 36h gives F#1. Semitones
// 12 to 15 and octaves outside 0 to 9 give dashes, which also keeps the table index in range.
std::string NoteName(uint8_t code) {
  const int semitone = code & 0x0F;
  const int octave = (code >> 4) - 2;
  if (code == player::NoNote || semitone >= 12 || octave < 0 || octave > 9) return "---";
  return std::string(kSemitones[semitone]) + char('0' + octave);
}

std::string EffectText(uint8_t effect, uint8_t parameter) {
  if (effect == player::NoEffect) return "...";
  char text[8];
  std::snprintf(text, sizeof text, "%X%02X", unsigned(effect & 0x0F), unsigned(parameter));
  return text;
}

std::string EffectInWords(uint8_t effect, uint8_t parameter) {
  // Numbers above 0Fh have no name, and indexing the tables with them would run past the end.
  if (effect == player::NoEffect || effect > 0x0F) return "";
  char text[40];
  if (effect == kExtended) {
    std::snprintf(text, sizeof text, "%s %X", kExtendedNames[parameter >> 4],
                  unsigned(parameter & 0x0F));
  } else if (effect == kArpeggio) {
    std::snprintf(text, sizeof text, "arpeggio %X %X", unsigned(parameter >> 4),
                  unsigned(parameter & 0x0F));
  } else if (effect == kSpeedOrTempo) {
    std::snprintf(text, sizeof text, "%s %u", parameter < 32 ? "speed" : "tempo",
                  unsigned(parameter));
  } else {
    std::snprintf(text, sizeof text, "%s %02X", kEffectNames[effect], unsigned(parameter));
  }
  return text;
}

std::string CellText(const uint8_t* cell) {
  char sample[4] = "..";
  if (cell[player::kCellSample] != 0) {
    std::snprintf(sample, sizeof sample, "%02X", unsigned(cell[player::kCellSample] & 0xFF));
  }
  return NoteName(cell[player::kCellNote]) + sample +
         EffectText(cell[player::kCellEffect], cell[player::kCellParameter]);
}

uint32_t MeterSteps(uint32_t level, uint32_t fullScale, uint32_t steps) {
  // Zero has no logarithm, so silence leaves here.
  if (level == 0 || fullScale == 0 || steps == 0) return 0;
  const double decibels = 20.0 * std::log10(double(level) / double(fullScale));
  // An eighth of full scale is about -18.06 dB, so 96 steps give 96 * 0.624, rounded to 60. The
  // clamp lifts very quiet sounds to 1 and holds levels above full scale at steps. Its bounds are
  // long because lround returns long.
  return uint32_t(
      std::clamp(std::lround(double(steps) * (1.0 + decibels / kMeterDecibels)), 1L, long(steps)));
}

}  // namespace zirv::host
