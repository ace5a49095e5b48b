// One module through the player as the intro drives it: the card found and prepared, the
// player hooked, the extended-memory pattern store installed, the file loaded (every sample
// handed to the card's upload), 2,000 ticks of the song played by the card's own clock
// (the mixer's DMA blocks, or the wavetable card's 625 Hz service), and everything taken
// down again. The outcome is checked against what the loader's rules say the file must give,
// worked out here independently of the player's code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_pc.h"
#include "memory/ems_access.h"
#include "memory/xms_access.h"
#include "player/module_loader.h"

namespace zirv::fuzz {

constexpr uint32_t kTicksPlayed = 2000;
constexpr const char* kModuleName = "FUZZ.MOD";
constexpr const char* kModulePath = "C:\\FUZZ.MOD";

// ---- What the file must give ----------------------------------------------------------------

struct ExpectedLoad {
  uint16_t loadError = 0;
  uint16_t exitCode = 0;  // 100 when the file ends inside its patterns or sample data
  uint16_t channelCount = 0;
  uint16_t sampleCount = 0;
  uint16_t patternCount = 0;
  uint8_t songLength = 0;
};

inline bool Digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The two-character count of a "..CH" tag: blanks, then a sign and decimal digits or a
// dollar sign and hexadecimal digits, and nothing else; 32 otherwise.
inline int32_t TwoCharacterCount(const uint8_t* t) {
  size_t i = 0;
  while (i < 2 && t[i] == ' ') ++i;
  if (i == 2) return 32;
  int32_t value = 0;
  if (t[i] == '$') {
    if (++i == 2) return 32;
    for (; i < 2; ++i) {
      const uint8_t c = t[i];
      int32_t d = Digit(c)                 ? c - '0'
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                  : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                           : -1;
      if (d < 0) return 32;
      value = value * 16 + d;
    }
    return value;
  }
  bool negative = false;
  if (t[i] == '+' || t[i] == '-') {
    negative = t[i] == '-';
    if (++i == 2) return 32;
  }
  for (; i < 2; ++i) {
    if (!Digit(t[i])) return 32;
    value = value * 10 + (t[i] - '0');
  }
  return negative ? -value : value;
}

inline ExpectedLoad ExpectLoad(const uint8_t* d, size_t size) {
  ExpectedLoad e;
  if (size < 1084) {
    e.loadError = 2;
    return e;
  }
  const uint8_t* tag = d + 1080;
  int32_t channels = 4;
  bool longLayout = true;
  if ((tag[0] == 'M' && tag[1] == '.' && tag[2] == 'K' && tag[3] == '.') ||
      (tag[0] == 'M' && tag[1] == '!' && tag[2] == 'K' && tag[3] == '!')) {
    channels = 4;
  } else if (tag[1] == 'C' && tag[2] == 'H' && tag[3] == 'N') {
    channels = Digit(tag[0]) ? tag[0] - '0' : 32;
  } else if (tag[2] == 'C' && tag[3] == 'H') {
    channels = TwoCharacterCount(tag);
  } else {
    longLayout = false;
  }
  // Above 32, and (the player's choice) none or fewer: refused as too many channels.
  if (channels > 32 || channels < 1) {
    e.loadError = 1;
    return e;
  }
  e.channelCount = longLayout ? uint16_t(channels) : 4;
  e.sampleCount = longLayout ? 31 : 15;
  e.songLength = d[longLayout ? 950 : 470];
  const uint8_t* orders = d + (longLayout ? 952 : 472);
  uint8_t largest = 0;
  for (int i = 0; i < 128; ++i) {
    if (orders[i] > 127) {
      e.loadError = 2;
      return e;
    }
    largest = std::max(largest, orders[i]);
  }
  e.patternCount = uint16_t(largest + 1);
  const uint64_t head = longLayout ? 1084 : 600;
  // The extended-memory pattern store holds 768,000 bytes of converted patterns (64 rows of
  // 5-byte cells a channel): the first pattern that would end past it is refused, after the
  // ones before it were read from the file.
  const uint32_t fits = 768000u / (320u * e.channelCount);
  if (e.patternCount > fits) {
    if (size < head + uint64_t(fits) * 256u * e.channelCount) {
      e.exitCode = 100;
    } else {
      e.loadError = 3;
    }
    return e;
  }
  uint64_t end = head;
  end += uint64_t(e.patternCount) * 256u * e.channelCount;
  for (int i = 1; i <= e.sampleCount; ++i) {
    const uint8_t* h = d + 20 + 30 * (i - 1);
    end += 2u * ((uint32_t(h[22]) << 8) | h[23]);
  }
  if (size < end) e.exitCode = 100;
  return e;
}

// ---- The program run --------------------------------------------------------------------------

struct ModuleRun {
  uint16_t request = 0;  // the card the program asks detection for: 1 wavetable, 2 mixer
  // Filled by the program.
  bool loadDone = false;
  uint16_t loadError = 0xFFFF;
  uint16_t channelCount = 0, sampleCount = 0, patternCount = 0;
  uint8_t songLength = 0;
  int16_t deviceKind = player::DeviceNone;
  uint32_t heapBefore = 0, heapAfter = 0;
  uint16_t xmsFreeBefore = 0, xmsFreeAfter = 0;
  uint32_t ticksPlayed = 0;
};

inline ModuleRun moduleRun;

// Every call of the engine's tick from the drivers passes through here: the fuzz programs
// link with --wrap for it, so the count is exact whatever the tempo does.
extern "C" void __real__ZN4zirv6player10PlayerTickEv();
// (Defined here, in the one source file of each module target that includes this header.)
extern "C" void __wrap__ZN4zirv6player10PlayerTickEv() {
  ++moduleRun.ticksPlayed;
  __real__ZN4zirv6player10PlayerTickEv();
}

// The virtual time of one tick of the song at its present tempo, by the card's clock.
inline platform::Ticks TickLength() {
  const player::PlaybackClock& clock = player::playbackClock;
  if (player::soundCard.driverFamily == player::FamilyMixer) {
    const uint32_t rate = clock.mixRate == 0 ? 22222u : clock.mixRate;
    return platform::Ticks(clock.tickSamples) * platform::kPitHz / rate;
  }
  return platform::Ticks(clock.tickPeriod) * platform::kPitHz / 10000u;
}

inline void ModuleProgram() {
  ModuleRun& run = moduleRun;
  sound::InstallGusDriver();
  sound::InstallSoundBlasterDriver();
  run.heapBefore = pc::MemAvail();
  if (memory::XmsPresent()) run.xmsFreeBefore = memory::XmsQueryFree();

  player::PlayerDefaults();
  player::InitSoundCard(player::DetectSoundCard(run.request));
  run.deviceKind = player::soundCard.deviceKind;
  player::InitPlayer();
  player::InstallXmsPatternStore();
  player::LoadModule(kModulePath);
  run.loadDone = true;
  run.loadError = player::model.loadError;
  const player::ModuleHeader& h = player::model.moduleHeader;
  run.channelCount = h.channelCount;
  run.sampleCount = h.sampleCount;
  run.patternCount = player::model.patternCount;
  run.songLength = h.songLength;
  if (player::model.loadError == player::LoadOk) {
    player::StartPlayer();
    run.ticksPlayed = 0;
    // One tick's time at a time; the card's clock runs the ticks meanwhile. Twice the time of
    // the ticks wanted is far more than any tempo needs: after it the card has stopped.
    for (uint32_t step = 0; run.ticksPlayed < kTicksPlayed; ++step) {
      Require(step < 2 * kTicksPlayed, "the card stopped ticking the player after " +
                                           std::to_string(run.ticksPlayed) + " ticks");
      Wait(TickLength());
    }
  }
  player::StopPlayer();
  player::FreeModule();
  player::RemoveXmsPatternStore();
  player::ShutdownSoundCard();
  run.heapAfter = pc::MemAvail();
  if (memory::XmsPresent()) run.xmsFreeAfter = memory::XmsQueryFree();
}

inline std::string Text(const char* what, long long got, long long want) {
  return std::string(what) + ": " + std::to_string(got) + ", the rules give " +
         std::to_string(want);
}

// Runs one module input on a card; any outcome outside the rules stops the process.
inline void RunModule(const uint8_t* data, size_t size, const platform::CardConfig& card,
                      uint16_t request, int16_t wantedKind) {
  WriteDriveCFile(kModuleName, data, size);
  ResetProgramState();
  moduleRun = ModuleRun{};
  moduleRun.request = request;
  auto machine = PowerOnWith(&card);
  const auto vectorsBefore = Vectors(*machine);
  const uint16_t emsPages = machine->services().ems->freePages();

  uint16_t exitCode = 0;
  try {
    exitCode = platform::RunProgram(*machine, ModuleProgram);
  } catch (const platform::MachineStopped& stopped) {
    Finding("the virtual PC stopped: " + stopped.message);
  }

  const ModuleRun& run = moduleRun;
  const ExpectedLoad want = ExpectLoad(data, size);
  Require(run.deviceKind == wantedKind, Text("card kind found", run.deviceKind, wantedKind));
  Require(exitCode == want.exitCode, Text("exit code", exitCode, want.exitCode));
  // A file that ends early ends the program inside the load.
  Require(run.loadDone == (want.exitCode == 0), "the load finished on a runtime error path");
  if (want.exitCode == 0) {
    Require(run.loadError == want.loadError, Text("loadError", run.loadError, want.loadError));
    if (want.loadError == 0) {
      Require(run.channelCount == want.channelCount,
              Text("channelCount", run.channelCount, want.channelCount));
      Require(run.sampleCount == want.sampleCount,
              Text("sampleCount", run.sampleCount, want.sampleCount));
      Require(run.patternCount == want.patternCount,
              Text("patternCount", run.patternCount, want.patternCount));
      Require(run.songLength == want.songLength,
              Text("songLength", run.songLength, want.songLength));
    }
    // A regular end gives back every byte of every kind of memory it took.
    Require(run.heapAfter == run.heapBefore,
            Text("conventional memory free at the end", run.heapAfter, run.heapBefore));
    Require(run.xmsFreeAfter == run.xmsFreeBefore,
            Text("extended memory free at the end (KB)", run.xmsFreeAfter, run.xmsFreeBefore));
    Require(machine->services().ems->freePages() == emsPages,
            Text("expanded memory pages free at the end", machine->services().ems->freePages(),
                 emsPages));
  }
  // Whichever way it ended, the card's interrupt (and on the timer-clocked card the timer's)
  // is given back.
  const auto vectorsAfter = Vectors(*machine);
  for (int v = 0; v < 256; ++v) {
    Require(vectorsAfter[size_t(v)] == vectorsBefore[size_t(v)],
            "vector " + std::to_string(v) +
                " is not given back: " + machine->RoutineName(vectorsAfter[size_t(v)]));
  }
}

}  // namespace zirv::fuzz
