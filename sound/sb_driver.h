// The Sound Blaster driver: single-cycle blocks from the two halves of one DMA buffer, filled
// by the software mixer. The steps behind it are in sound/internal/sb_steps.h.
#pragma once

#include <cstdint>

namespace zirv::sound {

// The highest mixing rates: of a DSP 2.00, and of the cards with high-speed blocks.
constexpr uint16_t kMaxMixRateSb = 22222;
constexpr uint16_t kMaxMixRateFast = 45454;

// Puts the Sound Blaster path into player control's driver table; the program does this once
// at start, before PlayerDefaults.
void InstallSoundBlasterDriver();
}  // namespace zirv::sound
