// The window's keys as the PC's keyboard sends them: set-1 make codes (break = make | 80h),
// E0-prefixed for the keys the 101-key keyboard added.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace zirv::host {

struct Set1Key {
  uint8_t code = 0;  // 0: the PC keyboard has no such key
  bool extended = false;
};

Set1Key Set1ForScancode(SDL_Scancode scancode);

}  // namespace zirv::host
