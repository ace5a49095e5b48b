#include "front/native/panel_layout.h"

#include <algorithm>

namespace zirv::host {

namespace {

// The picture keeps at least its own size beside the panel.
constexpr int kLeastPictureWidth = 320;

}  // namespace

PanelLayout PlaceWithPanel(int width, int height, bool aspect, bool integer, bool shown,
                           int columns, int rows) {
  PanelLayout layout;
  if (!shown || columns <= 0 || rows <= 0 || width <= 0 || height <= 0) {
    layout.picture = PlacePicture(width, height, aspect, integer);
    return layout;
  }
  // The largest whole scale whose panel fits the height and leaves the picture its room.
  int scale = 1;
  while (rows * (scale + 1) <= height &&
         columns * (scale + 1) + kLeastPictureWidth * (scale + 1) <= width) {
    ++scale;
  }
  layout.scale = scale;
  const int panelWidth = columns * scale;
  const int panelHeight = std::min(rows * scale, height);
  layout.over = width - panelWidth < kLeastPictureWidth;
  if (layout.over) {
    layout.picture = PlacePicture(width, height, aspect, integer);
    layout.panel =
        PictureRect{std::max(0, width - panelWidth), 0, std::min(panelWidth, width), panelHeight};
    return layout;
  }
  layout.picture = PlacePicture(width - panelWidth, height, aspect, integer);
  layout.panel = PictureRect{width - panelWidth, 0, panelWidth, panelHeight};
  return layout;
}

}  // namespace zirv::host
