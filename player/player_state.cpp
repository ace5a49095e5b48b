/*
 * Puts the player's globals back by assigning freshly constructed objects, so the start values
 * stand only in the types.
 */
#include "player/player_state.h"

#include "player/card_driver.h"
#include "player/internal/pattern_store.h"
#include "player/internal/tick_snapshot.h"
#include "player/internal/xms_store.h"
#include "player/module_model.h"
#include "player/playback_clock.h"
#include "player/player_control.h"
#include "player/replay_state.h"

namespace zirv::player {

void ResetPlayerState() {
  model = ModuleModel{};
  replay = ReplayState{};
  playbackClock = PlaybackClock{};
  soundCard = SoundCard{};
  cardDriver = CardDriver{};
  playerControl = PlayerControlState{};
  // The installed store goes too: PlayerDefaults or InstallXmsPatternStore must fill the table
  // again before a song is started.
  patternStore = PatternStore{};
  conventionalStore = ConventionalStoreState{};
  xmsStore = XmsStoreState{};
  playerSnapshot = PlayerSnapshot{};
}

}  // namespace zirv::player
