#include "intro/internal/shutdown.h"

#include "graphics/glyph_font.h"
#include "graphics/particle_cloud.h"
#include "graphics/point_object.h"
#include "graphics/screen_buffer.h"
#include "intro/internal/console_mode.h"
#include "intro/internal/interrupt_services.h"
#include "intro/internal/module_file.h"
#include "intro/show_state.h"
#include "platform/pc.h"
#include "player/module_loader.h"
#include "player/player_control.h"
#include "player/xms_pattern_store.h"

namespace zirv::intro {

ShutdownState shutdownState;

namespace {

void ReleaseShowMemory() {
  ShowState& s = showState;
  graphics::FreeParticleClouds();
  graphics::FontDone(s.introFont);
  graphics::PointObjectDone(s.pointObject);
  pc::FreeMem(s.basePaletteBlock, kPaletteBytes);
  s.basePaletteBlock = pc::FarPtr{};
  graphics::FreeScreenBuffer(s.frameBuffer);
  graphics::FreeScreenBuffer(s.workBuffer);
  graphics::FreeScreenBuffer(s.textureBuffer);
}

}  // namespace

void Shutdown() {
  // From here on the show is over; a key that comes in meanwhile must not start this again.
  shutdownState.begun = 1;

  player::StopPlayer();
  player::FreeModule();
  player::RemoveXmsPatternStore();
  // Also takes the player's exit hook out of the chain, so the normal end does not run it.
  // On a Sound Blaster the DSP reset in here waits for the BIOS tick count, which moves only
  // because the timer service is still installed and chains to the previous handler.
  player::ShutdownSoundCard();
  ReleaseShowMemory();
  RemoveServices();
  // A file removed from outside during the show ends the program here with a runtime error,
  // still in the graphics mode.
  pc::CheckedDelete(moduleFileName);
  RestoreTextMode();
  pc::WriteLine("Insert cool quote here...");
  pc::Halt(0);
}

}  // namespace zirv::intro
