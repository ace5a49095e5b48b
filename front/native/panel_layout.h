// Where the picture and the inspector panel go in the live window. Beside each other when the
// window is wide enough that the picture keeps at least its own 320 columns next to the
// panel: the picture shrinks into what the panel leaves, still 4:3 (or as the options place
// it) and crisp. Otherwise the panel lies over the right of the picture, which keeps the whole
// window. The panel grows by whole steps of its pixels while the window has room for that.
// Plain arithmetic, kept apart from the window so it can be checked.
#pragma once

#include "front/native/sdl_layout.h"

namespace zirv::host {

struct PanelLayout {
  PictureRect picture;
  PictureRect panel;  // w and h 0: no panel
  int scale = 1;      // pixels of the window per pixel of the panel
  bool over = false;  // the panel covers part of the picture
};

// The layout of a window of `width` x `height` with a panel of `columns` x `rows` pixels at
// scale 1 (none when `shown` is false); `aspect` and `integer` place the picture as
// PlacePicture does.
PanelLayout PlaceWithPanel(int width, int height, bool aspect, bool integer, bool shown,
                           int columns, int rows);

}  // namespace zirv::host
