// The steps of player control that stand on their own.
#pragma once

#include <cstdint>

namespace zirv::player {

// True for the kinds the Sound Blaster driver serves (2..5).
constexpr bool IsSoundBlasterKind(int16_t kind) {
  return (uint16_t(kind) & 0xFFu) >= 2 && (uint16_t(kind) & 0xFFu) <= 5;
}

void PlayerExitHook();
void ResetChannel(uint16_t channel);

}  // namespace zirv::player
