// The program-wide variables of the graphics: the random generator, the row, rotation, wave
// and curve tables, the font template, the noise generator and the particle clouds' sets.
#pragma once

namespace zirv::graphics {

// Every one of them back to its value at program start, so that one process can run the
// program again. The cloud sets are forgotten, not released: the heap they came from goes
// with its machine.
void ResetGraphicsState();

}  // namespace zirv::graphics
