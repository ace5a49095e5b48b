#include "graphics/ribbon.h"

#include "graphics/effect_tables.h"
#include "graphics/internal/buffer_steps.h"

namespace zirv::graphics {

namespace {

constexpr int16_t kRibbonLeft = 78;
constexpr int16_t kRibbonTop = 65;

// Every pixel of the span left..right on row y, each at rowOffset[y] + x in 16 bits.
template <class SpanOp>
void Span(BufferHandle buffer, uint16_t left, uint16_t right, int16_t x0, int16_t y, SpanOp op) {
  if (left > right) return;
  op(BufferBase(buffer), PixelOffset(int16_t(uint16_t(left + uint16_t(x0))), y),
     uint32_t(right - left) + 1);
}

}  // namespace

void DrawRibbon(BufferHandle buffer, uint8_t phaseA, uint8_t phaseB, uint8_t colour) {
  uint8_t p = phaseA, q = phaseB;
  for (uint16_t i = 0; i < 128; ++i) {
    uint16_t left = uint16_t(curveC[i + 128] + curveA[p] + curveB[q]);
    uint16_t right = uint16_t(curveC[i] + curveB[p] + curveA[q]);
    Span(buffer, left, right, kRibbonLeft, int16_t(curveD[i] + kRibbonTop),
         [colour](uint8_t* base, uint16_t at, uint32_t n) { FillSpan(base, at, n, colour); });
    ++p;
    --q;
  }
}

void DrawRibbonAdd(BufferHandle buffer, uint8_t phaseA, uint8_t phaseB, uint8_t amount) {
  uint8_t p = phaseA, q = phaseB;
  for (uint16_t i = 0; i < 128; ++i) {
    uint16_t left = uint16_t(curveC[i + 128] + curveA[p] + curveB[q]);
    uint16_t right = uint16_t(curveC[i] + curveB[p] + curveA[q]);
    Span(buffer, left, right, 0, int16_t(curveD[i]),
         [amount](uint8_t* base, uint16_t at, uint32_t n) { AddSpan(base, at, n, amount); });
    ++p;
    --q;
  }
  // The back of each slice: the same two ends, drawn when they come in the other order, faint.
  p = phaseA;
  q = phaseB;
  for (uint16_t i = 128; i < 256; ++i) {
    uint16_t a = uint16_t(curveC[i] + curveA[p] + curveB[q]);
    uint16_t b = uint16_t(curveC[i - 128] + curveB[p] + curveA[q]);
    Span(buffer, b, a, 0, int16_t(curveD[i]),
         [](uint8_t* base, uint16_t at, uint32_t n) { AddSpan(base, at, n, 1); });
    ++p;
    --q;
  }
}

}  // namespace zirv::graphics
