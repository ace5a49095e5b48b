// What the fuzz targets share: a virtual PC powered on afresh for every input, with the
// program's variables back at their power-on state, a drive C folder that lives as long as
// the fuzzing process, and a check that stops the process (a finding) when an outcome is not
// one the program's rules allow.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "memory/ems_access.h"
#include "memory/xms_access.h"
#include "platform/board/cards.h"
#include "platform/board/power_on.h"
#include "platform/firmware/dos.h"
#include "platform/firmware/ems_driver.h"
#include "platform/firmware/runtime.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/sinks.h"
#include "player/card_driver.h"
#include "player/internal/pattern_store.h"
#include "player/module_model.h"
#include "player/playback_clock.h"
#include "player/player_control.h"
#include "player/player_state.h"
#include "player/replay_state.h"
#include "player/xms_pattern_store.h"
#include "sound/gus_playback.h"
#include "sound/internal/gus_playback_steps.h"
#include "sound/internal/gus_upload.h"
#include "sound/internal/sb_steps.h"
#include "sound/sb_driver.h"
#include "sound/sound_state.h"

namespace zirv::fuzz {

// Stops the fuzzing process with a message: libFuzzer keeps the input as a crash.
[[noreturn]] inline void Finding(const std::string& what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void Require(bool ok, const std::string& what) {
  if (!ok) Finding(what);
}

// Every program-wide variable of the player, the drivers and the memory wrappers back to its
// power-on value, so no input sees what an earlier one left.
inline void ResetProgramState() {
  player::ResetPlayerState();
  sound::ResetSoundState();
  memory::ResetMemoryState();
}

// The folder that stands for drive C, made once per process and removed at its exit.
inline const std::string& DriveCFolder() {
  static const std::string folder = [] {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zirv-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) Finding("cannot make a folder for drive C");
    std::string made = name.data();
    static std::string removeAtExit = made;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removeAtExit, ignored);
    });
    return made;
  }();
  return folder;
}

inline void WriteDriveCFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(DriveCFolder() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (!out) Finding("cannot write " + name + " on drive C");
}

// Takes the cards' sound and reads every sample of it: with a listener the cards mix their
// voices (without one they only move them on), so the fuzzed inputs reach the mixing too.
class ListeningSink : public platform::AudioSink {
 public:
  void Audio(const platform::Sound& s) override {
    for (size_t i = 0; i < s.frames * size_t(s.channels); ++i) sum_ += uint16_t(s.samples[i]);
  }

 private:
  uint32_t sum_ = 0;
};

inline ListeningSink& Listener() {
  static ListeningSink sink;
  return sink;
}

// A machine with one card (or none), described to the program by its environment string.
inline std::unique_ptr<platform::Machine> PowerOnWith(
    const platform::CardConfig* card,
    std::vector<std::pair<std::string, std::string>> environment = {}) {
  platform::MachineConfig config;
  config.driveC = DriveCFolder();
  config.cards.clear();
  if (card) {
    config.cards.push_back(*card);
    config.environment = platform::CardsEnvironment(config.cards);
  }
  for (auto& entry : environment) config.environment.push_back(std::move(entry));
  auto machine = platform::PowerOn(config);
  machine->services().dos->SetConsoleSink([](std::string_view) {});
  machine->AddAudioSink(&Listener());
  // A program that waits for something that never comes is stopped rather than left to
  // spin; the targets treat that as a finding.
  machine->SetTimeLimit(platform::Ticks(3600) * platform::kPitHz);
  return machine;
}

// The vector table as the program found it, to compare with what it leaves.
inline std::array<pc::FarPtr, 256> Vectors(const platform::Machine& machine) {
  std::array<pc::FarPtr, 256> table{};
  for (int v = 0; v < 256; ++v) table[size_t(v)] = machine.GetVector(uint8_t(v));
  return table;
}

// Lets virtual time pass inside the program, as its waits do: interrupts are taken.
inline void Wait(platform::Ticks ticks) {
  platform::Machine& m = platform::ActiveMachine();
  m.RunUntil(m.now() + (ticks == 0 ? 1 : ticks));
}

}  // namespace zirv::fuzz
