// The EMS wrappers against the virtual PC's driver: presence by the device name, the page
// frame's aliasing, save and restore of the mapping, reallocation, and emsStatus.
#include "memory/ems_access.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/firmware/ems_driver.h"
#include "platform/pc.h"
#include "support/machine_fixture.h"

namespace zirv::memory {
namespace {

using test_support::DefaultTestConfig;
using test_support::MachineFixture;

class EmsAccess : public ::testing::Test {
 protected:
  EmsAccess() { ResetMemoryState(); }
};

uint8_t* Frame(uint16_t segment, int physical, uint16_t offset = 0) {
  return pc::Memory(pc::FarPtr{uint16_t(physical * 0x4000 + offset), segment});
}

TEST_F(EmsAccess, PresentOnlyWhenTheDeviceNameMatchesExactly) {
  {
    platform::MachineConfig config = DefaultTestConfig();
    config.ems = false;
    MachineFixture pc(config);
    EXPECT_FALSE(EmsPresent());
  }
  MachineFixture pc;
  EXPECT_TRUE(EmsPresent());
  EXPECT_EQ(memoryState.emsStatus, 0);
  uint8_t* name = pc::Memory(pc::FarPtr{10, pc::GetVector(0x67).segment});
  for (int i = 0; i < 8; ++i) {
    uint8_t kept = name[i];
    // A letter in the other case, or another byte, is another name.
    name[i] = uint8_t(kept >= 'A' && kept <= 'Z' ? kept + 32 : kept + 1);
    EXPECT_FALSE(EmsPresent()) << "byte " << i;
    name[i] = kept;
  }
  EXPECT_TRUE(EmsPresent());
}

TEST_F(EmsAccess, APageMappedTwiceIsOneAndTheSamePage) {
  if (!platform::EmsDriver::kCanAlias)
    GTEST_SKIP() << "this build shows a page in one place at a time";
  MachineFixture pc;
  ASSERT_TRUE(EmsPresent());
  uint16_t frame = EmsPageFrame();
  EXPECT_EQ(memoryState.emsStatus, 0);
  EXPECT_EQ(frame, 0xD000);
  uint16_t handle = EmsAllocate(1);
  EXPECT_EQ(memoryState.emsStatus, 0);
  EmsMapPage(handle, 0, 0);
  EmsMapPage(handle, 0, 2);
  EXPECT_EQ(memoryState.emsStatus, 0);
  *Frame(frame, 0, 100) = 0xC3;
  EXPECT_EQ(*Frame(frame, 2, 100), 0xC3);
  EmsMapPage(handle, 1, 1);
  EXPECT_EQ(memoryState.emsStatus, 0x8A);
  EmsMapPage(handle, 0, 4);
  EXPECT_EQ(memoryState.emsStatus, 0x8B);
  EmsFree(handle);
  EXPECT_EQ(memoryState.emsStatus, 0);
  EmsFree(handle);
  EXPECT_EQ(memoryState.emsStatus, 0x83);
}

// The mixer's bracket inside its interrupt: save, map sample pages, restore.
TEST_F(EmsAccess, SavedMappingComesBackAfterOtherMappings) {
  MachineFixture pc;
  ASSERT_TRUE(EmsPresent());
  uint16_t frame = EmsPageFrame();
  uint16_t store = EmsAllocate(1);
  uint16_t samples = EmsAllocate(4);
  EmsMapPage(store, 0, 0);
  *Frame(frame, 0) = 0x01;
  EmsSaveMap(store);
  EXPECT_EQ(memoryState.emsStatus, 0);
  EmsSaveMap(store);
  EXPECT_EQ(memoryState.emsStatus, 0x8D);
  for (uint8_t p = 0; p < 4; ++p) EmsMapPage(samples, p, p);
  *Frame(frame, 0) = 0x02;
  EmsRestoreMap(store);
  EXPECT_EQ(memoryState.emsStatus, 0);
  EXPECT_EQ(*Frame(frame, 0), 0x01);
  EmsRestoreMap(store);
  EXPECT_EQ(memoryState.emsStatus, 0x8E);
  EmsMapPage(samples, 0, 0);
  EXPECT_EQ(*Frame(frame, 0), 0x02);
}

TEST_F(EmsAccess, ReallocationGrowsAndShrinksTheBlock) {
  platform::MachineConfig config = DefaultTestConfig();
  config.emsKb = 160;  // 10 pages
  MachineFixture pc(config);
  ASSERT_TRUE(EmsPresent());
  uint16_t frame = EmsPageFrame();
  uint16_t handle = EmsAllocate(1);
  EmsMapPage(handle, 0, 0);
  *Frame(frame, 0, 5) = 0x42;
  EXPECT_EQ(EmsReallocate(handle, 6), 6);
  EXPECT_EQ(memoryState.emsStatus, 0);
  EmsMapPage(handle, 5, 3);
  EXPECT_EQ(memoryState.emsStatus, 0);
  EXPECT_EQ(*Frame(frame, 0, 5), 0x42);
  // More than is free: refused, the block stays as it was.
  EXPECT_EQ(EmsReallocate(handle, 11), 6);
  EXPECT_EQ(memoryState.emsStatus, 0x87);
  uint16_t other = EmsAllocate(4);
  EXPECT_EQ(memoryState.emsStatus, 0);
  EXPECT_EQ(EmsReallocate(handle, 7), 6);
  EXPECT_EQ(memoryState.emsStatus, 0x88);
  EmsFree(other);
  // Back to one page, as the module's release does; the first page keeps its bytes.
  EXPECT_EQ(EmsReallocate(handle, 1), 1);
  EXPECT_EQ(memoryState.emsStatus, 0);
  EXPECT_EQ(*Frame(frame, 0, 5), 0x42);
  EmsMapPage(handle, 5, 3);
  EXPECT_EQ(memoryState.emsStatus, 0x8A);
  EmsAllocate(20);
  EXPECT_EQ(memoryState.emsStatus, 0x87);
}

}  // namespace
}  // namespace zirv::memory
