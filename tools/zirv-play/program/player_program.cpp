#include "tools/zirv-play/program/player_program.h"

#include "player/card_driver.h"
#include "player/module_loader.h"
#include "player/module_model.h"
#include "player/player_control.h"
#include "player/xms_pattern_store.h"
#include "sound/gus_playback.h"
#include "sound/sb_driver.h"

namespace zirv::play::program {

ProgramRun programRun;

void PlayerProgram() {
  using namespace zirv::player;
  if (programRun.withDrivers) {
    sound::InstallGusDriver();
    sound::InstallSoundBlasterDriver();
  }
  PlayerDefaults();
  // Sound drivers that are linked in join through cardDriver; without them no card is found,
  // the module loads without samples and nothing ticks the player but this program.
  InitSoundCard(DetectSoundCard(0));
  InitPlayer();
  InstallXmsPatternStore();
  LoadModule(programRun.dosPath);
  programRun.loadError = model.loadError;
  programRun.loadEnded = true;
  if (model.loadError == LoadOk && programRun.whileLoaded) programRun.whileLoaded();
  StopPlayer();
  FreeModule();
  RemoveXmsPatternStore();
  ShutdownSoundCard();
}

}  // namespace zirv::play::program
