// A virtual PC with the wavetable card for the driver's tests: ULTRASND in the environment,
// the card model at its port (kept at hand so a test can look at its DRAM and state), the
// player and the driver reset, and Run() to run a body as the program.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/gf1.h"
#include "platform/devices/interval_timer.h"
#include "player/host_model.h"
#include "player/module_builder.h"
#include "player/module_loader.h"
#include "player/replay_engine.h"
#include "sound/gus_pit_clock.h"
#include "sound/gus_playback.h"
#include "sound/internal/gus_card.h"
#include "sound/internal/gus_playback_steps.h"
#include "sound/internal/gus_upload.h"
#include "sound/sound_state.h"
#include "support/machine_fixture.h"

namespace zirv::sound::test {

struct GusMachine {
  explicit GusMachine(const std::string& ultrasnd = "240,3,3,5,5", uint16_t port = 0x240) {
    platform::MachineConfig config = test_support::DefaultTestConfig();
    if (!ultrasnd.empty()) config.environment.emplace_back("ULTRASND", ultrasnd);
    pc = std::make_unique<test_support::MachineFixture>(config);
    gus = &pc->machine->Attach(std::make_unique<platform::Gf1>(*pc->machine, port));
    player::test::ResetPlayer();
    ResetSoundState();
    InstallGusDriver();
  }
  ~GusMachine() {
    player::test::ResetPlayer();
    ResetSoundState();
  }

  uint16_t Run(std::function<void()> body) { return pc->Run(std::move(body)); }
  void PutFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    pc->WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  platform::Machine& machine() { return *pc->machine; }
  platform::IntervalTimer& timer() { return *pc->machine->services().timer; }

  std::unique_ptr<test_support::MachineFixture> pc;
  platform::Gf1* gus = nullptr;
};

// The player's start-up on the card, as the program makes it: detection, preparation, hook.
inline void BringUpGus() {
  player::PlayerDefaults();
  player::InitSoundCard(player::DetectSoundCard(1));
  player::InitPlayer();
}

// Lets virtual time pass inside a program body: the main flow waits and interrupts are taken.
inline void WaitSeconds(double seconds) {
  platform::Machine& m = platform::ActiveMachine();
  m.RunUntil(m.now() + platform::Ticks(seconds * double(platform::kPitHz)));
}

// Reads voice register `reg` (+80h form) of voice v through the ports, as a test looks.
inline uint16_t ReadVoice16(uint8_t v, uint8_t reg) {
  GusSelectVoice(v);
  GusSelectRegister(reg);
  return pc::In16(gusPorts.dataLow);
}
inline uint8_t ReadVoice8(uint8_t v, uint8_t reg) {
  GusSelectVoice(v);
  return GusRead8(reg);
}
inline uint32_t VoiceAddress(uint8_t v, uint8_t highReg) {
  const uint32_t high = ReadVoice16(v, highReg) & 0x1FFFu;
  const uint32_t low = ReadVoice16(v, uint8_t(highReg + 1));
  return (high << 7) | (low >> 9);
}

// The song position, straight from the engine.
struct SongPosition {
  uint8_t orderPos, patternRow, tickInRow;
  bool operator==(const SongPosition&) const = default;
};

inline SongPosition SongNow() {
  return {player::replay.orderPos, player::replay.patternRow, player::replay.tickInRow};
}

// An 8-channel song of two patterns with notes, a one-shot and a looped sample.
inline std::vector<uint8_t> SongModule() {
  player::test::ModuleBuilder b("8CHN", 8);
  b.Sample(1, {"loop", 400, 0, 64, 0, 400});
  b.Sample(2, {"once", 300, 0, 48, 0, 1});
  b.Orders({0, 1, 0, 1});
  for (uint16_t row = 0; row < 64; row += 2) {
    b.Cell(0, row, 0, 428, 1);
    b.Cell(1, row, 3, 214, 2, 0xC, 20);
  }
  return b.Build();
}

// The positions after each of the first n ticks of SongModule, the engine ticked by hand on
// a PC without a card.
inline std::vector<SongPosition> ReferencePositions(int n) {
  std::vector<SongPosition> positions;
  GusMachine m("");
  m.PutFile("SONG.MOD", SongModule());
  m.Run([&] {
    player::PlayerDefaults();
    player::InitPlayer();
    player::LoadModule("c:\\song.mod");
    player::StartPlayer();
    for (int t = 0; t < n; ++t) {
      player::PlayerTick();
      positions.push_back(SongNow());
    }
  });
  return positions;
}

}  // namespace zirv::sound::test
