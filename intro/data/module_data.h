// The music module the program carries, in two pieces that are written one after the other
// into the temporary module file: 88,358 bytes in all. Generated at build time from
// intro/data/zirv_song.txt by tools/content/module_generator.
#pragma once

#include <cstdint>

namespace zirv::intro {

extern const uint8_t moduleHead[50000];
extern const uint8_t moduleTail[38358];

}  // namespace zirv::intro
