#include "player/player_state.h"

#include "player/card_driver.h"
#include "player/module_model.h"
#include "player/pattern_store.h"
#include "player/playback_clock.h"
#include "player/player_control.h"
#include "player/replay_state.h"
#include "player/xms_pattern_store.h"

namespace zirv::player {

void ResetPlayerState() {
  model = ModuleModel{};
  replay = ReplayState{};
  playbackClock = PlaybackClock{};
  soundCard = SoundCard{};
  cardDriver = CardDriver{};
  playerControl = PlayerControlState{};
  patternStore = PatternStore{};
  conventionalStore = ConventionalStoreState{};
  xmsStore = XmsStoreState{};
}

}  // namespace zirv::player
