// Builds small MOD files byte by byte for the player's tests: a tag, sample headers and data,
// an order list and patterns of 4-byte cells.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zirv::player::test {

struct SampleSpec {
  std::string name;
  uint16_t lengthWords = 0;
  uint8_t finetune = 0;
  uint8_t volume = 64;
  uint16_t loopStartWords = 0;
  uint16_t loopLengthWords = 1;
};

class ModuleBuilder {
 public:
  // `tag` of four bytes gives the 31-sample layout (whatever it says); an empty tag writes a
  // 15-sample file.
  explicit ModuleBuilder(std::string tag = "M.K.", uint16_t channels = 4)
      : tag_(std::move(tag)), channels_(channels) {}

  ModuleBuilder& Title(std::string title) {
    title_ = std::move(title);
    return *this;
  }
  ModuleBuilder& Sample(uint16_t number, SampleSpec sampleLayout) {
    samples_.at(number - 1) = std::move(sampleLayout);
    return *this;
  }
  // The order list; song length = its size unless SongLength says otherwise.
  ModuleBuilder& Orders(std::vector<uint8_t> orders) {
    orders_ = std::move(orders);
    songLength_ = uint8_t(orders_.size());
    return *this;
  }
  ModuleBuilder& Order(uint16_t position, uint8_t pattern) {
    if (orders_.size() <= position) orders_.resize(position + 1u, 0);
    orders_[position] = pattern;
    return *this;
  }
  ModuleBuilder& SongLength(uint8_t length) {
    songLength_ = length;
    return *this;
  }
  // One cell with the file's period (0 = none), sample number, effect and parameter.
  ModuleBuilder& Cell(uint16_t pattern, uint16_t row, uint16_t channel, uint16_t period,
                      uint8_t sample = 0, uint8_t effect = 0, uint8_t parameter = 0) {
    std::vector<uint8_t>& raw = PatternBytes(pattern);
    uint8_t* cell = raw.data() + (size_t(row) * channels_ + channel) * 4;
    cell[0] = uint8_t((sample & 0xF0) | ((period >> 8) & 0x0F));
    cell[1] = uint8_t(period & 0xFF);
    cell[2] = uint8_t(((sample & 0x0F) << 4) | (effect & 0x0F));
    cell[3] = parameter;
    return *this;
  }
  // An effect alone on a cell.
  ModuleBuilder& Effect(uint16_t pattern, uint16_t row, uint16_t channel, uint8_t effect,
                        uint8_t parameter) {
    return Cell(pattern, row, channel, 0, 0, effect, parameter);
  }

  uint16_t channels() const { return channels_; }
  bool shortLayout() const { return tag_.empty(); }
  // Patterns the file holds: one more than the largest of all 128 order entries.
  uint16_t patternCount() const {
    uint8_t largest = 0;
    for (uint8_t o : orders_) largest = std::max(largest, o);
    return uint16_t(largest + 1);
  }
  size_t PatternDataOffset() const { return shortLayout() ? 600 : 1084; }
  size_t SampleDataOffset() const {
    return PatternDataOffset() + size_t(patternCount()) * 256u * channels_;
  }

  std::vector<uint8_t> Build() const {
    const uint16_t sampleCount = shortLayout() ? 15 : 31;
    std::vector<uint8_t> file(PatternDataOffset(), 0);
    std::copy_n(title_.begin(), std::min<size_t>(title_.size(), 20), file.begin());
    for (uint16_t i = 0; i < sampleCount; ++i) {
      const SampleSpec& s = samples_[i];
      uint8_t* h = file.data() + 20 + 30 * i;
      std::copy_n(s.name.begin(), std::min<size_t>(s.name.size(), 22), h);
      PutWord(h + 22, s.lengthWords);
      h[24] = s.finetune;
      h[25] = s.volume;
      PutWord(h + 26, s.loopStartWords);
      PutWord(h + 28, s.loopLengthWords);
    }
    const size_t songAt = shortLayout() ? 470 : 950;
    file[songAt] = songLength_;
    file[songAt + 1] = 127;
    for (size_t i = 0; i < orders_.size() && i < 128; ++i) file[songAt + 2 + i] = orders_[i];
    if (!shortLayout()) {
      for (size_t i = 0; i < 4; ++i) file[1080 + i] = i < tag_.size() ? uint8_t(tag_[i]) : 0;
    }
    for (uint16_t p = 0; p < patternCount(); ++p) {
      std::vector<uint8_t> raw = p < patterns_.size() && !patterns_[p].empty()
                                     ? patterns_[p]
                                     : std::vector<uint8_t>(256u * channels_, 0);
      file.insert(file.end(), raw.begin(), raw.end());
    }
    for (uint16_t i = 0; i < sampleCount; ++i) {
      // Sample bytes count up so that a test can tell where a read started.
      for (uint32_t b = 0; b < uint32_t(samples_[i].lengthWords) * 2u; ++b) {
        file.push_back(uint8_t(i * 16 + b));
      }
    }
    return file;
  }

 private:
  static void PutWord(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
  }
  std::vector<uint8_t>& PatternBytes(uint16_t pattern) {
    if (patterns_.size() <= pattern) patterns_.resize(pattern + 1u);
    if (patterns_[pattern].empty()) patterns_[pattern].assign(256u * channels_, 0);
    return patterns_[pattern];
  }

  std::string tag_;
  uint16_t channels_;
  std::string title_ = "test module";
  std::array<SampleSpec, 31> samples_{};
  std::vector<uint8_t> orders_{0};
  uint8_t songLength_ = 1;
  std::vector<std::vector<uint8_t>> patterns_;
};

}  // namespace zirv::player::test
