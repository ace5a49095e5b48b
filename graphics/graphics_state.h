// The program-wide variables of the graphics: the row and rotation tables, the font
// template, the noise generator and the particle clouds' sets.
#pragma once

namespace zirv::graphics {

// Everything back to how the program finds it at start (for tests). The cloud sets are
// forgotten, not released: the heap they came from goes with its machine.
void ResetGraphicsState();

}  // namespace zirv::graphics
