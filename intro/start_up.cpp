#include "intro/start_up.h"

#include <string>

#include "graphics/effect_tables.h"
#include "graphics/glyph_font.h"
#include "graphics/palette.h"
#include "graphics/particle_cloud.h"
#include "graphics/point_object.h"
#include "graphics/random.h"
#include "graphics/screen_buffer.h"
#include "graphics/video_mode.h"
#include "intro/internal/interrupt_services.h"
#include "intro/internal/module_file.h"
#include "intro/internal/start_up_steps.h"
#include "intro/internal/text_format.h"
#include "intro/show_state.h"
#include "memory/ems_access.h"
#include "memory/xms_access.h"
#include "platform/pc.h"
#include "player/card_driver.h"
#include "player/module_loader.h"
#include "player/module_model.h"
#include "player/player_control.h"
#include "player/xms_pattern_store.h"

namespace zirv::intro {

namespace {

constexpr int16_t kPointDistance = 27136;  // 6A00h
constexpr uint8_t kPointGlowLimit = 31;
constexpr int kObjectPoints = 30;
constexpr int8_t kLetterSpacing = 1;
constexpr uint8_t kTextFadeSteps = 16;

[[noreturn]] void Abort(std::string_view line) {
  pc::WriteLine(line);
  pc::Halt(0);
}

bool HasValue(std::string_view name) { return !pc::GetEnv(name).empty(); }

// Detection's result goes to the preparation unchanged: a card that is not found is no
// error here, the card line then shows whatever the player holds.
void PrepareCard(std::string_view announcement, uint16_t request) {
  pc::WriteLine(announcement);
  player::InitSoundCard(player::DetectSoundCard(request));
  PrintCardLine();
}

void AllocScreenBuffers() {
  ShowState& s = showState;
  graphics::AllocScreenBuffer(s.frameBuffer);
  graphics::ClearBuffer(s.frameBuffer.handle, 0);
  graphics::AllocScreenBuffer(s.workBuffer);
  graphics::AllocScreenBuffer(s.textureBuffer);
}

void SetUpFont() {
  graphics::FontInit(graphics::fontTemplate, kLetterSpacing, showState.introFont);
}

// One coordinate of the point object: -3840, -3584, ..., 3584.
int16_t RandomCoordinate() { return int16_t((int32_t(graphics::RandomBelow(30)) - 15) * 256); }

}  // namespace

SoundDevice AskSoundDevice() {
  pc::WriteLine("(G)US or (S)oundBlaster?");
  for (;;) {
    const char key = UpperCaseText(std::string(1, pc::ReadKey()))[0];
    if (key == 'G') return SoundDevice::Gus;
    if (key == 'S') return SoundDevice::SoundBlaster;
  }
}

SoundDevice ChooseSoundDevice() {
  // Only the first argument counts. One that is none of the three switches is taken as if
  // there were no argument, so the environment (or the user) decides.
  if (pc::ParamCount() >= 1) {
    const std::string first = UpperCaseText(pc::ParamStr(1));
    if (first == "-NOSOUND") return SoundDevice::None;
    if (first == "-GUS") return SoundDevice::Gus;
    if (first == "-SB") return SoundDevice::SoundBlaster;
  }
  const bool gus = HasValue("ULTRASND");
  const bool blaster = HasValue("BLASTER");
  if (gus && blaster) return AskSoundDevice();
  if (gus) return SoundDevice::Gus;
  if (blaster) return SoundDevice::SoundBlaster;
  return SoundDevice::None;
}

void PrintCardLine() {
  const player::SoundCard& card = player::soundCard;
  pc::WriteLine("Port " + HexText3(card.cardPort) + " IRQ " + std::to_string(card.cardIrq) +
                " DMA " + std::to_string(card.cardDma));
}

void BuildBasePalette() {
  showState.basePaletteBlock = pc::GetMem(kPaletteBytes);
  graphics::Palette& palette = BasePalette();
  palette.fill(63);
  // A glow ramp from black through red to orange, then on through yellow to white.
  for (uint16_t i = 0; i <= 15; ++i) {
    palette[i * 3 + 0] = uint8_t(4 * i);
    palette[i * 3 + 1] = uint8_t(2 * i);
    palette[i * 3 + 2] = 0;
  }
  for (uint16_t i = 16; i <= 31; ++i) {
    palette[i * 3 + 0] = 63;
    palette[i * 3 + 1] = uint8_t(2 * i);
    palette[i * 3 + 2] = uint8_t(4 * (i - 16));
  }
}

void BuildPointObject() {
  graphics::PointObject& object = showState.pointObject;
  graphics::PointObjectInit(object);
  object.glowLimit = kPointGlowLimit;
  object.distance = kPointDistance;
  for (int n = 0; n < kObjectPoints; ++n) {
    // Drawn in this order: x, then y, then z.
    graphics::Point3 point;
    point.x = RandomCoordinate();
    point.y = RandomCoordinate();
    point.z = RandomCoordinate();
    graphics::AddPoint(point, object);
  }
}

void StartUp() {
  // Every path needs extended memory, so this comes before the command line is looked at.
  if (!memory::XmsPresent()) Abort("No XMS available, aborting...");

  switch (ChooseSoundDevice()) {
    case SoundDevice::None:
      Abort("No soundcard detected, aborting...");
    case SoundDevice::Gus:
      PrepareCard("Initializing GUS...", kRequestGus);
      break;
    case SoundDevice::SoundBlaster:
      // The Sound Blaster path keeps its samples in expanded memory.
      if (!memory::EmsPresent()) Abort("No EMS available, aborting...");
      PrepareCard("Initializing SoundBlaster...", kRequestSoundBlaster);
      break;
  }

  AllocScreenBuffers();
  BuildBasePalette();

  pc::WriteLine("Calculating tables...");
  graphics::BuildTables();
  // The timer service does not exist yet, so the counters need no protection.
  introClock.phaseSlow = 0;
  introClock.phaseSlowDown = 10;
  SetUpFont();
  BuildPointObject();
  graphics::AllocParticleClouds();
  // The real font gives every name solid strokes, so every shape gets its points.
  graphics::BuildParticleClouds(showState.workBuffer.handle, showState.introFont);

  WriteModuleFile();
  player::InitPlayer();
  // What stays in place when the extended-memory store cannot be installed is the player's
  // business; the load tells whether the module is there.
  player::InstallXmsPatternStore();
  player::LoadModule(moduleFileName);
  if (player::model.loadError != player::LoadOk) Abort("Load error!");

  InstallServices();
  graphics::FadeToBlack(kTextFadeSteps);
  graphics::SetMode13h();
  graphics::BlackPalette();
  player::StartPlayer();
}

}  // namespace zirv::intro
