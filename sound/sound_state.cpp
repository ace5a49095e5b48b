/*
 * Overwrites the drivers' shared state with freshly value-initialised objects, without any call to
 * stop a card.
 */
#include "sound/sound_state.h"

#include "sound/internal/gus_card.h"
#include "sound/internal/gus_playback_steps.h"
#include "sound/internal/gus_upload.h"
#include "sound/internal/mixer_steps.h"
#include "sound/internal/sb_steps.h"

namespace zirv::sound {

void ResetSoundState() {
  // SbInterrupt reads and flips sbState, so output has to be stopped before this.
  sbState = SbState{};
  mixerState = MixerState{};
  mixerMeter = MixerMeter{};
  gusPorts = GusPorts{};
  gusPlayback = GusPlaybackState{};
  gusSampleStore = GusSampleStore{};
}

}  // namespace zirv::sound
