// Runs pieces of the intro driver as the program of a test virtual PC, with every
// program-wide variable of the program back at its power-on value before and after.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "graphics/effect_tables.h"
#include "graphics/graphics_state.h"
#include "graphics/random.h"
#include "intro/internal/console_mode.h"
#include "intro/internal/interrupt_services.h"
#include "intro/internal/program_reset.h"
#include "intro/internal/shutdown.h"
#include "intro/program_entry.h"
#include "intro/show_state.h"
#include "memory/ems_access.h"
#include "memory/xms_access.h"
#include "player/card_driver.h"
#include "player/internal/pattern_store.h"
#include "player/module_model.h"
#include "player/playback_clock.h"
#include "player/player_control.h"
#include "player/replay_state.h"
#include "player/xms_pattern_store.h"
#include "sound/gus_playback.h"
#include "sound/internal/gus_playback_steps.h"
#include "sound/internal/sb_steps.h"
#include "sound/sb_driver.h"
#include "support/machine_fixture.h"

namespace zirv::intro::test {

using intro::ResetProgramState;

class IntroMachineTest : public ::testing::Test {
 protected:
  explicit IntroMachineTest(platform::MachineConfig config = test_support::DefaultTestConfig())
      : pc_(std::move(config)) {}

  void SetUp() override { ResetProgramState(); }
  void TearDown() override { ResetProgramState(); }

  // Runs `body` as the program; gives its exit code.
  uint16_t Run(std::function<void()> body) { return pc_.Run(std::move(body)); }

  platform::Machine& machine() { return *pc_.machine; }

  test_support::MachineFixture pc_;
};

}  // namespace zirv::intro::test
