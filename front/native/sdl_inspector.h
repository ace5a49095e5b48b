// The inspector panel in the SDL window: whether it is shown, where it goes beside (or over)
// the picture, and its pixels, drawn straight into the window's frame buffer or through a
// texture of its own. What it shows is the snapshot of the picture on screen, which the live
// host hands it with every picture it shows.
#pragma once

#include <SDL.h>

#include <vector>

#include "front/core/inspector_feed.h"
#include "front/core/inspector_panel.h"
#include "front/native/panel_layout.h"

namespace zirv::host {

class SdlInspector {
 public:
  explicit SdlInspector(bool shown) : feed_(shown) {}
  ~SdlInspector() { Forget(); }
  SdlInspector(const SdlInspector&) = delete;
  SdlInspector& operator=(const SdlInspector&) = delete;

  // Where the program's records are read (the executable knows them).
  void SetSource(const InspectorSource& source) { feed_.SetSource(source); }
  // A machine (the first, or a re-run's) joins.
  void Attach(platform::Machine& machine) { feed_.Attach(machine); }
  // A picture the window will show: its snapshot is taken now, at its moment.
  void Took(platform::Machine& machine, const platform::Picture& picture) {
    feed_.Took(machine, picture);
  }
  // The picture of `time` is about to be shown: the panel shows its snapshot.
  void Presenting(platform::Ticks time);
  // Tab: shown or hidden; a panel shown again shows the picture on screen.
  void Toggle();

  bool shown() const { return feed_.shown(); }
  size_t snapshots() const { return feed_.snapshots(); }

  // Where the picture and the panel go in a window of this size.
  PanelLayout Layout(int width, int height, bool aspect, bool integer) const {
    return PlaceWithPanel(width, height, aspect, integer, shown(), InspectorPanel::kWidth,
                          InspectorPanel::kHeight);
  }
  // Draws what changed of the panel into the window's surface (all of it with `all`) and
  // gives the parts of the window it drew (`count` of them, at most `room`).
  int DrawOnSurface(SDL_Surface* surface, const PanelLayout& layout, bool all, SDL_Rect* rects,
                    int room);
  // Brings the panel's texture up to date and copies it into the renderer's frame.
  void DrawWithRenderer(SDL_Renderer* renderer, const PanelLayout& layout);
  // The renderer goes (the window closes): its texture goes with it.
  void Forget();

  const InspectorPanel& panel() const { return panel_; }

 private:
  InspectorFeed feed_;
  platform::Ticks shownTime_ = 0;
  InspectorPanel panel_;
  SDL_Texture* texture_ = nullptr;
  SDL_Renderer* textureOwner_ = nullptr;
  int textureScale_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace zirv::host
