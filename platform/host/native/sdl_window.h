// The live window: the monitor of the virtual PC. Shows the 320x200 picture with its DAC
// colours, scaled and letterboxed as the options say, and keeps the last picture for redraws
// and screenshots.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/options.h"

namespace zirv::host {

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
  // Draws the last picture again (after a resize or an expose).
  void Redraw();
  void ToggleFullscreen();
  void SetTitle(const std::string& title) {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
  }
  bool fullscreen() const { return fullscreen_; }

  bool hasPicture() const { return hasPicture_; }
  const uint8_t* pixels() const { return pixels_.data(); }
  const uint8_t* dac() const { return dac_.data(); }

 private:
  void Draw();
  // Fills the picture, already scaled to its place in the window, into screenTexture_ and
  // draws it; false when that texture cannot be had.
  bool PresentScaled(const uint32_t* colours);

  HostOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // With SDL's software renderer, scaling inside SDL_RenderCopy costs most of the window's
  // time; a texture of the picture's size on screen, filled here (a repeated row copied
  // whole), leaves SDL a plain copy. Crisp scaling only: smooth scaling stays SDL's.
  bool scaleHere_ = false;
  SDL_Texture* screenTexture_ = nullptr;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  std::vector<uint16_t> sourceColumn_;  // the picture's column for each column on screen
  bool fullscreen_ = false;
  bool hasPicture_ = false;
  std::array<uint8_t, 320 * 200> pixels_{};
  std::array<uint8_t, 768> dac_{};
};

}  // namespace zirv::host
