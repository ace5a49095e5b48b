// The pixel, rectangle and span steps the drawing files share, and the row table they
// address pixels through.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/internal/buffer_steps.h"
#include "graphics/screen_buffer.h"

namespace zirv::graphics {

// Row starts, y * 320, shared by every routine that addresses a pixel by (x, y).
extern std::array<uint16_t, kScreenHeight> rowOffset;

// The 16-bit offset of row y. Rows past the table (no caller draws there) continue the
// table's formula, so a stray coordinate lands inside the buffer like any other wrap.
inline uint16_t RowStart(int16_t y) {
  uint16_t row = uint16_t(y);
  return row < kScreenHeight ? rowOffset[row] : uint16_t(uint32_t(row) * kScreenWidth);
}
inline uint16_t PixelOffset(int16_t x, int16_t y) { return uint16_t(RowStart(y) + uint16_t(x)); }

void PutPixel(BufferHandle buffer, int16_t x, int16_t y, uint8_t colour);
uint8_t GetPixel(BufferHandle buffer, int16_t x, int16_t y);
void AddPixel(BufferHandle buffer, int16_t x, int16_t y, uint8_t amount);
void FillRect(BufferHandle buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);

// Helpers for the other drawing files: runs of bytes at a 16-bit offset, split where the
// offset wraps past the end of the block.
void FillSpan(uint8_t* base, uint16_t offset, uint32_t length, uint8_t colour);
void AddSpan(uint8_t* base, uint16_t offset, uint32_t length, uint8_t amount);
void CopyToSpan(uint8_t* base, uint16_t offset, const uint8_t* source, uint32_t length);
void CopyFromSpan(const uint8_t* base, uint16_t offset, uint8_t* destination, uint32_t length);

}  // namespace zirv::graphics
