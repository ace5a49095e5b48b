// The 320x200 picture scaled to its place on the screen, crisp (each screen pixel shows the
// picture pixel under its top left corner), straight into a 32-bit frame buffer. Kept apart
// from the window so that the fast form can be checked against the plain rule.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zirv::host {

class PictureScaler {
 public:
  // Screen pixel (x, y) of a w x h picture shows picture pixel (x * 320 / w, y * 200 / h).
  void SetSize(int w, int h);

  // Writes the scaled picture, in the 256 given colours, into rows of `pitch` bytes from
  // `target` on.
  void Scale(const uint8_t* pixels, const uint32_t* colours, uint8_t* target, int pitch);

 private:
  int width_ = 0;
  int height_ = 0;
  // How many screen columns each picture column covers (zero when the picture is shown
  // narrower than 320 and the column falls between two screen columns).
  std::array<uint16_t, 320> columnRun_{};
  std::vector<uint32_t> row_;  // one picture row widened to the screen's width
};

}  // namespace zirv::host
