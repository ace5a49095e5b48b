/*
 * Defines the single shared clock, which starts from its member defaults.
 */
#include "player/playback_clock.h"

namespace zirv::player {

PlaybackClock playbackClock;

}  // namespace zirv::player
