// Where the song stands, for whatever shows it (a progress line, a status line).
#pragma once

#include <cstdint>

namespace zirv::player {

// The order position the replay is at and the song's length in positions; false while
// nothing plays.
bool SongPositionNow(uint32_t& position, uint32_t& length);

}  // namespace zirv::player
