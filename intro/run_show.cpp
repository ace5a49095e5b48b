#include "intro/internal/run_show.h"

#include <algorithm>

#include "graphics/dual_roto.h"
#include "graphics/effect_tables.h"
#include "graphics/noise.h"
#include "graphics/palette.h"
#include "graphics/particle_cloud.h"
#include "graphics/point_object.h"
#include "graphics/random.h"
#include "graphics/ribbon.h"
#include "graphics/screen_buffer.h"
#include "graphics/text.h"
#include "graphics/texture.h"
#include "graphics/video_mode.h"
#include "graphics/zoom_feedback.h"
#include "intro/data/picture_data.h"
#include "intro/internal/interrupt_services.h"
#include "intro/internal/shutdown.h"
#include "intro/show_state.h"
#include "platform/pc.h"
#include "player/replay_state.h"

namespace zirv::intro {

const std::array<std::string_view, 12> greetingNames = {
    "murvelot", "bistra", "quent",      "orv",      "tesk",  "lupane",
    "sevrang",  "kalbit", "dremolutak", "hanterom", "gwibe", "fulsk"};

namespace {

using graphics::BufferHandle;
using graphics::displayMemory;

// Every noise of the show gives each pixel a value 0..3.
constexpr uint16_t kNoiseMask = 0x0303;
constexpr uint8_t kCheckerBase = 3;
constexpr uint8_t kLogoColour = 7;
constexpr uint8_t kRibbonAmount = 3;
constexpr uint8_t kZoomAmount = 20;
constexpr uint16_t kGreetingHoldTicks = 64;
constexpr uint8_t kMorphSteps = 32;
constexpr uint8_t kRingShape = graphics::kRingShape;
constexpr uint16_t kPictureColourOffset = 80 * 3;  // the picture's colours are 80..239
constexpr int16_t kPictureX = 30;
constexpr uint16_t kPictureWidth = 62;
constexpr uint8_t kPictureHeight = 200;

constexpr std::string_view kTitle = "quorbelix";
constexpr std::string_view kLogo = "z  rv";
constexpr std::string_view kFirstCredit = "tivmar";
constexpr std::string_view kSecondCredit = "plov";

BufferHandle Frame() { return showState.frameBuffer.handle; }
BufferHandle Work() { return showState.workBuffer.handle; }
BufferHandle Texture() { return showState.textureBuffer.handle; }
const graphics::GlyphFont& Font() { return showState.introFont; }

// The counters are written by interrupts; each use reads them afresh.
uint8_t PhaseFast() { return introClock.phaseFast; }
uint8_t PhaseSlow() { return introClock.phaseSlow; }
uint8_t PhaseSlowDown() { return introClock.phaseSlowDown; }
uint8_t OrderPos() { return player::replay.orderPos; }
uint8_t PatternRow() { return player::replay.patternRow; }

bool PositionReached(uint8_t position) { return OrderPos() >= position; }
bool RowReached(uint8_t position, uint8_t row) {
  return OrderPos() >= position && PatternRow() >= row;
}

void SceneMarker(uint8_t scene) {
  // The numbers are written by hand at each scene; a new scene moves kSceneCount too.
  pc::Out8(kSceneMarkerPort, scene);
  pc::Out8(kSceneMarkerPort, OrderPos());
  pc::Out8(kSceneMarkerPort, PatternRow());
}

// ---- The recurring steps ----------------------------------------------------------------

void PresentFrame() {
  graphics::WaitRetrace();
  graphics::CopyBuffer(Frame(), displayMemory);
}

void DrawSpinningPoints() {
  graphics::RotatePoints(PhaseSlow(), PhaseSlow(), PhaseSlow(), showState.pointObject);
  graphics::DrawPointObject(Frame(), showState.pointObject);
}

void DrawSpinningCloud(BufferHandle buffer) {
  graphics::RotateCloud(PhaseFast());
  graphics::DrawCloud(buffer);
}

void DrawLogoLayer() {
  graphics::ClearBuffer(Work(), 0);
  graphics::DrawRibbon(Work(), PhaseSlow(), PhaseSlowDown(), kLogoColour);
  graphics::DrawTextDouble(Work(), 80, 80, kLogo, Font());
}

void DrawPictureLayer() {
  graphics::DualRotoTexture(Frame(), Texture(), Texture(), PhaseSlow(), PhaseSlowDown());
  graphics::AddNoise(Frame(), kNoiseMask);
  graphics::DrawSprite(Frame(), kPictureX, 0, kPictureWidth, kPictureHeight, pictureImage);
}

// Two pictures: the zoomed feedback, then the plain copy, each with fresh noise (and the
// cloud, flowing on by one step each time).
void FeedbackPair(bool withCloud) {
  graphics::ZoomFeedback(Frame(), Work(), kZoomAmount);
  graphics::CopyBuffer(Frame(), Work());
  graphics::AddNoise(Frame(), kNoiseMask);
  if (withCloud) {
    graphics::MorphStep(0);
    DrawSpinningCloud(Frame());
  }
  PresentFrame();
  graphics::CopyBuffer(Work(), Frame());
  graphics::AddNoise(Frame(), kNoiseMask);
  if (withCloud) {
    graphics::MorphStep(0);
    DrawSpinningCloud(Frame());
  }
  PresentFrame();
}

// ---- Passes shared by several scenes ------------------------------------------------------

void NoisyPointsPass() {
  graphics::FillNoise(Frame(), kNoiseMask);
  DrawSpinningPoints();
}

void TitleDimmedPass(uint8_t level) {
  graphics::ClearBuffer(Frame(), 0);
  graphics::DrawTextDimmed(Frame(), 80, 90, level, kTitle, Font());
  graphics::AddNoise(Frame(), kNoiseMask);
  DrawSpinningPoints();
  PresentFrame();
}

void LogoFadePass(uint8_t amount) {
  DrawLogoLayer();
  graphics::CopyFaded(Work(), Frame(), amount);
  graphics::AddNoise(Frame(), kNoiseMask);
  DrawSpinningPoints();
  PresentFrame();
}

void RibbonPass(bool withCloud) {
  graphics::DrawRibbonAdd(Work(), PhaseSlow(), PhaseSlowDown(), kRibbonAmount);
  FeedbackPair(withCloud);
}

void CreditsPass() {
  DrawPictureLayer();
  graphics::DrawTextAdd(Frame(), 150, 60, kFirstCredit, Font());
  graphics::DrawTextAdd(Frame(), 180, 100, kSecondCredit, Font());
  PresentFrame();
}

void CloudMorphPass(uint8_t steps) {
  graphics::FillNoise(Frame(), kNoiseMask);
  graphics::MorphStep(steps);
  DrawSpinningCloud(Frame());
}

// ---- The scenes ---------------------------------------------------------------------------

// 1, 2: the glowing points over noise, fading in from black, then coming closer.
void PointsFadeIn() {
  SceneMarker(1);
  for (uint16_t i = 0; i <= 31; ++i) {
    NoisyPointsPass();
    graphics::WaitRetrace();
    graphics::SetPaletteScaled(BasePalette(), 32, uint8_t(i));
    graphics::CopyBuffer(Frame(), displayMemory);
  }
  SceneMarker(2);
  do {
    NoisyPointsPass();
    graphics::PointObject& object = showState.pointObject;
    object.distance = int16_t(uint16_t(uint16_t(object.distance) - 16u));
    PresentFrame();
  } while (!PositionReached(2));
}

// 3..5: the title coming up, holding and going.
void Title() {
  SceneMarker(3);
  for (uint16_t i = 15; i >= 2; --i) TitleDimmedPass(uint8_t(i));
  SceneMarker(4);
  do {
    graphics::ClearBuffer(Frame(), 0);
    graphics::DrawText(Frame(), 80, 90, kTitle, Font());
    graphics::AddNoise(Frame(), kNoiseMask);
    DrawSpinningPoints();
    PresentFrame();
  } while (!PositionReached(3));
  SceneMarker(5);
  for (uint16_t i = 2; i <= 15; ++i) TitleDimmedPass(uint8_t(i));
}

// 6..8: the logo in double size over the wobbling disc.
void Logo() {
  graphics::particleClouds.activeCloud = graphics::particleClouds.cloudShapes[kRingShape];
  SceneMarker(6);
  for (uint16_t i = 15; i >= 1; --i) LogoFadePass(uint8_t(i));
  SceneMarker(7);
  do {
    graphics::FillNoise(Frame(), kNoiseMask);
    DrawLogoLayer();
    graphics::AddBuffer(Work(), Frame());
    DrawSpinningPoints();
    PresentFrame();
  } while (!PositionReached(4));
  SceneMarker(8);
  for (uint16_t i = 1; i <= 15; ++i) LogoFadePass(uint8_t(i));
}

// 9..11: the cloud of rings fading in with the points, then alone, then flowing into the
// first name while its depth pulse dies away.
void Rings() {
  // Between two frames: the display keeps the last logo picture meanwhile.
  graphics::RebuildCurveTables();
  SceneMarker(9);
  do {
    graphics::ClearBuffer(Work(), 0);
    DrawSpinningCloud(Work());
    graphics::CopyFaded(Work(), Frame(), uint8_t(64u - PatternRow()));
    DrawSpinningPoints();
    graphics::AddNoise(Frame(), kNoiseMask);
    PresentFrame();
  } while (!PositionReached(5));
  graphics::ClearBuffer(Work(), 0);
  SceneMarker(10);
  do {
    graphics::FillNoise(Frame(), kNoiseMask);
    DrawSpinningCloud(Frame());
    PresentFrame();
  } while (!PositionReached(6));
  SceneMarker(11);
  for (uint16_t i = 1; i <= kMorphSteps; ++i) {
    CloudMorphPass(kRingShape);
    graphics::HalveWaveTable();
    PresentFrame();
  }
}

// One greeting: the name at a random place over a cloud of its shape for 64 ticks, then
// (except for the last) 32 pictures of the cloud flowing into the next name.
void Greeting(uint16_t k, bool morph) {
  graphics::particleClouds.activeCloud = graphics::particleClouds.cloudShapes[k];
  const int16_t x = int16_t(graphics::RandomBelow(200));
  const int16_t y = int16_t(graphics::RandomBelow(170));
  introClock.frameTicks = 0;
  do {
    graphics::FillNoise(Frame(), kNoiseMask);
    DrawSpinningCloud(Frame());
    graphics::DrawText(Frame(), x, y, greetingNames[k], Font());
    PresentFrame();
  } while (introClock.frameTicks < kGreetingHoldTicks);
  if (!morph) return;
  for (uint16_t i = 1; i <= kMorphSteps; ++i) {
    CloudMorphPass(uint8_t(k + 1));
    PresentFrame();
  }
}

// 12, 13: the twelve names.
void Greetings() {
  SceneMarker(12);
  for (uint16_t k = 0; k <= 10; ++k) Greeting(k, true);
  SceneMarker(13);
  Greeting(11, false);
}

// 14..16: the twisting ring in a zoom feedback; the last cloud flows into the ring and on
// past it, 64 steps, and is not drawn after that.
void Tunnel() {
  graphics::ClearBuffer(Frame(), 0);
  SceneMarker(14);
  for (uint16_t i = 1; i <= 32; ++i) RibbonPass(true);
  SceneMarker(15);
  do RibbonPass(false);
  while (!PositionReached(11));
  do RibbonPass(false);
  while (!PositionReached(13));
  do RibbonPass(false);
  while (!RowReached(14, 30));
  SceneMarker(16);
  for (uint16_t i = 1; i <= 32; ++i) FeedbackPair(false);
}

// 17: two rotating, zooming views of the checkerboard fading in with the rows.
void Textures() {
  SceneMarker(17);
  do {
    graphics::DualRotoTexture(Work(), Texture(), Texture(), PhaseSlow(), PhaseSlowDown());
    graphics::CopyFaded(Work(), Frame(), uint8_t(63u - PatternRow()));
    graphics::AddNoise(Frame(), kNoiseMask);
    PresentFrame();
  } while (!PositionReached(15));
}

// 18..21: the picture over the textures, the credits, and the fade to black.
void Credits() {
  graphics::Palette& palette = BasePalette();
  std::copy(std::begin(picturePalette), std::end(picturePalette),
            palette.begin() + kPictureColourOffset);
  graphics::SetPaletteRange(palette, 0, 255);
  SceneMarker(18);
  do {
    DrawPictureLayer();
    PresentFrame();
  } while (!PositionReached(17));
  SceneMarker(19);
  do {
    DrawPictureLayer();
    graphics::DrawTextAdd(Frame(), 150, 60, kFirstCredit, Font());
    PresentFrame();
  } while (!PositionReached(18));
  SceneMarker(20);
  do CreditsPass();
  while (!RowReached(18, 48));
  SceneMarker(21);
  for (int16_t i = 15; i >= 0; --i) {
    CreditsPass();
    graphics::SetPaletteScaled(BasePalette(), 16, uint8_t(i));
  }
}

}  // namespace

void RunShow() {
  graphics::BuildCheckerTexture(Texture(), kCheckerBase);
  PointsFadeIn();
  Title();
  Logo();
  Rings();
  Greetings();
  Tunnel();
  Textures();
  Credits();
  Shutdown();
}

}  // namespace zirv::intro
