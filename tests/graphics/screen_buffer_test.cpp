/*
 * Checks the 64 KB screen buffers and the drawing, copying and adding done on them, then the
 * retrace wait and the mode switch. Several tests fill a buffer with a pattern that depends on the
 * offset, run one operation and compare the whole block, so a stray write shows as well as a
 * missing one. The image is the first 64,000 bytes. Operations on the whole image must leave the
 * 1,536 bytes behind it alone, while drawing by offset can reach them and wraps to 0 at the
 * block's end.
 */
#include "graphics/screen_buffer.h"

#include <cstring>
#include <vector>

#include "graphics/internal/buffer_steps.h"
#include "graphics/video_mode.h"
#include "graphics_test.h"
#include "platform/machine/machine.h"

namespace zirv::graphics::test {
namespace {

using ScreenBufferTest = GraphicsTest;

TEST_F(ScreenBufferTest, RowOffsetsAreRowStarts) {
  for (int y = 0; y < 200; ++y) EXPECT_EQ(rowOffset[y], y * 320) << y;
}

TEST_F(ScreenBufferTest, BufferIsA64KBlockAtOffsetZeroOfItsSegment) {
  EXPECT_EQ(frame_.block.offset, 0);
  EXPECT_EQ(frame_.handle, frame_.block.segment);
  // The next buffer starts no earlier than 64 KB further on: the request took 65,536 bytes.
  EXPECT_GE(uint32_t(work_.block.segment) - frame_.block.segment, 0x1000u);
}

TEST_F(ScreenBufferTest, FreedRecordDrawsOnTheScreen) {
  uint32_t before = pc::MemAvail();
  FreeScreenBuffer(texture_);
  EXPECT_EQ(pc::MemAvail(), before + 65536);
  // A freed record keeps a usable handle, that of the display memory, so clearing through it must
  // wipe the 9s off the screen.
  EXPECT_EQ(texture_.handle, displayMemory);
  std::memset(Pixels(displayMemory), 9, 64000);
  ClearBuffer(texture_.handle, 0);
  for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(Pixels(displayMemory)[i], 0) << i;
  FreeScreenBuffer(texture_);  // a second release gives nothing back twice
  EXPECT_EQ(pc::MemAvail(), before + 65536);
}

TEST_F(ScreenBufferTest, ClearBufferSetsTheImageOnly) {
  FillPattern(frame());
  ClearBuffer(frame(), 0xAB);
  for (uint32_t i = 0; i < 65536; ++i) {
    ASSERT_EQ(Pixels(frame())[i], i < 64000 ? 0xAB : PatternAt(i)) << i;
  }
}

TEST_F(ScreenBufferTest, PixelsAddressRowStartPlusXAndAddWraps) {
  ClearBuffer(frame(), 0);
  PutPixel(frame(), 319, 10, 7);
  EXPECT_EQ(At(frame(), 319, 10), 7);
  EXPECT_EQ(GetPixel(frame(), 319, 10), 7);
  // x past the row runs into the next one.
  PutPixel(frame(), 320, 10, 8);
  // Offset 10 * 320 + 320 = 3520 is also 11 * 320 + 0.
  EXPECT_EQ(At(frame(), 0, 11), 8);
  PutPixel(frame(), 5, 5, 250);
  // The sum is kept mod 256: 250 + 10 = 260 leaves 4.
  AddPixel(frame(), 5, 5, 10);
  EXPECT_EQ(GetPixel(frame(), 5, 5), 4);
}

// The far corner is excluded: x2 and y2 are the first column and row not painted. {8, 30, 9, 31}
// is therefore one pixel, and a rectangle with x2 <= x1 or y2 <= y1 must change nothing.
struct RectCase {
  int16_t x1, y1, x2, y2;
  const char* what;
};

TEST_F(ScreenBufferTest, FillRectCoversExactlyItsRectangle) {
  const RectCase cases[] = {
      {0, 3, 320, 5, "full rows"},     {7, 20, 12, 24, "odd width"},
      {8, 30, 9, 31, "one pixel"},     {100, 40, 104, 43, "even width"},
      {50, 50, 50, 60, "zero width"},  {60, 50, 40, 60, "negative width"},
      {10, 70, 20, 70, "zero height"}, {10, 80, 20, 75, "negative height"},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.what);
    FillPattern(frame());
    FillRect(frame(), c.x1, c.y1, c.x2, c.y2, 0xEE);
    for (uint32_t i = 0; i < 65536; ++i) {
      int x = int(i % 320), y = int(i / 320);
      bool inside = i < 64000 && x >= c.x1 && x < c.x2 && y >= c.y1 && y < c.y2;
      ASSERT_EQ(Pixels(frame())[i], inside ? 0xEE : PatternAt(i)) << "x " << x << " y " << y;
    }
  }
}

TEST_F(ScreenBufferTest, FillRectWrapsAtTheEndOfTheBlock) {
  FillPattern(frame());
  // Row 204 starts at 65,280; 300 bytes from there run over the end to offsets 0..43.
  FillRect(frame(), 0, 204, 300, 205, 1);
  for (uint32_t i = 65280; i < 65536; ++i) ASSERT_EQ(Pixels(frame())[i], 1) << i;
  for (uint32_t i = 0; i < 44; ++i) ASSERT_EQ(Pixels(frame())[i], 1) << i;
  // 256 bytes reach the end of the block and the other 44 fill offsets 0 to 43, so offset 44 is
  // the first that must keep its pattern.
  EXPECT_EQ(Pixels(frame())[44], PatternAt(44));
}

TEST_F(ScreenBufferTest, DrawSpriteSkipsZeroBytes) {
  struct Case {
    int16_t x, y;
    uint16_t width;
  };
  // Narrow and wide sprites, in the picture, running on past a row's end, and at the end of
  // the 64 KB block (row 204 starts at 65,280), where the offsets wrap to 0.
  for (const Case& c : {Case{317, 2, 4}, Case{3, 10, 53}, Case{290, 50, 40}, Case{230, 203, 45}}) {
    std::vector<uint8_t> sprite(3u * c.width);
    // Every fifth byte is 0, starting with the first. Byte 59 comes out as 0 too, since 59 * 13 +
    // 1 = 768 is cut to 8 bits, so the check below goes by the value and not by the position.
    for (size_t i = 0; i < sprite.size(); ++i)
      sprite[i] = (i * 7) % 5 == 0 ? 0 : uint8_t(i * 13 + 1);
    FillPattern(frame());
    DrawSprite(frame(), c.x, c.y, c.width, 3, sprite.data());
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < c.width; ++column) {
        // The cut to 16 bits is the wrap at the block's end. In the last case row 1 starts at 204
        // * 320 + 230 = 65,510, so its column 26 lands on offset 0.
        uint16_t offset = uint16_t((c.y + row) * 320 + c.x + column);
        uint8_t v = sprite[size_t(row * c.width + column)];
        ASSERT_EQ(Pixels(frame())[offset], v != 0 ? v : PatternAt(offset))
            << c.x << "," << c.y << ": " << row << "," << column;
      }
    }
  }
}

TEST_F(ScreenBufferTest, CopyBufferCopiesTheImageOnly) {
  FillPattern(frame());
  // The destination's tail holds one constant and the source's the pattern, so a copy running past
  // 64,000 bytes would show.
  std::memset(Pixels(work()), 0x5A, 65536);
  CopyBuffer(frame(), work());
  for (uint32_t i = 0; i < 65536; ++i) {
    ASSERT_EQ(Pixels(work())[i], i < 64000 ? PatternAt(i) : 0x5A) << i;
  }
}

TEST_F(ScreenBufferTest, CopyFadedClampsEachPixelOnItsOwn) {
  struct Case {
    uint8_t amount;
    uint8_t source[6];
    uint8_t expected[6];
  };
  const Case cases[] = {
      {0, {0, 15, 30, 255, 1, 200}, {0, 15, 30, 255, 1, 200}},
      {20, {15, 30, 20, 19, 255, 0}, {0, 10, 0, 0, 235, 0}},
      {20, {30, 15, 0, 21, 40, 5}, {10, 0, 0, 1, 20, 0}},
  };
  for (const Case& c : cases) {
    FillPattern(frame());
    // Values above and below the amount sit side by side: with 20, the pair 15, 30 must give 0,
    // 10, so neither a borrow nor a clamp may spread to a neighbour.
    for (int i = 0; i < 6; ++i) Pixels(frame())[1000 + i] = c.source[i];
    // Taken after the six bytes are placed, as it serves both to work out the expected image and
    // to show that the source is left unchanged.
    std::vector<uint8_t> source = Snapshot(frame());
    std::memset(Pixels(work()), 0x77, 65536);
    CopyFaded(frame(), work(), c.amount);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Pixels(work())[1000 + i], c.expected[i]) << i;
    for (uint32_t i = 0; i < 64000; ++i) {
      uint8_t s = source[i];
      ASSERT_EQ(Pixels(work())[i], s >= c.amount ? s - c.amount : 0) << i;
    }
    EXPECT_EQ(Pixels(work())[64000], 0x77);
    EXPECT_EQ(Snapshot(frame()), source);
  }
}

TEST_F(ScreenBufferTest, AddBufferWrapsEachPixelWithoutCarry) {
  FillPattern(frame());
  FillPattern(work());
  Pixels(frame())[0] = 200;
  Pixels(work())[0] = 100;  // 300 wraps to 44; the neighbour gets no carry
  Pixels(frame())[1] = 1;
  Pixels(work())[1] = 2;
  AddBuffer(frame(), work());
  EXPECT_EQ(Pixels(work())[0], 44);
  EXPECT_EQ(Pixels(work())[1], 3);
  // Both buffers held the same pattern, so each image pixel becomes twice its value mod 256.
  // Pixels 0 and 1 were set by hand and are checked above.
  for (uint32_t i = 2; i < 65536; ++i) {
    uint8_t expected = i < 64000 ? uint8_t(2 * PatternAt(i)) : PatternAt(i);
    ASSERT_EQ(Pixels(work())[i], expected) << i;
  }
}

TEST_F(ScreenBufferTest, WaitRetraceReturnsOncePerRefresh) {
  const double frame = double(platform::kPitHz) / 70.086;
  platform::Ticks start = machine().now();
  WaitRetrace();
  platform::Ticks first = machine().now();
  // The first call may start anywhere within a refresh, so only an upper limit holds: one refresh,
  // with a tick of allowance.
  EXPECT_LE(double(first - start), frame + 1.0);
  // Called again at once, that is during the retrace it caught, it waits for the following
  // one: one whole refresh later, never the rest of the current one.
  for (int n = 0; n < 3; ++n) {
    platform::Ticks before = machine().now();
    WaitRetrace();
    EXPECT_NEAR(double(machine().now() - before), frame, 1.0) << n;
  }
}

TEST_F(ScreenBufferTest, ModeSwitchGoesThroughTheVideoService) {
  SetMode13h();
  pc::Registers regs;
  regs.eax = 0x0F00;  // get the current mode
  // The BIOS video service returns its current mode in AL, so this passes only if the service
  // itself knows of the switch.
  pc::Interrupt(0x10, regs);
  EXPECT_EQ(regs.al(), 0x13);
}

}  // namespace
}  // namespace zirv::graphics::test
