// A module file through the loader, the upload into the wavetable card's DRAM, 2,000 ticks
// and the card's hardware voices, on a virtual PC with the card. The title's first byte
// (which the player never reads) picks the clock: the card's own timer interrupt when it is
// even, the PC timer (a card without IRQ) when it is odd.
#include <cstddef>
#include <cstdint>

#include "module_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zirv::platform::CardConfig;
  static const CardConfig cards[2] = {{"gus", {}}, {"gus-pit", {}}};
  const size_t pick = size > 0 ? data[0] % 2u : 0u;
  zirv::fuzz::RunModule(data, size, cards[pick], 1, zirv::player::DeviceGus);
  return 0;
}
