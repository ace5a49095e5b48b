// The two interrupt controllers through their ports: masks, priorities, in-service bits,
// the non-specific EOI and the cascade of the slave on line 2.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace zirv::platform {
namespace {

// Every handler records its line; what it does then (EOI, raising lines, enabling
// interrupts) is set per test.
struct PicLog {
  std::vector<int> taken;
  std::function<void(int)> onLine;
};
PicLog picLog;

template <int Line>
void LineHandler() {
  picLog.taken.push_back(Line);
  if (picLog.onLine) picLog.onLine(Line);
}

void Eoi(int line) {
  if (line >= 8) pc::Out8(0xA0, 0x20);
  pc::Out8(0x20, 0x20);
}

uint8_t InService(uint16_t port) {
  pc::Out8(port, 0x0B);  // OCW3: read the in-service register
  uint8_t isr = pc::In8(port);
  pc::Out8(port, 0x0A);  // back to the request register
  return isr;
}

class PicTest : public ::testing::Test {
 protected:
  PicTest() : machine(MachineConfig{}) {
    SetActiveMachine(&machine);
    picLog = PicLog{};
    Install<0>(0x08);
    Install<1>(0x09);
    Install<2>(0x0A);
    Install<3>(0x0B);
    Install<4>(0x0C);
    Install<5>(0x0D);
    Install<6>(0x0E);
    Install<7>(0x0F);
    Install<8>(0x70);
    Install<9>(0x71);
    Install<10>(0x72);
    Install<11>(0x73);
    Install<12>(0x74);
    Install<13>(0x75);
    Install<14>(0x76);
    Install<15>(0x77);
  }
  ~PicTest() override { SetActiveMachine(nullptr); }

  template <int Line>
  void Install(uint8_t vector) {
    machine.SetVector(vector, machine.RegisterRoutine("line", &LineHandler<Line>));
  }

  // Raises lines with the interrupt flag clear, so all are pending when it is set.
  void RaiseTogether(std::initializer_list<int> lines) {
    pc::DisableInterrupts();
    for (int line : lines) machine.RaiseIrq(line);
    pc::EnableInterrupts();
  }

  Machine machine;
};

TEST_F(PicTest, PowerOnMasksLeaveOnlyTimerKeyboardAndCascade) {
  EXPECT_EQ(pc::In8(0x21), 0xF8);
  EXPECT_EQ(pc::In8(0xA1), 0xFF);
  for (int line : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) machine.RaiseIrq(line);
  pc::EnableInterrupts();
  EXPECT_TRUE(picLog.taken.empty());
  machine.RaiseIrq(0);
  machine.RaiseIrq(1);
  pc::EnableInterrupts();
  EXPECT_EQ(picLog.taken, (std::vector<int>{0}));  // no EOI: line 1 waits behind line 0
}

struct OrderCase {
  const char* name;
  std::vector<int> raised;
  std::vector<int> order;  // with an EOI at the end of each handler
};

class PicOrderTest : public PicTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(PicOrderTest, PendingLinesAreTakenByPriority) {
  pc::Out8(0x21, 0x00);
  pc::Out8(0xA1, 0x00);
  picLog.onLine = Eoi;
  std::vector<int> raised = GetParam().raised;
  pc::DisableInterrupts();
  for (int line : raised) machine.RaiseIrq(line);
  pc::EnableInterrupts();
  EXPECT_EQ(picLog.taken, GetParam().order);
  EXPECT_EQ(InService(0x20), 0);
  EXPECT_EQ(InService(0xA0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PicOrderTest,
    ::testing::Values(OrderCase{"master", {7, 3, 1, 0, 5}, {0, 1, 3, 5, 7}},
                      OrderCase{"slaveBetweenOneAndThree", {3, 12, 1, 9}, {1, 9, 12, 3}},
                      OrderCase{"slaveOrder", {15, 8, 11}, {8, 11, 15}},
                      OrderCase{"cardOnLineTwo", {3, 2, 1}, {1, 2, 3}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PicTest, HigherPriorityNestsLowerWaits) {
  pc::Out8(0x21, 0x00);
  // Line 3's handler enables interrupts and raises 0 (taken inside it) and 5 (not taken
  // until line 3 ended), then ends itself.
  picLog.onLine = [](int line) {
    if (line == 3) {
      pc::EnableInterrupts();
      ActiveMachine().RaiseIrq(5);
      ActiveMachine().RaiseIrq(0);
      pc::In8(0x21);  // a platform call: due interrupts are taken here
      EXPECT_EQ(picLog.taken, (std::vector<int>{3, 0}));
      pc::DisableInterrupts();
    }
    Eoi(line);
  };
  RaiseTogether({3});
  EXPECT_EQ(picLog.taken, (std::vector<int>{3, 0, 5}));
}

TEST_F(PicTest, NonSpecificEoiClearsTheHighestInService) {
  pc::Out8(0x21, 0x00);
  picLog.onLine = [](int line) {
    if (line == 4) {
      pc::EnableInterrupts();
      ActiveMachine().RaiseIrq(1);
      pc::In8(0x21);
      pc::DisableInterrupts();
    }
  };
  RaiseTogether({4});
  EXPECT_EQ(picLog.taken, (std::vector<int>{4, 1}));
  EXPECT_EQ(InService(0x20), 0x12);
  pc::Out8(0x20, 0x20);
  EXPECT_EQ(InService(0x20), 0x10);  // line 1 ended first
  pc::Out8(0x20, 0x20);
  EXPECT_EQ(InService(0x20), 0x00);
}

TEST_F(PicTest, MaskedRequestWaitsInTheRequestRegister) {
  machine.RaiseIrq(5);
  pc::EnableInterrupts();
  EXPECT_TRUE(picLog.taken.empty());
  EXPECT_EQ(pc::In8(0x20) & 0x20, 0x20);
  pc::Out8(0x21, 0xD8);  // unmask line 5
  EXPECT_EQ(picLog.taken, (std::vector<int>{5}));
  EXPECT_EQ(pc::In8(0x20) & 0x20, 0);
}

TEST_F(PicTest, InterruptFlagHoldsDelivery) {
  pc::DisableInterrupts();
  machine.RaiseIrq(0);
  pc::In8(0x21);
  EXPECT_TRUE(picLog.taken.empty());
  pc::EnableInterrupts();
  EXPECT_EQ(picLog.taken, (std::vector<int>{0}));
}

TEST_F(PicTest, SlaveLineNeedsEoiOnBothControllers) {
  pc::Out8(0xA1, 0xF3);  // unmask lines 10 and 11
  RaiseTogether({10});
  EXPECT_EQ(picLog.taken, (std::vector<int>{10}));
  EXPECT_EQ(InService(0x20), 0x04);
  EXPECT_EQ(InService(0xA0), 0x04);

  machine.RaiseIrq(11);
  pc::Out8(0xA0, 0x20);  // the slave's EOI alone is not enough
  EXPECT_EQ(InService(0xA0), 0x00);
  EXPECT_EQ(picLog.taken, (std::vector<int>{10}));
  pc::Out8(0x20, 0x20);
  EXPECT_EQ(picLog.taken, (std::vector<int>{10, 11}));

  // The other way round: the master's EOI first, the slave's line still in service blocks
  // its own and lower lines.
  pc::Out8(0x20, 0x20);
  machine.RaiseIrq(11);
  pc::In8(0x21);
  EXPECT_EQ(picLog.taken, (std::vector<int>{10, 11}));
  pc::Out8(0xA0, 0x20);
  EXPECT_EQ(picLog.taken, (std::vector<int>{10, 11, 11}));
}

TEST_F(PicTest, MaskedCascadeHoldsEverySlaveLine) {
  pc::Out8(0xA1, 0x00);
  pc::Out8(0x21, 0xFC);  // mask line 2
  RaiseTogether({9});
  EXPECT_TRUE(picLog.taken.empty());
  pc::Out8(0x21, 0xF8);
  EXPECT_EQ(picLog.taken, (std::vector<int>{9}));
}

TEST_F(PicTest, SlaveLineInServiceBlocksLineThreeNotLineOne) {
  pc::Out8(0x21, 0x00);
  pc::Out8(0xA1, 0x00);
  picLog.onLine = [](int line) {
    if (line == 12) {
      pc::EnableInterrupts();
      ActiveMachine().RaiseIrq(3);
      ActiveMachine().RaiseIrq(1);
      pc::In8(0x21);
      pc::DisableInterrupts();
    }
    Eoi(line);
  };
  RaiseTogether({12});
  EXPECT_EQ(picLog.taken, (std::vector<int>{12, 1, 3}));
}

TEST_F(PicTest, ReinitialisationMovesTheVectorBase) {
  // ICW1 (edge, cascade, ICW4), ICW2 base 50h, ICW3, ICW4 (8086 mode).
  pc::Out8(0x20, 0x11);
  pc::Out8(0x21, 0x50);
  pc::Out8(0x21, 0x04);
  pc::Out8(0x21, 0x01);
  EXPECT_EQ(pc::In8(0x21), 0x00);  // initialisation clears the mask
  pc::Out8(0x21, 0xFE);
  machine.SetVector(0x50, machine.RegisterRoutine("line", &LineHandler<100>));
  RaiseTogether({0});
  EXPECT_EQ(picLog.taken, (std::vector<int>{100}));
}

}  // namespace
}  // namespace zirv::platform
