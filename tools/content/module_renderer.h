// A preview player for the generated module: it replays the MOD file with the effects and
// the note rules of the program's own player, mixes it for listening, and measures the song's
// timeline and the level the program's 8-bit software mixer would see.
#pragma once

#include <cstdint>
#include <vector>

namespace zirv::content {

struct RenderReport {
  std::vector<int16_t> stereo;          // 44,100 Hz, interleaved left and right
  std::vector<double> positionSeconds;  // when each order position was first reached (-1: never)
  double markSeconds = -1;              // when position `markPosition`, row `markRow` was reached
  bool jumpedBackBeforeMark = false;
  double songSeconds = 0;               // until the song jumps back or starts over
  // The mixer's sum, sum over channels of (volume / 2) x sample byte, at 22,222 Hz: the 8-bit
  // output follows it linearly within -16,384..16,383.
  int32_t peakSum = 0;
  uint32_t clippedSamples = 0;
  uint32_t mixedSamples = 0;
  double meanSum = 0;
  double rmsSum = 0;
  double peakOutput = 0;  // of the preview, 1.0 = full scale
};

RenderReport RenderModule(const std::vector<uint8_t>& file, int markPosition, int markRow);

}  // namespace zirv::content
