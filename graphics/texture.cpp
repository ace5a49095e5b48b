#include "graphics/texture.h"

#include "graphics/internal/buffer_steps.h"
#include "graphics/internal/texture_steps.h"
#include "platform/pc.h"

namespace zirv::graphics {

namespace {

constexpr uint16_t kTile = 128;
constexpr uint32_t kTileBytes = uint32_t(kTile) * kTile;
constexpr int16_t kSquare = 32;

}  // namespace

void GrabRect(BufferHandle buffer, int16_t x, int16_t y, uint16_t width, uint16_t height,
              uint8_t* block) {
  const uint8_t* base = BufferBase(buffer);
  uint16_t offset = PixelOffset(x, y);
  for (uint16_t row = 0; row < height; ++row) {
    CopyFromSpan(base, offset, block, width);
    block += width;
    offset = uint16_t(offset + kScreenWidth);
  }
}

void PutBlock256(BufferHandle buffer, uint8_t x, uint8_t y, uint8_t width, uint8_t height,
                 const uint8_t* block) {
  uint8_t* base = BufferBase(buffer);
  uint16_t offset = uint16_t(y * 256u + x);
  for (uint8_t row = 0; row < height; ++row) {
    CopyToSpan(base, offset, block, width);
    block += width;
    offset = uint16_t(offset + 256u);
  }
}

void BuildCheckerTexture(BufferHandle buffer, uint8_t base) {
  ClearBuffer(buffer, 0);
  // A 4x4 board of squares in the top-left 128x128 pixels: every other square filled, the
  // first square row in the base colour and the others four shades brighter.
  bool filled = false;
  for (int16_t i = 0; i < 4 * kSquare; i = int16_t(i + kSquare)) {
    for (int16_t j = 0; j < 4 * kSquare; j = int16_t(j + kSquare)) {
      if (!filled) {
        FillRect(buffer, j, i, int16_t(j + kSquare), int16_t(i + kSquare),
                 uint8_t(base + ((i % 25) & 4)));
        filled = true;
      } else {
        filled = false;
      }
    }
    filled = !filled;
  }
  // The board becomes one tile of the texture, repeated over all four quarters of it.
  pc::FarPtr tileBlock = pc::GetMem(kTileBytes);
  uint8_t* tile = pc::Memory(tileBlock);
  GrabRect(buffer, 0, 0, kTile, kTile, tile);
  PutBlock256(buffer, 0, 0, kTile, kTile, tile);
  PutBlock256(buffer, kTile, 0, kTile, kTile, tile);
  PutBlock256(buffer, 0, kTile, kTile, kTile, tile);
  PutBlock256(buffer, kTile, kTile, kTile, kTile, tile);
  pc::FreeMem(tileBlock, kTileBytes);
}

}  // namespace zirv::graphics
