#include "graphics/effect_tables.h"

#include <cmath>
#include <numbers>

namespace zirv::graphics {

std::array<int16_t, 256> waveTable{};
std::array<uint8_t, 256> curveA{};
std::array<uint8_t, 256> curveB{};
std::array<uint8_t, 256> curveC{};
std::array<uint8_t, 256> curveD{};

namespace {

// Nearest integer, halves away from zero.
int32_t Round(double value) { return int32_t(std::lround(value)); }

double Sin(double amplitude, int i, int divisor) {
  return amplitude * std::sin(double(i) * std::numbers::pi / double(divisor));
}
double Cos(double amplitude, int i, int divisor) {
  return amplitude * std::cos(double(i) * std::numbers::pi / double(divisor));
}

// The byte tables keep the low 8 bits of each sum.
uint8_t LowByte(int32_t value) { return uint8_t(uint32_t(value) & 0xFFu); }

}  // namespace

void BuildTables() {
  // Each term is rounded on its own before the sum, as the tables were first computed.
  for (int i = 0; i < 256; ++i) {
    waveTable[i] = int16_t(Round(Cos(512, i, 32)) + 2240);
    curveA[i] = LowByte((Round(Sin(3, i, 16)) + 3) + (Round(Sin(7, i, 64)) + 7));
    curveB[i] = LowByte((Round(Cos(3, i, 16)) + 3) + (Round(Cos(5, i, 32)) + 5));
    curveC[i] = LowByte(Round(Sin(40, i, 128)) + 40);
    curveD[i] = LowByte(Round(Cos(40, i, 128)) + 40);
  }
}

void RebuildCurveTables() {
  for (int i = 0; i < 256; ++i) {
    curveA[i] = LowByte(Round(Sin(5, i, 64)) + 40);
    curveB[i] = LowByte(Round(Cos(5, i, 64)) + 40);
    curveC[i] = LowByte(Round(Sin(22, i, 64)) + 80);
    curveD[i] = LowByte(Round(Cos(22, i, 64)) + 100);
  }
}

void HalveWaveTable() {
  for (int16_t& entry : waveTable) entry = int16_t(uint16_t(entry) >> 1);
}

}  // namespace zirv::graphics
