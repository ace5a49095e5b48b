// The extended-memory driver through interrupt 2Fh and its far entry: presence, the
// allocator and the move function with the interface's error codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/firmware/xms_driver.h"
#include "platform/pc.h"
#include "support/machine_fixture.h"

namespace zirv {
namespace {

using platform::XmsDriver;
using test_support::DefaultTestConfig;
using test_support::MachineFixture;

// Hands back the whole register set, because callers need different parts of the answer: al for
// the presence check, es:bx for the entry address.
pc::Registers Multiplex(uint16_t ax) {
  pc::Registers regs;
  regs.setAx(ax);
  pc::Interrupt(0x2F, regs);
  return regs;
}

// Goes straight to the far entry without asking interrupt 2Fh first, so a MachineFixture must be
// alive. dx is the size in KB for function 09h and the handle for 0Ah and 0Ch; a successful 09h
// returns the new handle in dx.
pc::Registers Xms(uint8_t function, uint16_t dx = 0) {
  pc::Registers regs;
  regs.setAh(function);
  regs.setDx(dx);
  pc::CallFar(XmsDriver::kEntry, regs);
  return regs;
}

// A move request placed in conventional memory at 0000:0600, as a program would pass it.
pc::Registers Move(uint32_t length, uint16_t sourceHandle, uint32_t sourceOffset,
                   uint16_t destinationHandle, uint32_t destinationOffset) {
  // FarPtr takes the offset first, then the segment. The request is 16 packed bytes, with the
  // source offset at 6 and the destination offset at 12. It is copied field by field because a
  // plain struct would pad the 32-bit offset at 6 up to 8.
  uint8_t* r = pc::Memory(pc::FarPtr{0x0600, 0});
  std::memcpy(r, &length, 4);
  std::memcpy(r + 4, &sourceHandle, 2);
  std::memcpy(r + 6, &sourceOffset, 4);
  std::memcpy(r + 10, &destinationHandle, 2);
  std::memcpy(r + 12, &destinationOffset, 4);
  pc::Registers regs;
  regs.setAh(0x0B);
  // ds:si = 0060:0000 is linear 600h, the same bytes that were written through 0000:0600.
  regs.ds = 0x0060;
  regs.setSi(0x0000);
  pc::CallFar(XmsDriver::kEntry, regs);
  return regs;
}

// With handle 0 a move offset is a real-mode address, segment in the high word: 2000:0010 becomes
// 20000010h.
uint32_t RealMode(uint16_t segment, uint16_t offset) { return (uint32_t(segment) << 16) | offset; }

TEST(XmsDriver, AnswersTheMultiplexInterruptOnlyWhenPresent) {
  {
    MachineFixture pc;
    EXPECT_EQ(Multiplex(0x4300).al(), 0x80);
    pc::Registers entry = Multiplex(0x4310);
    EXPECT_EQ((pc::FarPtr{entry.bx(), entry.es}), XmsDriver::kEntry);
    // Other multiplex functions pass on to the handler that was there before.
    EXPECT_EQ(Multiplex(0x1600).al(), 0x00);
    pc::Registers version = Xms(0x00);
    EXPECT_EQ(version.ax(), 0x0300);
  }
  {
    platform::MachineConfig config = DefaultTestConfig();
    config.xms = false;
    MachineFixture pc(config);
    EXPECT_NE(Multiplex(0x4300).al(), 0x80);
    EXPECT_EQ(pc.machine->services().xms, nullptr);
  }
}

TEST(XmsDriver, ErrorCodes) {
  platform::MachineConfig config = DefaultTestConfig();
  config.xmsKb = 1024;
  MachineFixture pc(config);
  pc::Registers a = Xms(0x09, 64);
  // Asserted, since the rows below need h to be a live 64 KB block.
  ASSERT_EQ(a.ax(), 1);
  uint16_t h = a.dx();
  struct Case {
    const char* what;
    pc::Registers regs;
    uint8_t error;
  };
  // The calls run in row order while the table is built, before the loop checks anything. The
  // block ends at 65,536, so 4 bytes from 65,534 run over by two. FFFF:FFF0 is linear 10FFE0h, and
  // 20h bytes from there end beyond FFFF:FFFF.
  const Case cases[] = {
      {"free handle 0", Xms(0x0A, 0), XmsDriver::kInvalidHandle},
      {"free a handle never given", Xms(0x0A, 17), XmsDriver::kInvalidHandle},
      {"more than there is", Xms(0x09, 9000), XmsDriver::kAllMemoryAllocated},
      {"a function not offered", Xms(0x03), XmsDriver::kNotImplemented},
      {"lock a block", Xms(0x0C, h), XmsDriver::kNotImplemented},
      {"odd length", Move(3, 0, RealMode(0x2000, 0), h, 0), XmsDriver::kInvalidLength},
      {"unknown source", Move(2, 9, 0, h, 0), XmsDriver::kInvalidSourceHandle},
      {"unknown destination", Move(2, 0, RealMode(0x2000, 0), 9, 0),
       XmsDriver::kInvalidDestinationHandle},
      {"source offset past the block", Move(2, h, 64 * 1024 + 2, 0, RealMode(0x2000, 0)),
       XmsDriver::kInvalidSourceOffset},
      {"destination offset past the block", Move(2, 0, RealMode(0x2000, 0), h, 65 * 1024),
       XmsDriver::kInvalidDestinationOffset},
      {"length past the block's end", Move(4, 0, RealMode(0x2000, 0), h, 64 * 1024 - 2),
       XmsDriver::kInvalidLength},
      {"length past the first megabyte", Move(0x20, 0, RealMode(0xFFFF, 0xFFF0), h, 0),
       XmsDriver::kInvalidLength},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.regs.ax(), 0) << c.what;
    EXPECT_EQ(c.regs.bl(), c.error) << c.what;
  }
  // Succeeds only if the refused calls above left the block allocated.
  EXPECT_EQ(Xms(0x0A, h).ax(), 1);
  EXPECT_EQ(Xms(0x0A, h).bl(), XmsDriver::kInvalidHandle);  // freed twice
}

TEST(XmsDriver, HandlesRunOut) {
  MachineFixture pc;
  // Blocks of 1 KB keep memory from running out before the handles do, which would give a
  // different error code.
  for (int i = 0; i < XmsDriver::kHandleCount; ++i) ASSERT_EQ(Xms(0x09, 1).ax(), 1);
  pc::Registers more = Xms(0x09, 1);
  EXPECT_EQ(more.ax(), 0);
  EXPECT_EQ(more.bl(), XmsDriver::kAllHandlesInUse);
}

TEST(XmsDriver, MovesCopyBetweenConventionalAndExtendedMemory) {
  MachineFixture pc;
  uint16_t h = Xms(0x09, 16).dx();
  uint8_t* low = pc::Memory(pc::FarPtr{0x0010, 0x2000});
  for (int i = 0; i < 256; ++i) low[i] = uint8_t(i);
  ASSERT_EQ(Move(256, 0, RealMode(0x2000, 0x0010), h, 1000).ax(), 1);
  // Within the block, overlapping: the bytes arrive as if copied through a buffer.
  ASSERT_EQ(Move(200, h, 1000, h, 1010).ax(), 1);
  uint8_t* back = pc::Memory(pc::FarPtr{0, 0x3000});
  ASSERT_EQ(Move(256, h, 1000, 0, RealMode(0x3000, 0)).ax(), 1);
  // After the overlapping move the block holds 0 to 9, then 0 to 199, then the old bytes from 210
  // on. A plain forward byte copy would repeat 0 to 9 instead, giving back[20] = 0 where 10 is
  // expected.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(back[i], i);
  for (int i = 10; i < 210; ++i) EXPECT_EQ(back[i], i - 10);
  for (int i = 210; i < 256; ++i) EXPECT_EQ(back[i], i);
  // A length of 0 moves nothing and succeeds.
  EXPECT_EQ(Move(0, h, 0, 0, RealMode(0x3000, 0)).ax(), 1);
  EXPECT_EQ(back[0], 0);
}

}  // namespace
}  // namespace zirv
