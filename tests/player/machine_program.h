// Runs a piece of player code as the program of a test virtual PC.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host_model.h"
#include "support/machine_fixture.h"

namespace zirv::player::test {

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPlayer(); }
  void TearDown() override { ResetPlayer(); }

  // Runs `body` as the program; gives its exit code.
  uint16_t Run(std::function<void()> body) { return pc_.Run(std::move(body)); }

  void PutFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    pc_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }

  size_t Bells() const {
    size_t n = 0;
    for (char c : pc_.dos().transcript()) n += c == '\a';
    return n;
  }

  explicit MachineTest(platform::MachineConfig config = test_support::DefaultTestConfig())
      : pc_(std::move(config)) {}

  mutable test_support::MachineFixture pc_;
};

}  // namespace zirv::player::test
