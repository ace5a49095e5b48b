// Turning the file's 4-byte cells into the engine's 5-byte NoteCells.
#include "player/internal/module_loading.h"
#include "player/module_model.h"

namespace zirv::player {

namespace {

constexpr uint8_t NoteCodeOf(uint16_t entry) {
  return uint8_t(((entry - 1) / 12 + 2) * 16 + (entry - 1) % 12);
}

}  // namespace

uint8_t NoteForPeriod(uint16_t period) {
  // Entry numbers count from 1 as the table is written; index = entry - 1.
  uint16_t n = 60;
  for (uint16_t entry = 1; entry <= 60; ++entry) {
    if (amigaPeriods[entry - 1] <= period) {
      n = entry;
      break;
    }
  }
  if (n > 1 && n < 60 && period > amigaPeriods[n - 1]) {
    // Between two notes: the nearer one; a tie keeps the shorter period.
    if (amigaPeriods[n - 2] - period < period - amigaPeriods[n - 1]) n = uint16_t(n - 1);
  }
  return NoteCodeOf(n);
}

void ConvertCells(const uint8_t* raw, uint8_t* cells, uint16_t channelCount) {
  const uint32_t count = uint32_t(kRowsPerPattern) * channelCount;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* in = raw + i * 4;
    uint8_t* out = cells + i * kCellBytes;
    uint8_t effect = uint8_t(in[2] & 0x0F);
    uint8_t parameter = in[3];
    uint16_t period = uint16_t(((in[0] & 0x0F) << 8) | in[1]);
    out[kCellNote] = period != 0 ? NoteForPeriod(period) : NoNote;
    out[kCellSample] = uint8_t((in[0] & 0xF0) + (in[2] >> 4));
    out[kCellVolume] = NoVolume;
    out[kCellEffect] = (effect == 0 && parameter == 0) ? NoEffect : effect;
    out[kCellParameter] = parameter;
  }
}

}  // namespace zirv::player
