#include "front/web/page_inspector.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "front/core/inspector_feed.h"
#include "front/core/inspector_panel.h"

namespace zirv::web {

namespace {

using host::InspectorPanel;

// The canvas takes bytes R, G, B, A; a little-endian word holds them the other way round.
uint32_t CanvasPixel(uint32_t rgb, void*) {
  return 0xFF000000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
}

// One for the whole visit: the page's script reaches it through the exported functions, at
// moments when the program waits for the wall clock (the only moments the script runs).
class PageInspector {
 public:
  PageInspector() : pixels_(size_t(InspectorPanel::kWidth) * InspectorPanel::kHeight) {}

  void SetSource(const host::InspectorSource& source) { feed_.SetSource(source); }
  void Attach(platform::Machine& machine) { feed_.Attach(machine); }
  void Detach() { feed_.Detach(); }
  void Took(platform::Machine& machine, const platform::Picture& picture) {
    feed_.Took(machine, picture);
  }

  void Show(bool on) {
    if (on == feed_.shown()) return;
    feed_.SetShown(on);
    // The canvas may have been cleared or made anew while hidden.
    drawAll_ = true;
  }

  // Lays out the snapshot of the picture of `time` and draws what changed; gives how many
  // rectangles changed (their x, y, w, h in rects()).
  int Present(platform::Ticks time) {
    panel_.Compose(feed_.At(time));
    const InspectorPanel::Changed changed = panel_.Draw(
        reinterpret_cast<uint8_t*>(pixels_.data()), InspectorPanel::kWidth * 4,
        InspectorPanel::kWidth, InspectorPanel::kHeight, 1, CanvasPixel, nullptr, drawAll_);
    drawAll_ = false;
    for (int i = 0; i < changed.count; ++i) {
      const host::PictureRect& r = changed.rects[size_t(i)];
      rects_[size_t(i) * 4] = r.x;
      rects_[size_t(i) * 4 + 1] = r.y;
      rects_[size_t(i) * 4 + 2] = r.w;
      rects_[size_t(i) * 4 + 3] = r.h;
    }
    return changed.count;
  }

  uint32_t* pixels() { return pixels_.data(); }
  int* rects() { return rects_.data(); }
  const char* RowText(int row) {
    row_ = row >= 0 && row < InspectorPanel::kRows ? panel_.RowText(row) : std::string();
    return row_.c_str();
  }

 private:
  host::InspectorFeed feed_;
  bool drawAll_ = true;
  InspectorPanel panel_;
  std::vector<uint32_t> pixels_;
  std::array<int, InspectorPanel::Changed::kMost * 4> rects_{};
  std::string row_;
};

PageInspector& Inspector() {
  static PageInspector inspector;
  return inspector;
}

}  // namespace

void SetInspectorSource(const host::InspectorSource& source) { Inspector().SetSource(source); }
void InspectorAttach(platform::Machine& machine) { Inspector().Attach(machine); }
void InspectorDetach() { Inspector().Detach(); }
void InspectorTook(platform::Machine& machine, const platform::Picture& picture) {
  Inspector().Took(machine, picture);
}

}  // namespace zirv::web

// What the page's script calls (see page/inspector.js).
extern "C" {

EMSCRIPTEN_KEEPALIVE int zirv_inspector_width() { return zirv::host::InspectorPanel::kWidth; }
EMSCRIPTEN_KEEPALIVE int zirv_inspector_height() { return zirv::host::InspectorPanel::kHeight; }
EMSCRIPTEN_KEEPALIVE int zirv_inspector_marked_row() {
  return zirv::host::InspectorPanel::kMarkedRow;
}
EMSCRIPTEN_KEEPALIVE uint32_t* zirv_inspector_pixels() { return zirv::web::Inspector().pixels(); }
EMSCRIPTEN_KEEPALIVE int* zirv_inspector_rects() { return zirv::web::Inspector().rects(); }
EMSCRIPTEN_KEEPALIVE void zirv_inspector_show(int on) { zirv::web::Inspector().Show(on != 0); }
// `seconds` is the picture's moment as the page was told it, which gives its tick back.
EMSCRIPTEN_KEEPALIVE int zirv_inspector_present(double seconds) {
  const double ticks = std::max(0.0, seconds) * double(zirv::platform::kPitHz);
  return zirv::web::Inspector().Present(zirv::platform::Ticks(std::llround(ticks)));
}
EMSCRIPTEN_KEEPALIVE const char* zirv_inspector_row(int row) {
  return zirv::web::Inspector().RowText(row);
}

}  // extern "C"
