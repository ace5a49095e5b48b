// The replay engine: one call per tick from the card's interrupt service turns the loaded
// module into requests in the ChannelState records and moves the song position on.
#pragma once

namespace zirv::player {

void PlayerTick();

}  // namespace zirv::player
