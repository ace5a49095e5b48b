// The live window: the monitor of the virtual PC. Shows the 320x200 picture with its DAC
// colours, scaled and letterboxed as the options say, and keeps the last picture for redraws
// and screenshots.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "front/core/options.h"
#include "front/native/panel_layout.h"
#include "front/native/picture_scaler.h"

namespace zirv::host {

class SdlInspector;

class SdlWindow {
 public:
  explicit SdlWindow(const HostOptions& options);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool Open(std::string& error);
  void Close();
  bool open() const { return window_ != nullptr; }
  uint32_t id() const { return window_ ? SDL_GetWindowID(window_) : 0; }

  // Shows a picture now.
  void Present(const uint8_t* pixels, const uint8_t* dac);
  // Shows the text screen now: 640x400 colours (0xAARRGGBB), placed as a picture is.
  void PresentText(const uint32_t* argb);
  // Draws the last picture again (after a resize or an expose).
  void Redraw();
  void ToggleFullscreen();
  void SetTitle(const std::string& title) {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
  }
  bool fullscreen() const { return fullscreen_; }
  // The inspector panel beside the picture (or over it), drawn with every picture while it
  // is shown; null: none.
  void SetPanel(SdlInspector* panel) { panel_ = panel; }

  bool hasPicture() const { return hasPicture_; }
  const uint8_t* pixels() const { return pixels_.data(); }
  const uint8_t* dac() const { return dac_.data(); }

 private:
  // Shows the kept picture.
  void ShowKept();
  void Draw();
  void DrawBlack();
  // Scales the kept picture into the window's frame buffer and sends it to the display.
  void PresentOnSurface();
  PanelLayout LayoutFor(int width, int height) const;
  void ShowText();

  HostOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // Without a real renderer, crisp pictures are scaled here straight into the window's frame
  // buffer (no renderer at all then: SDL allows one or the other on a window). Smooth
  // scaling stays SDL's.
  bool surfaceMode_ = false;
  PictureScaler scaler_;
  // The surface, and its size, whose bars the frame buffer holds.
  SDL_Surface* shownSurface_ = nullptr;
  int shownWidth_ = 0;
  int shownHeight_ = 0;
  SdlInspector* panel_ = nullptr;
  bool shownPanel_ = false;  // whether the frame buffer's layout has the panel
  bool fullscreen_ = false;
  bool hasPicture_ = false;
  // The text screen, while the window shows it instead of a picture.
  bool showingText_ = false;
  std::vector<uint32_t> text_;
  SDL_Texture* textTexture_ = nullptr;
  std::array<uint8_t, 320 * 200> pixels_{};
  std::array<uint8_t, 768> dac_{};
};

}  // namespace zirv::host
