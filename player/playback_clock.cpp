#include "player/playback_clock.h"

namespace zirv::player {

PlaybackClock playbackClock;

void ResetPlaybackClock() { playbackClock = PlaybackClock{}; }

}  // namespace zirv::player
