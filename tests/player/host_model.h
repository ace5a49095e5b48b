// Puts a built module into the player's model without a virtual PC: the head and sample
// headers parsed as the loader parses them, the patterns converted into a pattern store that
// keeps them in host memory. Engine tests and the benchmark start from here.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "memory/xms_access.h"
#include "player/card_driver.h"
#include "player/internal/module_loading.h"
#include "player/internal/pattern_store.h"
#include "player/internal/player_control_steps.h"
#include "player/module_loader.h"
#include "player/module_model.h"
#include "player/playback_clock.h"
#include "player/player_control.h"
#include "player/player_state.h"
#include "player/replay_state.h"
#include "player/xms_pattern_store.h"

namespace zirv::player::test {

// A pattern store of host vectors, with a log of the window-like calls.
struct HostPatternStore {
  static inline std::array<std::vector<uint8_t>, 128> slots;
  static inline uint16_t slotSize = 0;
  static inline std::vector<uint16_t> beginRows;

  static void Init(uint16_t, uint16_t size) {
    for (auto& s : slots) s.clear();
    slotSize = size;
    beginRows.clear();
  }
  static void FreeAll() {
    for (auto& s : slots) s.clear();
  }
  static void Allocate(uint16_t p) { slots[p].assign(slotSize, 0); }
  static void Put(uint16_t, pc::FarPtr) {}
  static void Free(uint16_t p) { slots[p].clear(); }
  static const uint8_t* Get(uint16_t p) { return slots[p].empty() ? nullptr : slots[p].data(); }
  static void Hint(uint16_t) {}
  static void BeginRow(uint16_t p) { beginRows.push_back(p); }

  static PatternStore Table() {
    return PatternStore{Init, FreeAll, Allocate, Put, Free, Get, Hint, BeginRow, Hint};
  }
};

inline void ResetPlayer() {
  ResetPlayerState();
  memory::ResetMemoryState();
}

// Loads the file's head, samples and patterns into the model; false with loadError set when
// the head is refused.
inline bool LoadIntoModel(const std::vector<uint8_t>& file) {
  patternStore = HostPatternStore::Table();
  for (uint16_t c = 0; c < kMaxChannels; ++c) ResetChannel(c);
  model.loadError = LoadOk;
  ParseModuleHeader(file.data());
  if (model.loadError != LoadOk) return false;
  ParseSampleHeaders(file.data());
  const uint16_t channels = model.moduleHeader.channelCount;
  const size_t first = model.moduleHeader.sampleCount == 15 ? 600 : 1084;
  patternStore.Init(model.patternCount, uint16_t(channels * kPatternBytesPerChannel));
  for (uint16_t p = 0; p < model.patternCount; ++p) {
    patternStore.Allocate(p);
    ConvertCells(file.data() + first + size_t(p) * 256u * channels,
                 HostPatternStore::slots[p].data(), channels);
  }
  model.moduleLoaded = 1;
  return true;
}

}  // namespace zirv::player::test
