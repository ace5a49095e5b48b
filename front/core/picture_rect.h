// A rectangle of an output's pixels: where the picture or a panel goes, or a part drawn anew.
#pragma once

namespace zirv::host {

struct PictureRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

}  // namespace zirv::host
