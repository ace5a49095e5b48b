// The wave and curve tables that drive the cloud's depth pulse and the span shapes. They are
// computed at start-up; the show rebuilds the curves once (from the disc to the ring) and
// halves the wave while the first name forms.
#pragma once

#include <array>
#include <cstdint>

namespace zirv::graphics {

extern std::array<int16_t, 256> waveTable;
extern std::array<uint8_t, 256> curveA;
extern std::array<uint8_t, 256> curveB;
extern std::array<uint8_t, 256> curveC;
extern std::array<uint8_t, 256> curveD;

// The start-up tables: the wave and the disc's curves.
void BuildTables();
// The curves of the twisting ring, which repeat every 128 entries.
void RebuildCurveTables();
// Every wave entry shifted right by one bit, as an unsigned value.
void HalveWaveTable();

}  // namespace zirv::graphics
