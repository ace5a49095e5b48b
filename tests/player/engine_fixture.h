// A replay engine on a module built in the test, ticked by hand the way a driver ticks it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "host_model.h"
#include "module_builder.h"
#include "player/internal/replay_steps.h"
#include "player/replay_engine.h"

namespace zirv::player::test {

// File periods of a few notes (finetune 0) and the engine periods they give.
constexpr uint16_t kC2 = 428;  // note 40h, period 1712
constexpr uint16_t kC3 = 214;  // note 50h, period 856
constexpr uint16_t kE2 = 339;  // note 44h, period 1356

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPlayer(); }
  void TearDown() override { ResetPlayer(); }

  // Three samples: 1 is long and looped at volume 40, 2 shorter at volume 20, 3 two bytes.
  static ModuleBuilder Module(uint16_t channels = 4, std::string tag = "M.K.") {
    ModuleBuilder b(std::move(tag), channels);
    b.Sample(1, {"long", 1000, 0, 40, 0, 500});
    b.Sample(2, {"short", 500, 0, 20, 0, 1});
    b.Sample(3, {"tiny", 1, 0, 64, 0, 1});
    return b;
  }

  void Play(const ModuleBuilder& b) {
    ASSERT_TRUE(LoadIntoModel(b.Build()));
    StartPlayer();
    ASSERT_EQ(replay.playing, 1);
  }

  // One tick after the driver consumed the last tick's requests.
  void Tick() {
    for (ChannelState& s : replay.channelState) s.flags = 0;
    PlayerTick();
    ++ticks_;
  }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) Tick();
  }
  // Ticks until the given tick number since the start (1-based) has run.
  void TickTo(int tick) {
    while (ticks_ < tick) Tick();
  }

  // Ticks on which the channel's flags had a bit set, over `count` further ticks.
  std::vector<int> TicksWith(uint16_t channel, uint8_t bit, int count) {
    std::vector<int> found;
    for (int i = 0; i < count; ++i) {
      Tick();
      if (replay.channelState[channel].flags & bit) found.push_back(ticks_);
    }
    return found;
  }

  // The rows read (position * 100 + row) over `count` further ticks.
  std::vector<int> RowsRead(int count) {
    std::vector<int> rows;
    for (int i = 0; i < count; ++i) {
      Tick();
      if (replay.tickInRow == 1 && replay.patternDelay == 0) {
        rows.push_back(replay.orderPos * 100 + replay.patternRow);
      }
    }
    return rows;
  }

  static ChannelState& S(uint16_t c) { return replay.channelState[c]; }
  static TrackState& T(uint16_t c) { return replay.trackState[c]; }

  int ticks_ = 0;
};

}  // namespace zirv::player::test
