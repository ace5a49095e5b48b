// A virtual PC for the Sound Blaster driver and mixer tests: the program's variables reset,
// the driver installed in player control's table, a body run as the program, and the port
// accesses it made read back from the machine's trace.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "memory/ems_access.h"
#include "memory/xms_access.h"
#include "platform/machine/machine.h"
#include "player/card_driver.h"
#include "player/internal/pattern_store.h"
#include "player/module_loader.h"
#include "player/module_model.h"
#include "player/playback_clock.h"
#include "player/player_control.h"
#include "player/player_state.h"
#include "player/replay_state.h"
#include "player/xms_pattern_store.h"
#include "sound/internal/ems_sample_store.h"
#include "sound/internal/mixer_steps.h"
#include "sound/internal/sb_steps.h"
#include "sound/sb_driver.h"
#include "sound/sound_state.h"
#include "support/machine_fixture.h"

namespace zirv::sound::test {

inline void ResetProgram() {
  player::ResetPlayerState();
  memory::ResetMemoryState();
  ResetSoundState();
}

// One port access as the trace shows it.
struct PortAccess {
  bool write;
  uint16_t port;
  uint8_t value;
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const PortAccess& a) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %04X %02X", a.write ? "out" : "in", a.port, a.value);
  return out << text;
}

inline PortAccess Out(uint16_t port, uint8_t value) { return {true, port, value}; }
inline PortAccess In(uint16_t port, uint8_t value) { return {false, port, value}; }

// The machine's trace while it runs, kept in memory.
class PortTrace {
 public:
  explicit PortTrace(platform::Machine& machine) : machine_(machine) {
    file_ = open_memstream(&data_, &size_);
    machine_.OpenTrace(file_);
  }
  ~PortTrace() {
    Stop();
    free(data_);
  }
  void Stop() {
    if (!file_) return;
    machine_.OpenTrace(nullptr);
    std::fclose(file_);
    file_ = nullptr;
  }
  // Every line of the trace, and the port accesses among them.
  std::vector<std::string> Lines() {
    Stop();
    std::vector<std::string> lines;
    std::string all(data_ ? data_ : "", size_);
    size_t from = 0;
    while (from < all.size()) {
      size_t nl = all.find('\n', from);
      if (nl == std::string::npos) nl = all.size();
      lines.push_back(all.substr(from, nl - from));
      from = nl + 1;
    }
    return lines;
  }
  std::vector<PortAccess> Accesses() {
    std::vector<PortAccess> out;
    for (const std::string& line : Lines()) {
      unsigned long long ticks = 0;
      double seconds = 0;
      char kind[8] = {};
      unsigned port = 0, value = 0;
      if (std::sscanf(line.c_str(), "%llu %lf %7s %x %x", &ticks, &seconds, kind, &port, &value) ==
          5) {
        std::string k = kind;
        if (k == "out" || k == "in") out.push_back({k == "out", uint16_t(port), uint8_t(value)});
      }
    }
    return out;
  }

 private:
  platform::Machine& machine_;
  std::FILE* file_ = nullptr;
  char* data_ = nullptr;
  size_t size_ = 0;
};

// Only the accesses to a set of ports, in order.
inline std::vector<PortAccess> Only(const std::vector<PortAccess>& all,
                                    std::function<bool(uint16_t)> wanted) {
  std::vector<PortAccess> out;
  for (const PortAccess& a : all) {
    if (wanted(a.port)) out.push_back(a);
  }
  return out;
}

inline platform::MachineConfig ConfigWith(const std::string& blaster,
                                          std::vector<platform::CardConfig> cards = {}) {
  platform::MachineConfig config = test_support::DefaultTestConfig();
  if (!blaster.empty()) config.environment.push_back({"BLASTER", blaster});
  config.cards = std::move(cards);
  return config;
}

class SbTest : public ::testing::Test {
 protected:
  explicit SbTest(platform::MachineConfig config = test_support::DefaultTestConfig())
      : pc_(std::move(config)) {}
  void SetUp() override { ResetProgram(); }
  void TearDown() override { ResetProgram(); }

  // Runs `body` as the program, the driver installed first as the program does.
  uint16_t Run(std::function<void()> body) {
    return pc_.Run([&body] {
      InstallSoundBlasterDriver();
      body();
    });
  }
  platform::Machine& machine() { return *pc_.machine; }

  test_support::MachineFixture pc_;
};

}  // namespace zirv::sound::test
