// Playback on the card's hardware voices: channel c of the module is voice c, run from a
// 625 Hz interrupt of the card's timer 1 (or of the PC timer when the card has no IRQ).
// The steps behind it are in sound/internal/gus_playback_steps.h.
#pragma once

namespace zirv::sound {

// Puts the card's driver into player control's table; the program does this once at start,
// before PlayerDefaults.
void InstallGusDriver();
}  // namespace zirv::sound
