// The XMS wrappers against the virtual PC's driver: presence, free memory as a total, the
// statuses of allocation and moves as the pattern store reads them.
#include "memory/xms_access.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/pc.h"
#include "support/machine_fixture.h"

namespace zirv::memory {
namespace {

using test_support::DefaultTestConfig;
using test_support::MachineFixture;

platform::MachineConfig WithXmsKb(uint32_t kb) {
  platform::MachineConfig config = DefaultTestConfig();
  config.xmsKb = kb;
  return config;
}

class XmsAccess : public ::testing::Test {
 protected:
  XmsAccess() { ResetMemoryState(); }
};

uint32_t RealMode(pc::FarPtr p) { return (uint32_t(p.segment) << 16) | p.offset; }

TEST_F(XmsAccess, PresentOnlyWithADriver) {
  {
    MachineFixture pc;
    EXPECT_TRUE(XmsPresent());
    EXPECT_EQ(XmsQueryFree(), 8192);
  }
  ResetMemoryState();
  {
    platform::MachineConfig config = DefaultTestConfig();
    config.xms = false;
    MachineFixture pc(config);
    EXPECT_FALSE(XmsPresent());
    // Without a driver there is nobody to call: the calls fail as unknown functions.
    XmsAllocate(750);
    EXPECT_EQ(memoryState.xmsStatus, 0);
    EXPECT_EQ(memoryState.xmsError, 0x80);
  }
}

// Fifteen blocks of 100 KB fill 1,500 KB; freeing every other one leaves 800 KB free in
// eight pieces, none of which holds 750 KB.
TEST_F(XmsAccess, FreeMemoryIsTheTotalWhileNoBlockMayBeLargeEnough) {
  MachineFixture pc(WithXmsKb(1500));
  ASSERT_TRUE(XmsPresent());
  uint16_t handles[15];
  for (uint16_t& h : handles) {
    h = XmsAllocate(100);
    ASSERT_EQ(memoryState.xmsStatus, 1);
  }
  EXPECT_EQ(XmsQueryFree(), 0);
  for (int i = 0; i < 15; i += 2) XmsFree(handles[i]);
  EXPECT_EQ(memoryState.xmsStatus, 1);
  EXPECT_EQ(XmsQueryFree(), 800);
  XmsAllocate(750);
  EXPECT_EQ(memoryState.xmsStatus, 0);
  EXPECT_EQ(memoryState.xmsError, 0xA0);
  // Freeing a neighbour merges three pieces into 300 KB, still too small ...
  XmsFree(handles[1]);
  XmsAllocate(750);
  EXPECT_EQ(memoryState.xmsStatus, 0);
  // ... while freeing all of them gives one block again.
  for (int i = 3; i < 15; i += 2) XmsFree(handles[i]);
  uint16_t big = XmsAllocate(750);
  EXPECT_EQ(memoryState.xmsStatus, 1);
  EXPECT_NE(big, 0);
}

TEST_F(XmsAccess, AllocationWithExactlyEnoughFreeSucceedsAndOneLessFails) {
  struct Case {
    uint32_t totalKb;
    uint16_t takenFirst;
    uint16_t status;
    uint8_t error;
  };
  for (const Case& c : {Case{750, 0, 1, 0}, Case{749, 0, 0, 0xA0}, Case{1000, 250, 1, 0},
                        Case{1000, 251, 0, 0xA0}}) {
    ResetMemoryState();
    MachineFixture pc(WithXmsKb(c.totalKb));
    ASSERT_TRUE(XmsPresent());
    if (c.takenFirst) XmsAllocate(c.takenFirst);
    XmsAllocate(750);
    EXPECT_EQ(memoryState.xmsStatus, c.status) << c.totalKb << " KB, " << c.takenFirst << " taken";
    EXPECT_EQ(memoryState.xmsError, c.error) << c.totalKb << " KB, " << c.takenFirst << " taken";
  }
}

TEST_F(XmsAccess, MovesCopyAndOutOfRangeMovesAreRefusedWithTheDriversCode) {
  MachineFixture pc;
  ASSERT_TRUE(XmsPresent());
  uint16_t handle = XmsAllocate(750);
  ASSERT_EQ(memoryState.xmsStatus, 1);
  pc::FarPtr slot = pc::GetMem(2560);
  pc::FarPtr window = pc::GetMem(2560);
  uint8_t* source = pc::Memory(slot);
  for (int i = 0; i < 2560; ++i) source[i] = uint8_t(i * 7);

  XmsMoveRequest put;
  put.length = 2560;
  put.sourceHandle = 0;
  put.sourceOffset = RealMode(slot);
  put.destinationHandle = handle;
  put.destinationOffset = 16 * 2560;
  XmsMove(put);
  EXPECT_EQ(memoryState.xmsStatus, 1);
  EXPECT_EQ(memoryState.xmsError, 0);

  XmsMoveRequest get;
  get.length = 2560;
  get.sourceHandle = handle;
  get.sourceOffset = 16 * 2560;
  get.destinationHandle = 0;
  get.destinationOffset = RealMode(window);
  XmsMove(get);
  EXPECT_EQ(memoryState.xmsStatus, 1);
  EXPECT_EQ(std::memcmp(pc::Memory(window), source, 2560), 0);

  // A slot past the 768,000-byte block: refused, and the window keeps what it had.
  struct Case {
    uint32_t offset;
    uint32_t length;
    uint8_t error;
  };
  for (const Case& c : {Case{768000, 2560, 0xA4}, Case{400 * 2560, 2560, 0xA4},
                        Case{768000 - 2048, 2560, 0xA7}, Case{0, 2559, 0xA7}}) {
    XmsMoveRequest bad = get;
    bad.sourceOffset = c.offset;
    bad.length = c.length;
    XmsMove(bad);
    EXPECT_EQ(memoryState.xmsStatus, 0) << c.offset;
    EXPECT_EQ(memoryState.xmsError, c.error) << c.offset;
    EXPECT_EQ(std::memcmp(pc::Memory(window), source, 2560), 0);
  }
  XmsMoveRequest badHandle = get;
  badHandle.sourceHandle = uint16_t(handle + 1);
  XmsMove(badHandle);
  EXPECT_EQ(memoryState.xmsError, 0xA3);

  // Every call starts from success: a good move after a refused one reports 1 and 0.
  XmsMove(get);
  EXPECT_EQ(memoryState.xmsStatus, 1);
  EXPECT_EQ(memoryState.xmsError, 0);
  XmsFree(handle);
  EXPECT_EQ(memoryState.xmsStatus, 1);
  XmsFree(handle);
  EXPECT_EQ(memoryState.xmsStatus, 0);
  EXPECT_EQ(memoryState.xmsError, 0xA2);
}

}  // namespace
}  // namespace zirv::memory
