// Pictures of the virtual PC's screen as PNG files: every sampled frame into a folder
// (--frames DIR) as an indexed image with its palette, and the live window's screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "front/core/capture.h"
#include "platform/face.h"

namespace zirv::host {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

// The 6-bit DAC value as an 8-bit colour component (63 becomes 255).
constexpr uint8_t DacTo8Bit(uint8_t v) { return uint8_t(((v & 0x3Fu) << 2) | ((v & 0x3Fu) >> 4)); }

// Writes colour numbers with the 256 DAC colours as an 8-bit indexed PNG. The file appears
// under its name only once it is complete (output_file.h); with `replaceExisting` false a
// file of that name is never replaced. On failure gives false and one line in `error`.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* dac, std::string& error, bool replaceExisting = true);

// The 320x200 picture at `width` x `height`, nearest neighbour: output pixel (x, y) shows
// source pixel (x * 320 / width, y * 200 / height), rounded down. At 320N x 240N that is the
// picture as a 4:3 monitor shows it with square pixels, each source row repeated 1.2N times
// on average (for N = 4: 5, 5, 5, 5, 4).
void ScaleNearest(const uint8_t* pixels, int width, int height, uint8_t* out);

// The 320x200 picture as a 4:3 monitor shows it, four times as wide: 1280x960, each source row
// repeated 4 or 5 times so that rows are 1.2 times taller than wide.
std::vector<uint8_t> UpscaleAspect4x(const uint8_t* pixels);
constexpr int kUpscaledWidth = 1280;
constexpr int kUpscaledHeight = 960;

// Saves a screenshot in `folder`: zirv-NNNN.png (320x200) and zirv-NNNN-4x.png (1280x960),
// with the first number not yet taken. `saved` names the two files on success.
bool SaveScreenshot(const std::string& folder, const uint8_t* pixels, const uint8_t* dac,
                    std::string& saved, std::string& error);

// --frames DIR: each sampled frame becomes DIR/frame-NNNNNN.png, numbered from 0 in the order
// the monitor sampled them. A write that fails stops the run (MachineStopped with one line)
// and, as for an unfinished run, the frames written so far are removed again.
class FramePngWriter : public Capture, public platform::FrameSink {
 public:
  explicit FramePngWriter(std::string folder);
  ~FramePngWriter() override;
  FramePngWriter(const FramePngWriter&) = delete;
  FramePngWriter& operator=(const FramePngWriter&) = delete;

  // Makes the folder (and its missing parents) if needed and checks that files can be
  // written there; a failure takes the folders it made away again.
  bool Open(std::string& error) override;
  void Attach(platform::Machine& machine) override { machine.AddFrameSink(this); }
  void Frame(const platform::Picture& picture) override;
  // The run ended as it should: keep the frames, each complete since it was written.
  bool Finish(platform::Ticks, std::string&) override {
    finished_ = true;
    return true;
  }
  // The run failed: remove what was written and the folders that were made for it.
  void Discard() override;

  uint64_t written() const { return files_.size(); }
  static std::string FrameName(uint64_t index);

 private:
  void RemoveCreatedFolders();

  std::string folder_;
  std::vector<std::string> createdFolders_;
  bool finished_ = false;
  std::vector<std::string> files_;
};

}  // namespace zirv::host
