// The window's keys as the PC's keyboard sends them: set-1 make codes (break = make | 80h),
// E0-prefixed for the keys the 101-key keyboard added.
#pragma once

#include <SDL.h>

#include "platform/face.h"

namespace zirv::host {

// Not known() when the PC keyboard has no such key.
platform::Key Set1ForScancode(SDL_Scancode scancode);

}  // namespace zirv::host
