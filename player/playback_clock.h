// The clock values that the engine, player control and the card drivers share. The tempo
// effect and StartPlayer/StopPlayer write them in every configuration, also when no driver
// is linked in, so they live here; the Sound Blaster mixer and the Gravis UltraSound playback
// read and write them as their own (mixRate and tickSamples are the mixer's, tickPeriod,
// tickCountdown, voiceRate and biosChainAccumulator the playback's).
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace zirv::player {

struct PlaybackClock {
  uint16_t tickPeriod = 200;     // tick length in 100-microsecond units (625 Hz service)
  uint16_t tickCountdown = 200;  // counted down by 16 per 1.6 ms interrupt
  uint16_t voiceRate = 7056;     // output rate of the active voices, div 100, times 16
  uint16_t biosChainAccumulator = 0;
  uint16_t mixRate = 22222;    // software mixer output rate in Hz
  uint16_t tickSamples = 444;  // mixed output samples per tick
};

extern PlaybackClock playbackClock;

// tickSamples for a tempo: the mixed samples in 2.5 / tempo seconds.
inline uint16_t TickSamplesFor(uint16_t mixRate, uint16_t tempo) {
  return uint16_t(pc::Divide(uint32_t(mixRate) * 10u, uint32_t(tempo) * 4u));
}

}  // namespace zirv::player
