#include "intro/program_entry.h"

#include "graphics/effect_tables.h"
#include "graphics/glyph_font.h"
#include "graphics/random.h"
#include "graphics/rotation_tables.h"
#include "graphics/screen_buffer.h"
#include "graphics/graphics_state.h"
#include "intro/console_mode.h"
#include "intro/interrupt_services.h"
#include "intro/show_state.h"
#include "intro/shutdown.h"
#include "memory/ems_access.h"
#include "memory/xms_access.h"
#include "sound/gus_upload.h"
#include "intro/run_show.h"
#include "intro/start_up.h"
#include "player/player_control.h"
#include "sound/gus_playback.h"
#include "sound/sb_driver.h"

namespace zirv::intro {

void ResetProgramState() {
  ResetIntroClock();
  ResetShutdown();
  ResetShowState();
  ResetConsoleMode();
  graphics::ResetRandom();
  graphics::ResetTables();
  graphics::ResetGraphicsState();
  player::ResetPlayerState();
  sound::ResetSoundBlaster();
  sound::ResetGus();
  sound::ResetGusSampleStore();
  memory::ResetXmsAccess();
  memory::ResetEmsAccess();
}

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
