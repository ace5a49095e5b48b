// A small virtual PC for the host tests: timer, keyboard controller and VGA on a machine,
// with a few lines of "program" that do what the show does to the screen (set mode 13h,
// draw, wait for the retrace, read keys) and a stand-in sound card whose output is known.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/devices/interval_timer.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/vga.h"
#include "platform/machine/machine.h"

namespace zirv::test {

// Plays a fixed piece of sound in blocks, like a card whose DMA block ends are its events:
// silence until `startSample`, then a square wave. Block times are rounded to ticks, as a
// card's are.
class ToneCard : public platform::Component, public platform::ClockedDevice {
 public:
  ToneCard(platform::Machine& machine, uint32_t rate, int channels, uint64_t startSample,
           size_t blockFrames = 1024)
      : machine_(machine),
        rate_(rate),
        channels_(channels),
        start_(startSample),
        block_(blockFrames) {
    machine_.AddClock(this);
  }

  platform::Ticks NextEvent() const override { return TimeOf(next_ + block_); }
  void RunEvent(platform::Ticks) override {
    std::vector<int16_t> samples(block_ * size_t(channels_));
    for (size_t i = 0; i < block_; ++i) {
      int16_t v = SampleAt(next_ + i);
      for (int c = 0; c < channels_; ++c) samples[i * size_t(channels_) + size_t(c)] = v;
    }
    machine_.EmitAudio({TimeOf(next_), rate_, channels_, samples.data(), block_, card_});
    next_ += block_;
  }

  int16_t SampleAt(uint64_t n) const {
    if (n < start_) return 0;
    return ((n - start_) / 20) % 2 ? int16_t(-8000) : int16_t(8000);
  }
  platform::Ticks TimeOf(uint64_t sample) const { return platform::TicksAt(sample, rate_); }
  uint64_t startSample() const { return start_; }
  // Sample frames handed to the sinks so far (whole blocks).
  uint64_t emitted() const { return next_; }

 private:
  platform::Machine& machine_;
  const uint8_t card_ = machine_.AddSoundCard();
  uint32_t rate_;
  int channels_;
  uint64_t start_;
  size_t block_;
  uint64_t next_ = 0;
};

struct MiniPc {
  std::unique_ptr<platform::Machine> machine;
  platform::IntervalTimer* timer = nullptr;
  platform::KeyboardController* keyboard = nullptr;
  platform::Vga* vga = nullptr;

  MiniPc() {
    machine = std::make_unique<platform::Machine>(platform::MachineConfig{});
    platform::SetActiveMachine(machine.get());
    timer = &machine->Attach(std::make_unique<platform::IntervalTimer>(*machine));
    keyboard = &machine->Attach(std::make_unique<platform::KeyboardController>(*machine));
    vga = &machine->Attach(std::make_unique<platform::Vga>(*machine));
    // No handlers behind the vectors: the program reads the keyboard by polling.
    machine->Out8(0x21, 0xFF);
    machine->Out8(0xA1, 0xFF);
  }
  ~MiniPc() { platform::SetActiveMachine(nullptr); }

  uint8_t* screen() { return machine->memory() + 0xA0000; }

  // As the show does it: wait for the end of a retrace in progress, then for the next one.
  void WaitRetrace() {
    while (machine->In8(0x3DA) & 0x08) {
    }
    while (!(machine->In8(0x3DA) & 0x08)) {
    }
  }

  // A picture that changes every frame: diagonal bands of all 256 colours.
  static uint8_t PixelOf(int x, int y, uint64_t frame) {
    return uint8_t((x + y * 3 + int(frame * 2)) & 0xFF);
  }
  void Draw(uint64_t frame) {
    uint8_t* s = screen();
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) s[y * 320 + x] = PixelOf(x, y, frame);
    }
  }
  // A bright palette: colour i is (i/4, 63 - i/4, (i*7) & 63).
  static void PaletteEntry(int i, uint8_t rgb[3]) {
    rgb[0] = uint8_t(i / 4);
    rgb[1] = uint8_t(63 - i / 4);
    rgb[2] = uint8_t((i * 7) & 63);
  }
  void LoadPalette() {
    machine->Out8(0x3C8, 0);
    for (int i = 0; i < 256; ++i) {
      uint8_t rgb[3];
      PaletteEntry(i, rgb);
      for (uint8_t c : rgb) machine->Out8(0x3C9, c);
    }
  }

  // A code from the keyboard controller, or 0 when none waits.
  uint8_t TakeKey() {
    if (!(machine->In8(0x64) & 0x01)) return 0;
    return machine->In8(0x60);
  }

  // The show in small: `textSeconds` of text mode, then mode 13h with a moving picture until
  // Escape is pressed or `frames` retraces passed, then text mode again for `afterSeconds`.
  // Gives the number of pictures drawn and whether Escape ended it.
  struct ShowResult {
    uint64_t frames = 0;
    bool escaped = false;
    std::vector<uint8_t> codes;  // every scan code the program read
  };
  ShowResult RunShow(double textSeconds, uint64_t frames, double afterSeconds) {
    ShowResult result;
    WaitSeconds(textSeconds);
    vga->SetMode(0x13);
    LoadPalette();
    for (uint64_t k = 0; k < frames; ++k) {
      Draw(k);
      WaitRetrace();
      ++result.frames;
      uint8_t code = TakeKey();
      if (code != 0) result.codes.push_back(code);
      if (code == 0x01) {
        result.escaped = true;
        break;
      }
    }
    vga->SetMode(0x03);
    WaitSeconds(afterSeconds);
    return result;
  }

  void WaitSeconds(double seconds) {
    if (seconds <= 0) return;
    platform::Ticks until =
        machine->now() + platform::Ticks(std::llround(seconds * platform::kPitHz));
    machine->RunUntil(until);
  }
};

}  // namespace zirv::test
