#include "front/native/sdl_window.h"

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "front/native/frame_png.h"
#include "front/native/sdl_inspector.h"
#include "front/native/sdl_layout.h"
#include "front/native/text_picture.h"

namespace zirv::host {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// For sanitizer builds: SDL unloads the OpenGL driver with the last window, and what the
// driver keeps for itself would then belong to no library, out of reach of the leak
// checker's suppressions. Marked never to unload, it stays the driver's own.
int KeepIfGraphicsDriver(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libLLVM") ||
               std::strstr(name, "libGLX_mesa") || std::strstr(name, "libgallium"))) {
    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
  return 0;
}
void KeepGraphicsDriversLoaded() { dl_iterate_phdr(KeepIfGraphicsDriver, nullptr); }
#else
void KeepGraphicsDriversLoaded() {}
#endif

// True when the renderer draws through OpenGL that the processor emulates (Mesa's llvmpipe
// or softpipe, as on a virtual X server): scaling each picture that way costs most of a core,
// and SDL's own software renderer does the same job for a fraction of it.
bool EmulatedOpenGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto glGetString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!glGetString) return false;
  const unsigned char* name = glGetString(0x1F01);  // GL_RENDERER
  if (!name) return false;
  const char* text = reinterpret_cast<const char*>(name);
  return std::strstr(text, "llvmpipe") || std::strstr(text, "softpipe") ||
         std::strstr(text, "Software Rasterizer");
}

}  // namespace

SdlWindow::SdlWindow(const HostOptions& options)
    : options_(options), fullscreen_(options.fullscreen) {}

SdlWindow::~SdlWindow() { Close(); }

bool SdlWindow::Open(std::string& error) {
  if (window_) return true;
  SDL_DisplayMode desktop{};
  int desktopWidth = 0;
  int desktopHeight = 0;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    desktopWidth = usable.w;
    desktopHeight = usable.h;
  } else if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    desktopWidth = desktop.w;
    desktopHeight = desktop.h;
  }
  int width = 0;
  int height = 0;
  FirstWindowSize(options_.scale, !options_.noAspect, desktopWidth, desktopHeight, width, height);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("zirv", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             flags);
  if (!window_) {
    error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  // No vsync: the pictures come at the VGA's 70 Hz, not at the host monitor's rate.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ && EmulatedOpenGl(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    // The window's surface straight to the X server, without OpenGL under it either.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = nullptr;
  }
  // With no renderer that works for real, crisp pictures go straight into the window's own
  // frame buffer: scaled once, by us, into the memory the display is sent from. A renderer
  // in software would fill a texture, clear its surface and copy the texture over it besides.
  if (!renderer_ && !options_.smooth) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    surfaceMode_ = surface && surface->format->BytesPerPixel == 4;
  }
  if (!surfaceMode_) {
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      error = std::string("cannot draw in the window: ") + SDL_GetError();
      Close();
      return false;
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kScreenWidth, kScreenHeight);
    if (!texture_) {
      error = std::string("cannot draw in the window: ") + SDL_GetError();
      Close();
      return false;
    }
    SDL_SetTextureScaleMode(texture_, options_.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  if (fullscreen_) SDL_ShowCursor(SDL_DISABLE);
  SDL_RaiseWindow(window_);
  // Black until the first picture.
  DrawBlack();
  return true;
}

PanelLayout SdlWindow::LayoutFor(int width, int height) const {
  const bool aspect = !options_.noAspect;
  if (panel_) return panel_->Layout(width, height, aspect, options_.integerScale);
  PanelLayout layout;
  layout.picture = PlacePicture(width, height, aspect, options_.integerScale);
  return layout;
}

void SdlWindow::Close() {
  if (panel_) panel_->Forget();
  if (window_) KeepGraphicsDriversLoaded();
  if (textTexture_) SDL_DestroyTexture(textTexture_);
  textTexture_ = nullptr;
  showingText_ = false;
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  surfaceMode_ = false;
  shownSurface_ = nullptr;
  window_ = nullptr;
  SDL_ShowCursor(SDL_ENABLE);
}

void SdlWindow::Present(const uint8_t* pixels, const uint8_t* dac) {
  std::memcpy(pixels_.data(), pixels, pixels_.size());
  std::memcpy(dac_.data(), dac, dac_.size());
  hasPicture_ = true;
  if (showingText_) shownSurface_ = nullptr;  // the bars go again over the text's
  showingText_ = false;
  ShowKept();
}

void SdlWindow::PresentText(const uint32_t* argb) {
  text_.assign(argb, argb + size_t(kTextPictureWidth) * kTextPictureHeight);
  showingText_ = true;
  ShowText();
}

void SdlWindow::ShowText() {
  if (!window_) return;
  const int pitch = kTextPictureWidth * 4;
  if (surfaceMode_) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const PictureRect place =
        PlacePicture(surface->w, surface->h, !options_.noAspect, options_.integerScale);
    SDL_Surface* text = SDL_CreateRGBSurfaceWithFormatFrom(
        text_.data(), kTextPictureWidth, kTextPictureHeight, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
    if (!text) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Rect to{place.x, place.y, place.w, place.h};
    SDL_BlitScaled(text, nullptr, surface, &to);
    SDL_FreeSurface(text);
    SDL_UpdateWindowSurface(window_);
    shownSurface_ = nullptr;  // the next picture draws its bars again
    return;
  }
  if (!textTexture_) {
    textTexture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          kTextPictureWidth, kTextPictureHeight);
    if (!textTexture_) return;
    SDL_SetTextureScaleMode(textTexture_,
                            options_.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  SDL_UpdateTexture(textTexture_, nullptr, text_.data(), pitch);
  Draw();
}

void SdlWindow::ShowKept() {
  if (!window_) return;
  if (surfaceMode_) {
    PresentOnSurface();
    return;
  }
  const uint8_t* dac = dac_.data();
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = 0xFF000000u | (uint32_t(DacTo8Bit(dac[i * 3])) << 16) |
                 (uint32_t(DacTo8Bit(dac[i * 3 + 1])) << 8) | DacTo8Bit(dac[i * 3 + 2]);
  }
  void* target = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &target, &pitch) != 0) return;
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + size_t(y) * size_t(pitch));
    const uint8_t* in = pixels_.data() + size_t(y) * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) row[x] = colours[in[x]];
  }
  SDL_UnlockTexture(texture_);
  Draw();
}

void SdlWindow::PresentOnSurface() {
  // The surface is made anew when the window's size changes; the bars are drawn then only.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface->format->BytesPerPixel != 4) return;
  const PanelLayout layout = LayoutFor(surface->w, surface->h);
  const PictureRect place = layout.picture;
  if (place.w <= 0 || place.h <= 0) return;
  const bool withPanel = layout.panel.w > 0;
  // The place follows from the surface's size and the panel alone.
  const bool fresh = surface != shownSurface_ || surface->w != shownWidth_ ||
                     surface->h != shownHeight_ || withPanel != shownPanel_;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (fresh) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    scaler_.SetSize(place.w, place.h);
    shownSurface_ = surface;
    shownWidth_ = surface->w;
    shownHeight_ = surface->h;
    shownPanel_ = withPanel;
  }
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = SDL_MapRGB(surface->format, DacTo8Bit(dac_[size_t(i) * 3]),
                            DacTo8Bit(dac_[size_t(i) * 3 + 1]), DacTo8Bit(dac_[size_t(i) * 3 + 2]));
  }
  uint8_t* origin = static_cast<uint8_t*>(surface->pixels) +
                    size_t(place.y) * size_t(surface->pitch) + size_t(place.x) * 4u;
  scaler_.Scale(pixels_.data(), colours, origin, surface->pitch);
  // Over the picture the panel is drawn whole again; beside it, only what changed.
  SDL_Rect to[1 + InspectorPanel::Changed::kMost] = {{place.x, place.y, place.w, place.h}};
  int parts = 1;
  if (withPanel) {
    parts += panel_->DrawOnSurface(surface, layout, fresh || layout.over, to + 1,
                                   InspectorPanel::Changed::kMost);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  // Only the picture and what changed of the panel go to the display, unless the bars are new.
  if (fresh) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_UpdateWindowSurfaceRects(window_, to, parts);
  }
}

void SdlWindow::DrawBlack() {
  if (surfaceMode_) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window_);
    shownSurface_ = nullptr;
    return;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::Redraw() {
  if (!window_) return;
  // Whatever the display lost, all of it goes again.
  shownSurface_ = nullptr;
  if (showingText_) {
    ShowText();
  } else if (hasPicture_) {
    ShowKept();
  } else {
    DrawBlack();
  }
}

void SdlWindow::Draw() {
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const PanelLayout layout = LayoutFor(width, height);
  const PictureRect place = layout.picture;
  SDL_Rect to{place.x, place.y, place.w, place.h};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, showingText_ && textTexture_ ? textTexture_ : texture_, nullptr, &to);
  if (layout.panel.w > 0) panel_->DrawWithRenderer(renderer_, layout);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  if (!window_) return;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
  Redraw();
}

}  // namespace zirv::host
