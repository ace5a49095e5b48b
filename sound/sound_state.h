// The program-wide variables of the card drivers: the Sound Blaster's and its mixer's, and the
// Gravis UltraSound's ports, playback and sample store.
#pragma once

namespace zirv::sound {

// Every one of them back to its value at program start, so that one process can run the
// program again. Blocks they hold are forgotten, not released: the heap goes with its machine.
void ResetSoundState();

}  // namespace zirv::sound
