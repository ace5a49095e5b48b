// The font of the text screen in the window: 8x8 glyphs of the project's own for the printable
// characters of the PC's code page (20h to 7Eh); character 0 is blank, every other one a
// hollow box. The window shows each glyph row twice, in the 8x16 cells of the 80x25 screen.
#pragma once

#include <array>
#include <cstdint>

namespace zirv::host {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphRows = 8;

// One row a byte, the leftmost pixel in bit 7.
using Glyph = std::array<uint8_t, kGlyphRows>;

const Glyph& GlyphOf(uint8_t character);

}  // namespace zirv::host
