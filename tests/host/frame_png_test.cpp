/*
 * Checks how 320x200 palette-indexed pictures become PNG files: the palette conversion, the two
 * scalers, numbered screenshots and the writer that saves a running machine's frames. Test
 * pictures are built by formula, so a shifted, swapped or repeated row shows up as a wrong byte.
 * Files are read back through a separate PNG reader and compared with what went in. The writer is
 * opened first, then connected to the machine, and finished after the run; the full-disk test
 * leaves out the finish to see what the writer's end removes.
 */
#include "front/native/frame_png.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "mini_pc.h"
#include "png_reader.h"
#include "test_files.h"

namespace zirv::host {
namespace {

using test::ReadIndexedPng;
using test::TempDir;

std::vector<uint8_t> TestDac() {
  std::vector<uint8_t> dac(768);
  for (int i = 0; i < 256; ++i) test::MiniPc::PaletteEntry(i, &dac[size_t(i) * 3]);
  return dac;
}

TEST(FramePng, IndexedWithTheDacColoursIn8Bits) {
  TempDir dir;
  std::vector<uint8_t> pixels(320 * 200);
  // Pixel (x, y) holds 31x + 193y modulo 256, as 320 * 31 + 1 leaves 193. Neighbours differ both
  // ways and the 200 rows all start with different bytes, so a row written out of place cannot
  // match.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 31 + i / 320);
  std::vector<uint8_t> dac = TestDac();
  dac[0] = 63;  // full intensity must become 255, not 252
  std::string error;
  ASSERT_TRUE(WriteIndexedPng(dir / "a.png", pixels.data(), 320, 200, dac.data(), error)) << error;
  test::IndexedPng png = ReadIndexedPng(dir / "a.png");
  ASSERT_TRUE(png.ok);
  EXPECT_TRUE(png.palette);
  EXPECT_EQ(png.bitDepth, 8);
  EXPECT_EQ(png.width, 320);
  EXPECT_EQ(png.height, 200);
  ASSERT_EQ(png.rgb.size(), 768u);
  for (size_t i = 0; i < 768; ++i) ASSERT_EQ(png.rgb[i], DacTo8Bit(dac[i])) << i;
  // The loop above trusts DacTo8Bit for its expected values; this literal fails if the conversion
  // itself is wrong.
  EXPECT_EQ(png.rgb[0], 255);
  EXPECT_EQ(png.pixels, pixels);
  // Nothing but the finished file is left.
  EXPECT_EQ(test::FolderNames(dir.path()), std::vector<std::string>{"a.png"});
}

TEST(FramePng, DacTo8BitSpansTheWholeRange) {
  EXPECT_EQ(DacTo8Bit(0), 0);
  EXPECT_EQ(DacTo8Bit(1), 4);
  // A plain shift by two would give 128 here and 252 for 63. The expected values fit a shift with
  // the top two of the six bits repeated at the bottom: 128 + 2 = 130 and 252 + 3 = 255.
  EXPECT_EQ(DacTo8Bit(32), 130);
  EXPECT_EQ(DacTo8Bit(63), 255);
  EXPECT_EQ(DacTo8Bit(0xFF), 255);  // the two unused bits are ignored
}

TEST(FramePng, UpscaleRepeatsRowsFourOrFiveTimes) {
  std::vector<uint8_t> pixels(320 * 200);
  for (int y = 0; y < 200; ++y) {
    // Column 0 holds y itself, unique for 200 rows, so one byte names the source row; pixels side
    // by side always differ, which makes the end of each run of four visible.
    for (int x = 0; x < 320; ++x) pixels[size_t(y) * 320 + size_t(x)] = uint8_t(y ^ x);
  }
  std::vector<uint8_t> big = UpscaleAspect4x(pixels.data());
  ASSERT_EQ(big.size(), size_t(1280) * 960);
  std::vector<int> repeats(200, 0);
  for (int y = 0; y < 960; ++y) {
    // Each output row is one whole source row, every pixel four times.
    int source = -1;
    for (int s = 0; s < 200 && source < 0; ++s) {
      // Compares the first two source pixels, four bytes each, and the very last output byte with
      // source column 319, so a row cut short or shifted finds no source.
      if (big[size_t(y) * 1280] == pixels[size_t(s) * 320] &&
          std::equal(big.begin() + y * 1280, big.begin() + y * 1280 + 8,
                     std::vector<uint8_t>{pixels[size_t(s) * 320], pixels[size_t(s) * 320],
                                          pixels[size_t(s) * 320], pixels[size_t(s) * 320],
                                          pixels[size_t(s) * 320 + 1], pixels[size_t(s) * 320 + 1],
                                          pixels[size_t(s) * 320 + 1], pixels[size_t(s) * 320 + 1]}
                         .begin()) &&
          big[size_t(y) * 1280 + 1279] == pixels[size_t(s) * 320 + 319]) {
        source = s;
      }
    }
    // Output row 4 gives 800 / 960 = 0 and row 5 gives 1000 / 960 = 1, so source row 0 is shown
    // five times; source row 4 covers only rows 20 to 23, four times.
    ASSERT_EQ(source, y * 200 / 960) << "row " << y;
    ++repeats[size_t(source)];
  }
  for (int s = 0; s < 200; ++s) {
    EXPECT_TRUE(repeats[size_t(s)] == 4 || repeats[size_t(s)] == 5) << s;
  }
}

// Every size the video takes: how many output rows show each source row, in order, and how
// many output columns each source column.
TEST(FramePng, ScaleNearestRepeatsRowsAndColumnsEvenly) {
  struct Case {
    int width, height;
    std::vector<int> rowCycle;  // the repeat counts of successive source rows, cycling
    int columns;
  };
  // Source row s starts at s * height / 200 rounded up. At height 720 the starts are 0, 4, 8, 11,
  // 15 and 18, which gives the counts 4, 4, 3, 4, 3; the pattern then recurs every five source
  // rows.
  const Case cases[] = {
      {640, 400, {2}, 2},
      {320, 240, {2, 1, 1, 1, 1}, 1},
      {960, 720, {4, 4, 3, 4, 3}, 3},
      {1280, 960, {5, 5, 5, 5, 4}, 4},
      {1600, 1200, {6}, 5},
      {2560, 1920, {10, 10, 9, 10, 9}, 8},
  };
  std::vector<uint8_t> rows(320 * 200), columns(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      rows[size_t(y) * 320 + size_t(x)] = uint8_t(y);
      columns[size_t(y) * 320 + size_t(x)] = uint8_t(x);  // neighbours always differ
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::vector<uint8_t> out(size_t(c.width) * size_t(c.height));
    ScaleNearest(rows.data(), c.width, c.height, out.data());
    std::vector<int> repeats(200, 0);
    // Starting at -1 lets the first output row be source row 0 and nothing else.
    int last = -1;
    for (int y = 0; y < c.height; ++y) {
      const uint8_t* row = out.data() + size_t(y) * size_t(c.width);
      ASSERT_TRUE(std::all_of(row, row + c.width, [&](uint8_t v) { return v == row[0]; }));
      ASSERT_GE(int(row[0]), last) << "row " << y;  // in order, none skipped
      ASSERT_LE(int(row[0]), last + 1) << "row " << y;
      last = row[0];
      ++repeats[row[0]];
    }
    for (int s = 0; s < 200; ++s) {
      EXPECT_EQ(repeats[size_t(s)], c.rowCycle[size_t(s) % c.rowCycle.size()])
          << "source row " << s;
    }
    ScaleNearest(columns.data(), c.width, c.height, out.data());
    const uint8_t* row = out.data() + size_t(c.height - 1) * size_t(c.width);
    // The cast wraps the expected value just as the picture's bytes wrapped: at width 640, output
    // column 512 is source column 256, stored as 0.
    for (int x = 0; x < c.width; ++x) ASSERT_EQ(row[x], uint8_t(x / c.columns)) << "column " << x;
  }
}

TEST(FramePng, ScreenshotsTakeTheNextFreeNumber) {
  TempDir dir;
  std::vector<uint8_t> pixels(320 * 200, 7);
  std::vector<uint8_t> dac = TestDac();
  std::string saved, error;
  ASSERT_TRUE(SaveScreenshot(dir.path(), pixels.data(), dac.data(), saved, error)) << error;
  EXPECT_EQ(saved, (dir / "zirv-0001.png") + " and " + (dir / "zirv-0001-4x.png"));
  ASSERT_TRUE(SaveScreenshot(dir.path(), pixels.data(), dac.data(), saved, error)) << error;
  // The second save must leave the first pair in place. The 4x names come first because '-' sorts
  // before '.'.
  EXPECT_EQ(test::FolderNames(dir.path()),
            (std::vector<std::string>{"zirv-0001-4x.png", "zirv-0001.png", "zirv-0002-4x.png",
                                      "zirv-0002.png"}));
  test::IndexedPng big = ReadIndexedPng(dir / "zirv-0002-4x.png");
  ASSERT_TRUE(big.ok);
  EXPECT_EQ(big.width, 1280);
  EXPECT_EQ(big.height, 960);
  EXPECT_TRUE(big.palette);
}

TEST(FramePngWriter, OnePngPerSampledFrameInOrder) {
  TempDir dir;
  // Two folder levels that the test does not create, so Open has to make both.
  FramePngWriter writer(dir / "frames/deeper");
  std::string error;
  ASSERT_TRUE(writer.Open(error)) << error;
  test::MiniPc pc;
  writer.Attach(*pc.machine);
  test::MiniPc::ShowResult shown = pc.RunShow(0.2, 12, 0.1);
  ASSERT_TRUE(writer.Finish(pc.machine->now(), error)) << error;
  EXPECT_EQ(writer.written(), pc.machine->framesSampled());
  std::vector<std::string> names = test::FolderNames(dir / "frames/deeper");
  ASSERT_EQ(names.size(), pc.machine->framesSampled());
  EXPECT_EQ(names.front(), "frame-000000.png");
  // Picture k was drawn before retrace k, so frame k shows it, with the program's palette.
  for (uint64_t k = 0; k < shown.frames; k += 5) {
    test::IndexedPng png = ReadIndexedPng(dir / ("frames/deeper/" + FramePngWriter::FrameName(k)));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.pixels[0], test::MiniPc::PixelOf(0, 0, k));
    EXPECT_EQ(png.pixels[199 * 320 + 319], test::MiniPc::PixelOf(319, 199, k));
    uint8_t rgb[3];
    test::MiniPc::PaletteEntry(200, rgb);
    // Palette entry 200 starts at byte 200 * 3 = 600; its first and third components are compared,
    // which catches a swapped red and blue.
    EXPECT_EQ(png.rgb[600], DacTo8Bit(rgb[0]));
    EXPECT_EQ(png.rgb[602], DacTo8Bit(rgb[2]));
  }
}

TEST(FramePngWriter, AFolderThatCannotBeMadeIsOneLineBeforeTheRun) {
  TempDir dir;
  // A plain file where a parent folder is needed makes creation fail whatever rights the user has,
  // root included.
  std::FILE* f = std::fopen((dir / "plain-file").c_str(), "w");
  std::fclose(f);
  FramePngWriter writer(dir / "plain-file/frames");
  std::string error;
  EXPECT_FALSE(writer.Open(error));
  EXPECT_NE(error.find("--frames"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(FramePngWriter, AFullDiskStopsTheRunAndLeavesNoFrames) {
  test::SmallDisk disk("96k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  std::string error;
  // Copied out of the handler so that it can be checked after the writer is gone; the zero exit
  // code would fail the check below if nothing replaced it.
  platform::MachineStopped stop{0, ""};
  bool stopped = false;
  {
    // Declared before the machine, so it is destroyed after it: the machine is handed a pointer to
    // this sink. The inner scope ends the writer before the folder is examined.
    FramePngWriter writer(disk.path() + "/frames");
    ASSERT_TRUE(writer.Open(error)) << error;
    test::MiniPc pc;
    pc.machine->AddFrameSink(&writer);
    try {
      pc.RunShow(0, 500, 0);
    } catch (const platform::MachineStopped& s) {
      stop = s;
      stopped = true;
    }
    // The run's end discards what an unfinished capture wrote.
  }
  ASSERT_TRUE(stopped);
  EXPECT_NE(stop.hostExitCode, 0);
  EXPECT_NE(stop.message.find("No space left"), std::string::npos) << stop.message;
  // Not even the frames folder may remain on the disk.
  EXPECT_TRUE(test::FolderNames(disk.path()).empty());
}

}  // namespace
}  // namespace zirv::host
