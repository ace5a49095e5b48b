#include "intro/program_entry.h"

#include "graphics/glyph_font.h"
#include "graphics/rotation_tables.h"
#include "graphics/screen_buffer.h"
#include "player/player_control.h"

namespace zirv::intro {

void ProgramEntry() {
  graphics::InitRowOffsets();
  graphics::InitRotationTables();
  graphics::InitFontTemplate();
  player::PlayerDefaults();
}

}  // namespace zirv::intro
