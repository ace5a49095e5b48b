// The expanded-memory driver through interrupt 67h: its device header, status codes, and
// the page frame whose physical pages really are the mapped logical pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/firmware/ems_driver.h"
#include "platform/firmware/xms_driver.h"
#include "platform/pc.h"
#include "support/machine_fixture.h"

namespace zirv {
namespace {

using platform::EmsDriver;
using test_support::DefaultTestConfig;
using test_support::MachineFixture;

pc::Registers Ems(uint8_t function, uint16_t dx = 0, uint16_t bx = 0, uint8_t al = 0) {
  pc::Registers regs;
  regs.setAh(function);
  regs.setAl(al);
  regs.setDx(dx);
  regs.setBx(bx);
  pc::Interrupt(0x67, regs);
  return regs;
}

uint16_t Allocate(uint16_t pages) {
  pc::Registers r = Ems(0x43, 0, pages);
  EXPECT_EQ(r.ah(), 0);
  return r.dx();
}

void Map(uint16_t handle, uint16_t logical, uint8_t physical) {
  EXPECT_EQ(Ems(0x44, handle, logical, physical).ah(), 0);
}

uint8_t* Frame(int physical, uint16_t offset = 0) {
  return pc::Memory(pc::FarPtr{uint16_t(physical * 0x4000 + offset), EmsDriver::kFrameSegment});
}

TEST(EmsDriver, DeviceHeaderAndVectorOnlyWhenPresent) {
  {
    MachineFixture pc;
    pc::FarPtr vector = pc::GetVector(0x67);
    EXPECT_EQ(vector.segment, EmsDriver::kSegment);
    EXPECT_EQ(std::memcmp(pc::Memory(pc::FarPtr{10, vector.segment}), "EMMXXXX0", 8), 0);
    EXPECT_EQ(Ems(0x40).ah(), 0);
    EXPECT_EQ(Ems(0x41).bx(), 0xD000);
    pc::Registers counts = Ems(0x42);
    EXPECT_EQ(counts.dx(), 4096 / 16);
    EXPECT_EQ(counts.bx(), 4096 / 16);
    EXPECT_EQ(Ems(0x46).al(), 0x40);
  }
  {
    platform::MachineConfig config = DefaultTestConfig();
    config.ems = false;
    MachineFixture pc(config);
    pc::FarPtr vector = pc::GetVector(0x67);
    EXPECT_EQ(pc.machine->RoutineName(vector), "bios");
    EXPECT_NE(std::memcmp(pc::Memory(pc::FarPtr{10, vector.segment}), "EMMXXXX0", 8), 0);
  }
}

TEST(EmsDriver, StatusCodes) {
  platform::MachineConfig config = DefaultTestConfig();
  config.emsKb = 256;  // 16 pages
  MachineFixture pc(config);
  uint16_t h = Allocate(4);
  uint16_t saved = Allocate(1);
  ASSERT_EQ(Ems(0x47, saved).ah(), 0);
  struct Case {
    const char* what;
    uint8_t status;
    uint8_t expected;
  };
  const Case cases[] = {
      {"unknown function", Ems(0x60).ah(), EmsDriver::kUnknownFunction},
      {"allocate zero pages", Ems(0x43, 0, 0).ah(), EmsDriver::kZeroPages},
      {"allocate more than exist", Ems(0x43, 0, 17).ah(), EmsDriver::kMorePagesThanExist},
      {"allocate more than are free", Ems(0x43, 0, 12).ah(), EmsDriver::kNotEnoughFreePages},
      {"map with an unknown handle", Ems(0x44, 77, 0, 0).ah(), EmsDriver::kInvalidHandle},
      {"map a page the handle lacks", Ems(0x44, h, 4, 0).ah(), EmsDriver::kLogicalPageOutOfRange},
      {"map into physical page 4", Ems(0x44, h, 0, 4).ah(), EmsDriver::kPhysicalPageInvalid},
      {"free an unknown handle", Ems(0x45, 77).ah(), EmsDriver::kInvalidHandle},
      {"free with a saved mapping", Ems(0x45, saved).ah(), EmsDriver::kMappingSaved},
      {"save twice", Ems(0x47, saved).ah(), EmsDriver::kSaveAreaInUse},
      {"restore without a save", Ems(0x48, h).ah(), EmsDriver::kNoSavedMapping},
      {"save for an unknown handle", Ems(0x47, 77).ah(), EmsDriver::kInvalidHandle},
      {"grow past what exists", Ems(0x51, h, 17).ah(), EmsDriver::kMorePagesThanExist},
      {"grow past what is free", Ems(0x51, h, 16).ah(), EmsDriver::kNotEnoughFreePages},
      {"reallocate an unknown handle", Ems(0x51, 77, 1).ah(), EmsDriver::kInvalidHandle},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  // A refused growth leaves the handle as it was and says so.
  pc::Registers grow = Ems(0x51, h, 16);
  EXPECT_EQ(grow.bx(), 4);
  EXPECT_EQ(Ems(0x4C, h).bx(), 4);
  EXPECT_EQ(Ems(0x42).bx(), 11);
}

TEST(EmsDriver, PhysicalPagesShowingOneLogicalPageAreTheSameBytes) {
  if (!EmsDriver::kCanAlias) GTEST_SKIP() << "this build shows a page in one place at a time";
  MachineFixture pc;
  uint16_t h = Allocate(2);
  Map(h, 1, 0);
  Map(h, 1, 2);
  *Frame(0, 123) = 0x5A;
  EXPECT_EQ(*Frame(2, 123), 0x5A);
  *Frame(2, 0x3FFF) = 0xA5;
  EXPECT_EQ(*Frame(0, 0x3FFF), 0xA5);
  // Another logical page holds its own bytes.
  Map(h, 0, 2);
  EXPECT_EQ(*Frame(2, 123), 0x00);
  Map(h, 1, 3);
  EXPECT_EQ(*Frame(3, 123), 0x5A);
}

TEST(EmsDriver, PagesKeepTheirBytesWhileTheyMoveBetweenPhysicalPages) {
  if (!EmsDriver::kCanAlias) GTEST_SKIP() << "this build shows a page in one place at a time";
  MachineFixture pc;
  uint16_t h = Allocate(3);
  Map(h, 0, 0);
  *Frame(0, 10) = 0xA0;
  *Frame(0, 0x3FFF) = 0x5E;  // the page's last byte
  Map(h, 1, 0);
  *Frame(0, 10) = 0xB1;
  Map(h, 0, 3);
  EXPECT_EQ(*Frame(3, 10), 0xA0);
  EXPECT_EQ(*Frame(3, 0x3FFF), 0x5E);
  // Shown twice, then once again: the bytes written through either view stay.
  Map(h, 0, 1);
  *Frame(1, 10) = 0xC2;
  EXPECT_EQ(*Frame(3, 10), 0xC2);
  Map(h, 2, 1);
  Map(h, 1, 3);
  EXPECT_EQ(*Frame(3, 10), 0xB1);
  Map(h, 0, 2);
  EXPECT_EQ(*Frame(2, 10), 0xC2);
  EXPECT_EQ(*Frame(1, 10), 0x00);
}

// Pages that end in zeros, full pages, and a page written while mapped in two places, taking
// turns in one physical page: each shows exactly its own bytes every time.
TEST(EmsDriver, PagesTakingTurnsShowExactlyTheirOwnBytes) {
  if (!EmsDriver::kCanAlias) GTEST_SKIP() << "this build shows a page in one place at a time";
  MachineFixture pc;
  uint16_t h = Allocate(4);
  const uint16_t shortPage = 0, fullPage = 1, sharedPage = 2, emptyPage = 3;
  auto expectPage = [&](uint16_t logical, const std::vector<uint8_t>& bytes) {
    Map(h, logical, 0);
    ASSERT_EQ(std::memcmp(Frame(0), bytes.data(), 0x4000), 0) << "logical page " << logical;
  };
  std::vector<uint8_t> shortBytes(0x4000, 0), fullBytes(0x4000), sharedBytes(0x4000, 0);
  for (uint32_t i = 0; i < 0x4000; ++i) fullBytes[i] = uint8_t(i * 7 + 3);
  shortBytes[100] = 0x42;

  Map(h, shortPage, 0);
  *Frame(0, 100) = 0x42;
  Map(h, fullPage, 0);
  std::memcpy(Frame(0), fullBytes.data(), 0x4000);
  expectPage(shortPage, shortBytes);  // none of the full page's bytes stay behind
  *Frame(0, 0x3FFF) = 0x99;           // a byte in what was a run of zeros
  shortBytes[0x3FFF] = 0x99;
  expectPage(fullPage, fullBytes);
  expectPage(shortPage, shortBytes);

  // Written through its second view while shown twice, then shown alone again.
  Map(h, sharedPage, 0);
  Map(h, sharedPage, 1);
  *Frame(1, 0x3000) = 0x5A;
  sharedBytes[0x3000] = 0x5A;
  Map(h, 0xFFFF, 1);
  expectPage(emptyPage, std::vector<uint8_t>(0x4000, 0));
  expectPage(sharedPage, sharedBytes);
  *Frame(0, 0x2000) = 0x6B;
  sharedBytes[0x2000] = 0x6B;
  expectPage(shortPage, shortBytes);
  expectPage(sharedPage, sharedBytes);
  expectPage(fullPage, fullBytes);
}

// With pages in plain memory a second view of a page cannot be the same bytes: it is
// refused and the frame stays exactly as it was, while pages shown once keep their bytes.
TEST(EmsDriver, APageShownTwiceIsRefusedWhenPagesCannotBeMapped) {
  if (EmsDriver::kCanAlias) GTEST_SKIP() << "this build maps pages for real";
  MachineFixture pc;
  std::memset(Frame(2), 0x22, 0x4000);
  uint16_t h = Allocate(2);
  Map(h, 1, 0);
  *Frame(0, 123) = 0x5A;
  EXPECT_EQ(Ems(0x44, h, 1, 2).ah(), EmsDriver::kInternalError);
  EXPECT_EQ(*Frame(2, 123), 0x22);  // still the PC's own memory
  Map(h, 0, 2);
  EXPECT_EQ(Ems(0x44, h, 0, 0).ah(), EmsDriver::kInternalError);
  EXPECT_EQ(*Frame(0, 123), 0x5A);  // still page 1
  // Moved rather than doubled, a page brings its bytes along.
  Map(h, 0xFFFF, 0);
  Map(h, 1, 3);
  EXPECT_EQ(*Frame(3, 123), 0x5A);
  EXPECT_EQ(*Frame(2, 123), 0x00);
}

TEST(EmsDriver, UnmappingShowsThePcsOwnMemoryAgain) {
  MachineFixture pc;
  std::memset(Frame(1), 0x11, 0x4000);
  uint16_t h = Allocate(1);
  Map(h, 0, 1);
  EXPECT_EQ(*Frame(1, 7), 0x00);
  std::memset(Frame(1), 0x77, 0x4000);
  Map(h, 0xFFFF, 1);
  EXPECT_EQ(*Frame(1, 7), 0x11);
  Map(h, 0, 1);
  EXPECT_EQ(*Frame(1, 7), 0x77);
  // Freeing the handle takes its page out of the frame.
  EXPECT_EQ(Ems(0x45, h).ah(), 0);
  EXPECT_EQ(*Frame(1, 7), 0x11);
}

TEST(EmsDriver, SaveAndRestoreBringTheMappingBack) {
  MachineFixture pc;
  uint16_t h = Allocate(4);
  for (uint16_t p = 0; p < 4; ++p) {
    Map(h, p, uint8_t(p));
    *Frame(p) = uint8_t(0x40 + p);
  }
  ASSERT_EQ(Ems(0x47, h).ah(), 0);
  if (EmsDriver::kCanAlias) {
    Map(h, 3, 0);  // page 3 shown twice
  } else {
    // Where a page is shown in one place at a time, pages 0 and 3 swap places instead: the
    // restore must take page 0 out of physical page 3 before it shows it in 0 again.
    Map(h, 0xFFFF, 3);
    Map(h, 3, 0);
    Map(h, 0, 3);
    EXPECT_EQ(*Frame(3), 0x40);
  }
  Map(h, 0xFFFF, 1);
  EXPECT_EQ(*Frame(0), 0x43);
  ASSERT_EQ(Ems(0x48, h).ah(), 0);
  for (uint16_t p = 0; p < 4; ++p) EXPECT_EQ(*Frame(p), 0x40 + p);
  // The save area is empty again.
  EXPECT_EQ(Ems(0x48, h).ah(), EmsDriver::kNoSavedMapping);
  EXPECT_EQ(Ems(0x47, h).ah(), 0);
}

TEST(EmsDriver, ReallocationKeepsPagesAndDropsOnlyThoseCutOff) {
  MachineFixture pc;
  uint16_t h = Allocate(1);
  Map(h, 0, 0);
  *Frame(0) = 0x99;
  pc::Registers grown = Ems(0x51, h, 3);
  EXPECT_EQ(grown.ah(), 0);
  EXPECT_EQ(grown.bx(), 3);
  Map(h, 2, 1);
  *Frame(1) = 0x22;
  EXPECT_EQ(*Frame(0), 0x99);
  pc::Registers shrunk = Ems(0x51, h, 1);
  EXPECT_EQ(shrunk.bx(), 1);
  EXPECT_EQ(*Frame(0), 0x99);  // page 0 stays mapped with its bytes
  EXPECT_EQ(*Frame(1), 0x00);  // page 2 is gone from the frame
  EXPECT_EQ(Ems(0x44, h, 2, 1).ah(), EmsDriver::kLogicalPageOutOfRange);
  EXPECT_EQ(Ems(0x42).bx(), 4096 / 16 - 1);
  EXPECT_EQ(Ems(0x51, h, 0).bx(), 0);  // down to nothing is allowed
}

// The XMS driver's moves into the page frame land in the logical page mapped there, as a
// copy through the processor would.
TEST(EmsDriver, PageFrameIsOrdinaryMemoryToOtherDrivers) {
  MachineFixture pc;
  uint16_t h = Allocate(2);
  Map(h, 1, 0);
  uint8_t* source = pc::Memory(pc::FarPtr{0, 0x2000});
  std::memcpy(source, "page", 4);
  uint8_t* r = pc::Memory(pc::FarPtr{0x0600, 0});
  uint32_t request[4] = {4, 0, 0, 0};
  std::memcpy(r, request, 16);
  uint32_t from = 0x20000000u, to = 0xD0000000u;
  std::memcpy(r + 6, &from, 4);
  std::memcpy(r + 12, &to, 4);
  pc::Registers regs;
  regs.setAh(0x0B);
  regs.ds = 0x0060;
  pc::CallFar(platform::XmsDriver::kEntry, regs);
  ASSERT_EQ(regs.ax(), 1);
  Map(h, 0, 0);
  Map(h, 1, 3);
  EXPECT_EQ(std::memcmp(Frame(3), "page", 4), 0);
}

}  // namespace
}  // namespace zirv
