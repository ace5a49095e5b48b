#include "front/native/picture_scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace zirv::host {
namespace {

// Every screen pixel against the rule itself: (x, y) shows picture pixel (x * 320 / w,
// y * 200 / h), in its colour; the bytes past each row's end (the pitch's slack) untouched.
TEST(PictureScaler, EverySizeShowsThePixelUnderEachScreenPixel) {
  std::vector<uint8_t> picture(320 * 200);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = uint8_t((i * 7u + i / 320u * 13u) & 0xFFu);
  uint32_t colours[256];
  for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | (i * 0x010305u);
  const struct {
    int w, h;
  } sizes[] = {{320, 200},  {640, 400}, {960, 720}, {1280, 1000}, {1920, 1200}, {2240, 1400},
               {1001, 601}, {333, 211}, {200, 150}, {1, 1},       {7, 333}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    PictureScaler scaler;
    scaler.SetSize(size.w, size.h);
    const int pitch = size.w * 4 + 12;
    std::vector<uint8_t> screen(size_t(pitch) * size_t(size.h), 0xAB);
    scaler.Scale(picture.data(), colours, screen.data(), pitch);
    int wrong = 0;
    for (int y = 0; y < size.h; ++y) {
      const uint8_t* row = screen.data() + size_t(y) * size_t(pitch);
      for (int x = 0; x < size.w; ++x) {
        const uint8_t index = picture[size_t(y * 200 / size.h) * 320 + size_t(x * 320 / size.w)];
        uint32_t shown = 0;
        std::memcpy(&shown, row + size_t(x) * 4, 4);
        if (shown != colours[index]) ++wrong;
      }
      for (int i = size.w * 4; i < pitch; ++i) {
        if (row[i] != 0xAB) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace zirv::host
