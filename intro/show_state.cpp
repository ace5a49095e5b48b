#include "intro/show_state.h"

namespace zirv::intro {

ShowState showState;

graphics::Palette& BasePalette() {
  // A Palette is nothing but its 768 bytes, so the heap block can be seen as one.
  return *reinterpret_cast<graphics::Palette*>(pc::Memory(showState.basePaletteBlock));
}

}  // namespace zirv::intro
