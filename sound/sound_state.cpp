#include "sound/sound_state.h"

#include "sound/gus_card.h"
#include "sound/gus_playback.h"
#include "sound/gus_upload.h"
#include "sound/mixer.h"
#include "sound/sb_driver.h"

namespace zirv::sound {

void ResetSoundState() {
  sbState = SbState{};
  mixerState = MixerState{};
  gusPorts = GusPorts{};
  gusPlayback = GusPlaybackState{};
  gusSampleStore = GusSampleStore{};
}

}  // namespace zirv::sound
