// Shapes of horizontal spans whose ends follow the curve tables and two phases: a wobbling
// disc with the start-up tables, a twisting ring once the curves have been rebuilt.
#pragma once

#include <cstdint>

#include "graphics/screen_buffer.h"

namespace zirv::graphics {

// 128 spans set to colour, offset by (78, 65).
void DrawRibbon(BufferHandle buffer, uint8_t phaseA, uint8_t phaseB, uint8_t colour);
// 128 front spans plus amount, then the same ends in reverse order as back spans plus 1.
void DrawRibbonAdd(BufferHandle buffer, uint8_t phaseA, uint8_t phaseB, uint8_t amount);

}  // namespace zirv::graphics
