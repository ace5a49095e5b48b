// The 256 colours of the VGA's look-up table, written and read through its ports, and the
// fades built on them.
#pragma once

#include <array>
#include <cstdint>

namespace zirv::graphics {

// 256 triples red, green, blue, each 0..63.
using Palette = std::array<uint8_t, 768>;

constexpr uint16_t kDacReadIndexPort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;

void SetPaletteRange(const Palette& palette, uint8_t first, uint8_t last);
void GetPaletteRange(Palette& palette, uint8_t first, uint8_t last);
void BlackPalette();
// Fades whatever the DAC holds down to black in steps + 1 writes, one per retrace.
void FadeToBlack(uint8_t steps);
// The palette times multiplier / divisor, written at once.
void SetPaletteScaled(const Palette& palette, uint8_t divisor, uint8_t multiplier);

}  // namespace zirv::graphics
