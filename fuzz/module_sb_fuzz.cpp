// A module file through the loader, 2,000 ticks and the software mixer of the Sound Blaster
// path, on a virtual PC with the card. The title's first byte (which the player never reads)
// picks the card: the 8-bit, the high-speed or the 16-bit kind.
#include <cstddef>
#include <cstdint>

#include "module_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zirv::platform::CardConfig;
  static const CardConfig cards[3] = {{"sb", {}}, {"sbpro", {}}, {"sb16", {}}};
  static const int16_t kinds[3] = {zirv::player::DeviceSb, zirv::player::DeviceSbHighSpeed,
                                   zirv::player::DeviceSb16};
  const size_t pick = size > 0 ? data[0] % 3u : 2u;
  zirv::fuzz::RunModule(data, size, cards[pick], 2, kinds[pick]);
  return 0;
}
