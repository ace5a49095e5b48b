/*
 * Keeps the inspector panel in step with the picture on screen and draws it by one of two ways:
 * straight into a 32-bit window surface, or through a streaming texture copied into the renderer's
 * frame. Presenting and Toggle compose the panel from a snapshot; the draw methods then ask it
 * which rectangles changed. The texture goes with one renderer and one scale, and Forget has to
 * run while that renderer still lives.
 */
#include "front/native/sdl_inspector.h"

namespace zirv::host {

namespace {

// The context is the surface's own format, so channel order follows the window; 0x123456 splits
// into 12h, 34h and 56h.
uint32_t SurfacePixel(uint32_t rgb, void* context) {
  const auto* format = static_cast<const SDL_PixelFormat*>(context);
  return SDL_MapRGB(format, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

uint32_t TexturePixel(uint32_t rgb, void*) { return 0xFF000000u | rgb; }

}  // namespace

void SdlInspector::Presenting(platform::Ticks time) {
  // Kept even while the panel is hidden, so that Toggle can compose the snapshot of the picture
  // already on screen.
  shownTime_ = time;
  if (shown()) panel_.Compose(feed_.At(time));
}

void SdlInspector::Toggle() {
  feed_.SetShown(!shown());
  if (shown()) panel_.Compose(feed_.At(shownTime_));
}

int SdlInspector::DrawOnSurface(SDL_Surface* surface, const PanelLayout& layout, bool all,
                                SDL_Rect* rects, int room) {
  const PictureRect& place = layout.panel;
  if (place.w <= 0 || place.h <= 0 || !surface || surface->format->BytesPerPixel != 4) return 0;
  uint8_t* origin = static_cast<uint8_t*>(surface->pixels) +
                    size_t(place.y) * size_t(surface->pitch) + size_t(place.x) * 4u;
  const InspectorPanel::Changed changed = panel_.Draw(
      origin, surface->pitch, place.w, place.h, layout.scale, SurfacePixel, surface->format, all);
  int count = 0;
  for (int i = 0; i < changed.count && count < room; ++i) {
    const PictureRect& r = changed.rects[size_t(i)];
    // The panel reports in its own coordinates; the window's need its origin added.
    rects[count++] = SDL_Rect{place.x + r.x, place.y + r.y, r.w, r.h};
  }
  return count;
}

void SdlInspector::DrawWithRenderer(SDL_Renderer* renderer, const PanelLayout& layout) {
  const PictureRect& place = layout.panel;
  if (place.w <= 0 || place.h <= 0) return;
  const int width = InspectorPanel::kWidth * layout.scale;
  const int height = InspectorPanel::kHeight * layout.scale;
  bool all = false;
  // A texture cannot outlive its renderer or change size, and a new one starts without defined
  // pixels, so the whole panel is drawn again.
  if (!texture_ || textureOwner_ != renderer || textureScale_ != layout.scale) {
    Forget();
    texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    if (!texture_) return;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    textureOwner_ = renderer;
    textureScale_ = layout.scale;
    pixels_.assign(size_t(width) * size_t(height), 0);
    all = true;
  }
  const InspectorPanel::Changed changed =
      panel_.Draw(reinterpret_cast<uint8_t*>(pixels_.data()), width * 4, width, height,
                  layout.scale, TexturePixel, nullptr, all);
  // Only what changed goes to the texture.
  for (int i = 0; i < changed.count; ++i) {
    const PictureRect& r = changed.rects[size_t(i)];
    const SDL_Rect part{r.x, r.y, r.w, r.h};
    SDL_UpdateTexture(texture_, &part, pixels_.data() + size_t(r.y) * size_t(width) + size_t(r.x),
                      width * 4);
  }
  // Both rectangles have the same size, so a place smaller than the panel cuts it at the right and
  // bottom instead of shrinking it.
  const SDL_Rect from{0, 0, place.w, place.h};
  const SDL_Rect to{place.x, place.y, place.w, place.h};
  SDL_RenderCopy(renderer, texture_, &from, &to);
}

void SdlInspector::Forget() {
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  textureOwner_ = nullptr;
  textureScale_ = 0;
}

}  // namespace zirv::host
