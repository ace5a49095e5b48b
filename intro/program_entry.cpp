/*
 * Runs the intro from console set-up to the end of the show, optionally after resetting the
 * program-wide state. Card drivers, start-up tables and player defaults must be in place before
 * StartUp, which detects the card and builds the show's objects. RunShow relies on those objects
 * and ends by calling Shutdown, which halts the program.
 */
#include "intro/program_entry.h"

#include "graphics/glyph_font.h"
#include "graphics/graphics_state.h"
#include "graphics/rotation_tables.h"
#include "graphics/screen_buffer.h"
#include "intro/internal/console_mode.h"
#include "intro/internal/program_reset.h"
#include "intro/internal/run_show.h"
#include "intro/intro_state.h"
#include "intro/start_up.h"
#include "memory/memory_state.h"
#include "player/player_control.h"
#include "player/player_state.h"
#include "sound/gus_playback.h"
#include "sound/sb_driver.h"
#include "sound/sound_state.h"

namespace zirv::intro {

void ResetProgramState() {
  ResetIntroState();
  graphics::ResetGraphicsState();
  player::ResetPlayerState();
  sound::ResetSoundState();
  memory::ResetMemoryState();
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

void ProgramEntryAfterReset() {
  // Has to come first: run later, it would wipe what the entry has just set up.
  ResetProgramState();
  ProgramEntry();
}

}  // namespace zirv::intro
