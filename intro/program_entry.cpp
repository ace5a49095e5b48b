#include "intro/program_entry.h"

#include "graphics/glyph_font.h"
#include "graphics/rotation_tables.h"
#include "graphics/screen_buffer.h"
#include "intro/console_mode.h"
#include "intro/run_show.h"
#include "intro/start_up.h"
#include "player/player_control.h"
#include "sound/gus_playback.h"
#include "sound/sb_driver.h"

namespace zirv::intro {

namespace {

// The card drivers join player control before anything asks for a card.
void InstallCardDrivers() {
  sound::InstallGusDriver();
  sound::InstallSoundBlasterDriver();
}

}  // namespace

void ProgramEntry() {
  InitConsole();
  InstallCardDrivers();
  graphics::InitRowOffsets();
  graphics::InitRotationTables();
  graphics::InitFontTemplate();
  player::PlayerDefaults();
  StartUp();
  RunShow();
}

}  // namespace zirv::intro
