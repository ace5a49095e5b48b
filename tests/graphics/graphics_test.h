// What the graphics tests share: a powered-on PC with the start-up tables built and three
// screen buffers on its heap, and small fonts made in the test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/effect_tables.h"
#include "graphics/glyph_font.h"
#include "graphics/graphics_state.h"
#include "graphics/random.h"
#include "graphics/rotation_tables.h"
#include "graphics/screen_buffer.h"
#include "platform/machine/machine.h"
#include "support/machine_fixture.h"

namespace zirv::graphics::test {

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc_ = std::make_unique<test_support::MachineFixture>();
    ResetGraphicsState();
    InitRowOffsets();
    InitRotationTables();
    AllocScreenBuffer(frame_);
    AllocScreenBuffer(work_);
    AllocScreenBuffer(texture_);
  }
  void TearDown() override {
    ResetGraphicsState();
    pc_.reset();
  }

  test_support::MachineFixture& pc() { return *pc_; }
  platform::Machine& machine() { return *pc_->machine; }
  BufferHandle frame() const { return frame_.handle; }
  BufferHandle work() const { return work_.handle; }
  BufferHandle texture() const { return texture_.handle; }

  static uint8_t* Pixels(BufferHandle buffer) { return BufferBase(buffer); }
  static uint8_t& At(BufferHandle buffer, int x, int y) { return Pixels(buffer)[y * 320 + x]; }

  // Every byte of the block gets a value of its own (offset mod 251), so a write anywhere
  // shows against the background.
  static void FillPattern(BufferHandle buffer) {
    uint8_t* p = Pixels(buffer);
    for (uint32_t i = 0; i < 65536; ++i) p[i] = uint8_t(i % 251);
  }
  static uint8_t PatternAt(uint32_t offset) { return uint8_t(offset % 251); }
  static std::vector<uint8_t> Snapshot(BufferHandle buffer) {
    return std::vector<uint8_t>(Pixels(buffer), Pixels(buffer) + 65536);
  }

  ScreenBuffer frame_, work_, texture_;

 private:
  std::unique_ptr<test_support::MachineFixture> pc_;
};

// A font made in the test: the real advance widths and offsets, with glyph pictures the test
// chooses.
struct TestFont {
  std::vector<uint8_t> glyphs = std::vector<uint8_t>(kGlyphCount * kGlyphBytes, 0);
  FontTemplate source;
  GlyphFont font;

  explicit TestFont(int8_t spacing = 1) {
    source.glyphs = glyphs.data();
    source.advanceWidths = advanceWidthTable;
    source.glyphWidth = kGlyphWidth;
    source.glyphHeight = kGlyphHeight;
    for (uint8_t c = 'a'; c <= 'z'; ++c) {
      source.glyphOffsets[c - kFirstCharacter] = uint16_t(kGlyphBytes * (c - 96));
    }
    FontInit(source, spacing, font);
  }
  uint8_t& Byte(char letter, int column, int row) {
    return glyphs[kGlyphBytes * (letter - 96) + row * kGlyphWidth + column];
  }
};

}  // namespace zirv::graphics::test
