// zirv-gallery FOLDER
//
// Composes one picture of every effect of the show on a virtual PC, the way the scenes
// compose them, and writes each to FOLDER as a PNG in the show's palette (read back from the
// DAC). The phase counters move as the 70 Hz timer moves them: phaseFast every frame,
// phaseSlow every second frame, phaseSlowDown against it.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/dual_roto.h"
#include "graphics/effect_tables.h"
#include "graphics/glyph_font.h"
#include "graphics/graphics_state.h"
#include "graphics/noise.h"
#include "graphics/palette.h"
#include "graphics/particle_cloud.h"
#include "graphics/point_object.h"
#include "graphics/random.h"
#include "graphics/ribbon.h"
#include "graphics/rotation_tables.h"
#include "graphics/screen_buffer.h"
#include "graphics/text.h"
#include "graphics/texture.h"
#include "graphics/video_mode.h"
#include "graphics/zoom_feedback.h"
#include "intro/data/picture_data.h"
#include "intro/intro_state.h"
#include "intro/show_state.h"
#include "intro/start_up.h"
#include "platform/face.h"
#include "png_file.h"

namespace zirv::gallery {
namespace {

using namespace graphics;

constexpr uint16_t kNoiseMask = 0x0303;

// The start-up's own palette and point object are used; the buffers and the font are set up
// the same way here.
struct Gallery {
  std::string folder;
  // These references bind to the intro's global showState, so the pictures are drawn with the same
  // objects the intro uses, and what one picture leaves in them is still there for the next.
  ScreenBuffer& frame = intro::showState.frameBuffer;
  ScreenBuffer& work = intro::showState.workBuffer;
  ScreenBuffer& texture = intro::showState.textureBuffer;
  GlyphFont& font = intro::showState.introFont;
  PointObject& points = intro::showState.pointObject;
  // The palette as last read back by ShowPalette. Save colours the picture with it, so a change to
  // the base palette shows only after another ShowPalette.
  Palette dac{};
  // The slow phases move together in opposite directions, so their sum stays 10 modulo 256: after
  // 11 slow steps they are 11 and 255.
  uint8_t phaseFast = 0, phaseSlow = 0, phaseSlowDown = 10;
  uint16_t ticks = 0;
  int failures = 0;

  // One 70 Hz tick of the timer service's counters.
  void Tick() {
    ++ticks;
    ++phaseFast;
    // ticks has already been raised, so the first tick moves the slow phases too: three ticks give
    // phaseFast 3, phaseSlow 2 and phaseSlowDown 8.
    if (ticks % 2 == 1) {
      ++phaseSlow;
      --phaseSlowDown;
    }
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }

  // Reads width x height bytes in a row from the start of the buffer, so width must be the
  // buffer's true row length. A failed write is counted and the run goes on; main turns the count
  // into the exit code.
  void Save(const std::string& name, BufferHandle buffer, int width = 320, int height = 200) {
    std::string path = folder + "/" + name;
    if (WritePng(path, BufferBase(buffer), width, height, dac.data())) {
      std::printf("%s\n", path.c_str());
    } else {
      std::fprintf(stderr, "zirv-gallery: cannot write %s\n", path.c_str());
      ++failures;
    }
  }

  // The order matters: the font template comes before FontInit, and BuildParticleClouds is handed
  // the work buffer and the font, so both must be ready by then. A cloud that fails is counted
  // like a failed picture.
  void StartUp() {
    InitRowOffsets();
    InitRotationTables();
    InitFontTemplate();
    AllocScreenBuffer(frame);
    ClearBuffer(frame.handle, 0);
    AllocScreenBuffer(work);
    AllocScreenBuffer(texture);
    intro::BuildBasePalette();
    BuildTables();
    FontInit(fontTemplate, 1, font);
    intro::BuildPointObject();
    AllocParticleClouds();
    if (BuildParticleClouds(work.handle, font) != CloudBuild::Built) {
      std::fprintf(stderr, "zirv-gallery: a cloud name gave no points\n");
      ++failures;
    }
    // Setting a BIOS video mode loads default colours into the DAC, so the palette goes in after
    // it.
    SetMode13h();
    // Until the picture palette is loaded the show holds the palette at 31/32 of full.
    ShowPalette(32, 31);
  }

  // The pictures go through the DAC as the display would show them.
  void ShowPalette(uint8_t divisor, uint8_t multiplier) {
    // The scaled colours are written first and then read back into dac. With 32 and 31 a full
    // component of 63 comes out near 61; with 1 and 1 the colours keep their strength.
    SetPaletteScaled(intro::BasePalette(), divisor, multiplier);
    GetPaletteRange(dac, 0, 255);
  }

  // Draws over whatever the frame holds, so the background has to be there first.
  void SpinningPoints() {
    RotatePoints(phaseSlow, phaseSlow, phaseSlow, points);
    DrawPointObject(frame.handle, points);
  }
  // The shape shown is the one chosen beforehand through particleClouds.activeCloud.
  void SpinningCloud(BufferHandle buffer) {
    RotateCloud(phaseFast);
    DrawCloud(buffer);
  }
  // The layer is composed in the work buffer, leaving the frame alone, so that the caller can
  // either fade it in or add it to a background.
  void LogoLayer() {
    ClearBuffer(work.handle, 0);
    DrawRibbon(work.handle, phaseSlow, phaseSlowDown, 7);
    DrawTextDouble(work.handle, 80, 80, "z  rv", font);
  }
  void FeedbackPair() {
    ZoomFeedback(frame.handle, work.handle, 20);
    // The zoomed picture goes back to the work buffer before the noise is added. Noise therefore
    // reaches only the shown frame and is not zoomed again in the next pass; the second frame
    // starts from the same clean copy.
    CopyBuffer(frame.handle, work.handle);
    AddNoise(frame.handle, kNoiseMask);
    Tick();
    CopyBuffer(work.handle, frame.handle);
    AddNoise(frame.handle, kNoiseMask);
    Tick();
  }

  // The pictures share the phases, the buffers and the random numbers, so their order is part of
  // the result: a tick or a random draw added early changes later pictures.
  void Run() {
    StartUp();

    FillNoise(frame.handle, kNoiseMask);
    Save("00-noise.png", frame.handle);

    Ticks(60);
    FillNoise(frame.handle, kNoiseMask);
    SpinningPoints();
    Save("01-points.png", frame.handle);

    // Later in the first scene the distance has come down by 16 a frame.
    Ticks(300);
    // 4,800 less, a step of 16 for each of the 300 ticks above; the two counts must be changed
    // together. The shorter distance stays for the later pictures of the points.
    points.distance = int16_t(points.distance - 16 * 300);
    FillNoise(frame.handle, kNoiseMask);
    SpinningPoints();
    Save("02-points-later.png", frame.handle);

    ClearBuffer(frame.handle, 0);
    DrawTextDimmed(frame.handle, 80, 90, 8, "quorbelix", font);
    AddNoise(frame.handle, kNoiseMask);
    SpinningPoints();
    Save("03-title-dimmed.png", frame.handle);

    ClearBuffer(frame.handle, 0);
    // No tick has passed since the dimmed title, so the points stand at the same angle in both
    // pictures.
    DrawText(frame.handle, 80, 90, "quorbelix", font);
    AddNoise(frame.handle, kNoiseMask);
    SpinningPoints();
    Save("04-title.png", frame.handle);

    Ticks(40);
    LogoLayer();
    // The faded copy replaces the old frame, so no clearing is needed, but the noise has to come
    // after it. The full logo below goes the other way: noise first, then the layer added to it.
    CopyFaded(work.handle, frame.handle, 8);
    AddNoise(frame.handle, kNoiseMask);
    SpinningPoints();
    Save("05-logo-fading.png", frame.handle);

    Ticks(40);
    FillNoise(frame.handle, kNoiseMask);
    LogoLayer();
    AddBuffer(work.handle, frame.handle);
    SpinningPoints();
    Save("06-logo.png", frame.handle);

    RebuildCurveTables();
    particleClouds.activeCloud = particleClouds.cloudShapes[kRingShape];
    ClearBuffer(work.handle, 0);
    FillNoise(frame.handle, kNoiseMask);
    SpinningCloud(frame.handle);
    Save("07-cloud-rings.png", frame.handle);

    for (int i = 0; i < 12; ++i) HalveWaveTable();
    for (int name = 0; name < 3; ++name) {
      particleClouds.activeCloud = particleClouds.cloudShapes[name];
      // Two statements fix which random number becomes x; as arguments of one call they could be
      // drawn in either order.
      int16_t x = int16_t(RandomBelow(200));
      int16_t y = int16_t(RandomBelow(170));
      // phaseFast wraps at 256: it is 184 before the loop and 248, 56 and 120 in the three
      // pictures.
      Ticks(64);
      FillNoise(frame.handle, kNoiseMask);
      SpinningCloud(frame.handle);
      DrawText(frame.handle, x, y, cloudNames[name], font);
      Save("08-greeting-" + std::to_string(name) + ".png", frame.handle);
    }

    particleClouds.activeCloud = particleClouds.cloudShapes[2];
    for (int i = 0; i < 16; ++i) {
      // The morph goes on from where the last call left it, one step a tick, so stopping after 16
      // steps catches the cloud between two shapes.
      MorphStep(3);
      Tick();
    }
    FillNoise(frame.handle, kNoiseMask);
    SpinningCloud(frame.handle);
    Save("09-morph-halfway.png", frame.handle);

    ClearBuffer(frame.handle, 0);
    // The feedback carries the work buffer from pass to pass, so an old picture left here would
    // show up in the result.
    ClearBuffer(work.handle, 0);
    for (int pass = 0; pass < 60; ++pass) {
      // Each pass takes two ticks, which is exactly one slow step, so the 60 passes add the ribbon
      // at 60 successive phases.
      DrawRibbonAdd(work.handle, phaseSlow, phaseSlowDown, 3);
      FeedbackPair();
    }
    Save("10-ribbon-feedback.png", frame.handle);

    ClearBuffer(work.handle, 0);
    DrawRibbonAdd(work.handle, phaseSlow, phaseSlowDown, 3);
    // Saved straight from the work buffer: one ribbon without feedback or noise.
    Save("11-ribbon-ring.png", work.handle);

    BuildCheckerTexture(texture.handle, 3);
    // The texture has rows of 256, not 320, so the default size would shear the picture.
    Save("12-checker-texture.png", texture.handle, 256, 256);

    Ticks(100);
    // One texture serves both layers; their phases run against each other.
    DualRotoTexture(frame.handle, texture.handle, texture.handle, phaseSlow, phaseSlowDown);
    AddNoise(frame.handle, kNoiseMask);
    Save("13-dual-roto.png", frame.handle);

    // The credits come with the picture's colours over 80..239, at full strength.
    std::copy(intro::picturePalette, intro::picturePalette + 480,
              intro::BasePalette().begin() + 240);
    // The 480 bytes are 160 colours of three components, and offset 240 is colour 80. They reach
    // the DAC, and so the pictures, only through this call.
    ShowPalette(1, 1);
    Ticks(150);
    DualRotoTexture(frame.handle, texture.handle, texture.handle, phaseSlow, phaseSlowDown);
    AddNoise(frame.handle, kNoiseMask);
    // The picture and the credits go on after the noise and so stay free of it, unlike the titles
    // earlier.
    DrawSprite(frame.handle, 30, 0, 62, 200, intro::pictureImage);
    DrawTextAdd(frame.handle, 150, 60, "tivmar", font);
    DrawTextAdd(frame.handle, 180, 100, "plov", font);
    Save("14-dual-roto-credits.png", frame.handle);

    // The font itself, every letter and the double size.
    ClearBuffer(frame.handle, 0);
    DrawText(frame.handle, 4, 4, "abcdefghijklm", font);
    DrawText(frame.handle, 4, 40, "nopqrstuvwxyz", font);
    DrawTextDouble(frame.handle, 4, 80, "zirv", font);
    DrawTextDimmed(frame.handle, 4, 150, 10, "dimmed", font);
    Save("15-font.png", frame.handle);
  }
};

}  // namespace
}  // namespace zirv::gallery

int main(int argc, char** argv) {
  // A leading dash is taken for an option, so asking for help does not make a folder of that name.
  if (argc != 2 || std::string_view(argv[1]).starts_with("-")) {
    std::fprintf(stderr, "usage: zirv-gallery FOLDER\n");
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  if (error) {
    std::fprintf(stderr, "zirv-gallery: cannot make %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  // The virtual PC wants a drive C even though nothing here touches it.
  std::string pattern = (std::filesystem::temp_directory_path() / "zirv-gallery-XXXXXX").string();
  // mkdtemp writes the real name over the X's, so it needs a writable buffer ending in a zero.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    std::fprintf(stderr, "zirv-gallery: cannot make a folder for drive C\n");
    return 1;
  }
  zirv::platform::MachineConfig config;
  config.driveC = name.data();
  int failures = 0;
  {
    // The block bounds the life of the virtual PC: the global states are reset while it still
    // exists, the failure count is carried out, and the folder behind drive C is deleted only
    // after the machine is gone.
    auto machine = zirv::platform::PowerOn(config);
    zirv::gallery::Gallery gallery;
    gallery.folder = argv[1];
    gallery.Run();
    failures = gallery.failures;
    zirv::graphics::ResetGraphicsState();
    zirv::intro::ResetIntroState();
  }
  std::filesystem::remove_all(name.data(), error);
  return failures == 0 ? 0 : 1;
}
