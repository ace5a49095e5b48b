/*
 * Defines the engine's one shared state and the top-octave table that periods are shifted down
 * from.
 */
#include "player/replay_state.h"

namespace zirv::player {

ReplayState replay;

const std::array<uint16_t, 16> octavePeriods = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140,
                                                1076, 1016, 960,  907,  1712, 1712, 1712, 1712};

}  // namespace zirv::player
