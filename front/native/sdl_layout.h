// Where the 320x200 picture goes in the live window: its size on the screen (4:3 with pixels
// 1.2 times taller than wide, or square pixels), whole-number scales when asked, centred with
// black bars around it. Plain arithmetic, kept apart from the window so it can be checked.
#pragma once

#include "front/core/picture_rect.h"

namespace zirv::host {

// The picture's place in an output of `width` x `height` pixels. `aspect`: 4:3 (pixels 1.2
// times taller); otherwise 16:10 with square pixels. `integer`: both axes scaled by whole
// numbers (with the 4:3 picture the largest row repeat that fits, and the column repeat
// nearest to it divided by 1.2); when not even 1:1 fits, the picture is fitted smoothly.
PictureRect PlacePicture(int width, int height, bool aspect, bool integer);

// The first size of the window: `scale` times 320 wide (and 200 or 240 rows per scale step);
// scale 0 picks the largest whole scale that keeps the window within 85% of the desktop.
void FirstWindowSize(int scale, bool aspect, int desktopWidth, int desktopHeight, int& width,
                     int& height);

}  // namespace zirv::host
