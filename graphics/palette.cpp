#include "graphics/palette.h"

#include "graphics/video_mode.h"
#include "platform/pc.h"

namespace zirv::graphics {

namespace {

constexpr uint32_t kPaletteBytes = 768;

// The DAC advances its index after every blue and wraps after colour 255; the palette is read
// the same way, so a range that runs past 255 stays inside the palette.
uint16_t ColourCount(uint8_t first, uint8_t last) { return uint16_t(uint8_t(last - first)) + 1; }

// Working copies come from the heap for the length of one call.
struct HeapPalette {
  pc::FarPtr block = pc::GetMem(kPaletteBytes);
  Palette& palette = *reinterpret_cast<Palette*>(pc::Memory(block));
  HeapPalette() = default;
  HeapPalette(const HeapPalette&) = delete;
  HeapPalette& operator=(const HeapPalette&) = delete;
  ~HeapPalette() { pc::FreeMem(block, kPaletteBytes); }
};

}  // namespace

void SetPaletteRange(const Palette& palette, uint8_t first, uint8_t last) {
  pc::Out8(kDacWriteIndexPort, first);
  uint16_t count = ColourCount(first, last);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* rgb = &palette[uint8_t(first + i) * 3u];
    pc::Out8(kDacDataPort, rgb[0]);
    pc::Out8(kDacDataPort, rgb[1]);
    pc::Out8(kDacDataPort, rgb[2]);
  }
}

void GetPaletteRange(Palette& palette, uint8_t first, uint8_t last) {
  pc::Out8(kDacReadIndexPort, first);
  uint16_t count = ColourCount(first, last);
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t* rgb = &palette[uint8_t(first + i) * 3u];
    rgb[0] = pc::In8(kDacDataPort);
    rgb[1] = pc::In8(kDacDataPort);
    rgb[2] = pc::In8(kDacDataPort);
  }
}

void BlackPalette() {
  pc::Out8(kDacWriteIndexPort, 0);
  for (uint32_t i = 0; i < kPaletteBytes; ++i) pc::Out8(kDacDataPort, 0);
}

void FadeToBlack(uint8_t steps) {
  if (steps == 0) pc::RunError(pc::kRuntimeDivisionByZero);
  HeapPalette start;
  HeapPalette work;
  GetPaletteRange(start.palette, 0, 255);
  // The first write repeats the current colours, the last is black: steps + 1 pictures.
  for (int16_t n = steps; n >= 0; --n) {
    for (uint32_t i = 0; i < kPaletteBytes; ++i) {
      work.palette[i] = uint8_t(uint16_t(start.palette[i] * n) / steps);
    }
    WaitRetrace();
    SetPaletteRange(work.palette, 0, 255);
  }
}

void SetPaletteScaled(const Palette& palette, uint8_t divisor, uint8_t multiplier) {
  if (divisor == 0) pc::RunError(pc::kRuntimeDivisionByZero);
  HeapPalette scaled;
  for (uint32_t i = 0; i < kPaletteBytes; ++i) {
    scaled.palette[i] = uint8_t(uint16_t(palette[i] * multiplier) / divisor);
  }
  SetPaletteRange(scaled.palette, 0, 255);
}

}  // namespace zirv::graphics
