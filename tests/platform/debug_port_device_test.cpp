// The debug port: every byte written is kept with its virtual moment.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/devices/debug_port.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace zirv::platform {
namespace {

TEST(DebugPortTest, BytesAreKeptWithTheirTimes) {
  Machine machine(MachineConfig{});
  DebugPort port(machine);
  SetActiveMachine(&machine);
  std::vector<std::pair<Ticks, uint8_t>> expected;
  // The times start with two equal ones and end with two a single tick apart, so writes at one
  // moment must stay separate entries in order. The written values run 1, 38, 75, 112, 149.
  for (Ticks t : {0ull, 0ull, 17045ull, 1193182ull, 1193183ull}) {
    machine.RunUntil(t);
    uint8_t value = uint8_t(expected.size() * 37 + 1);
    pc::Out8(0xE9, value);
    expected.emplace_back(t, value);
  }
  EXPECT_EQ(port.bytes(), expected);
  // A read returns E9h, not the last byte written, which was 95h.
  EXPECT_EQ(pc::In8(0xE9), 0xE9);
  EXPECT_EQ(machine.services().debugPort, &port);
  SetActiveMachine(nullptr);
}

}  // namespace
}  // namespace zirv::platform
