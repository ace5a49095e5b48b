// Off-screen pictures: 64 KB blocks addressed by 16-bit offsets that wrap, the first 64,000
// bytes a 320x200 image of colour numbers. The display's own memory is addressed the same way,
// so it can stand wherever a buffer does.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace zirv::graphics {

// A buffer is named by the segment of its block; every offset into it is 16-bit.
using BufferHandle = uint16_t;

// The VGA's memory in mode 13h.
constexpr BufferHandle displayMemory = pc::kDisplaySegment;

constexpr uint16_t kScreenWidth = 320;
constexpr uint16_t kScreenHeight = 200;
constexpr uint32_t kImageBytes = 64000;
// What a buffer asks of the heap; paragraph granularity makes it exactly 64 KB.
constexpr uint32_t kScreenBufferRequest = 65535;

struct ScreenBuffer {
  pc::FarPtr block{};                   // as the heap gave it, to give it back
  BufferHandle handle = displayMemory;  // what the drawing operations take
};

// Host address of offset 0 of a buffer; the 65,536 bytes after it belong to the buffer.
inline uint8_t* BufferBase(BufferHandle buffer) { return pc::SegmentBase(buffer); }

void InitRowOffsets();

void AllocScreenBuffer(ScreenBuffer& buffer);
void FreeScreenBuffer(ScreenBuffer& buffer);

void ClearBuffer(BufferHandle buffer, uint8_t colour);
void DrawSprite(BufferHandle buffer, int16_t x, int16_t y, uint16_t width, uint8_t height,
                const uint8_t* source);
void CopyBuffer(BufferHandle source, BufferHandle destination);
void CopyFaded(BufferHandle source, BufferHandle destination, uint8_t amount);
void AddBuffer(BufferHandle source, BufferHandle destination);

}  // namespace zirv::graphics
