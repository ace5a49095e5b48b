// Writes the modules that start the module fuzz targets' corpora, and the intro's own module
// in the three title variants the targets read as the card to play on.
//
//   make_seeds DIR [INTRO-MODULE]
//   make_seeds --max-len          prints the largest module the loader reads, in bytes
//
// Each seed is a valid file of its layout; between them they hold every tag family, both
// layouts, looped, one-shot and empty samples, and every effect (with the extended E
// commands) on notes across the period range. Most are small, to be mutated quickly; two are
// large (many patterns, long samples), so that big inputs reach the sample uploads into the
// card's memory and the expanded-memory sample store.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "player/module_loader.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kPeriods[] = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906, 856, 808, 762,
    720,  678,  640,  604,  570,  538,  508,  480,  453,  428,  404, 381, 360, 339, 320,
    302,  285,  269,  254,  240,  226,  214,  202,  190,  180,  170, 160, 151, 143, 135,
    127,  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,  67,  63,  60,  56};

struct Sample {
  Bytes data;  // an even number of bytes: lengths are counted in words
  uint8_t finetune = 0, volume = 64;
  uint16_t loopStart = 0, loopLength = 0;  // bytes
};

struct Cell {
  uint16_t period = 0;
  uint8_t sample = 0, effect = 0, parameter = 0;
};

struct Module {
  std::string tag;  // empty: the 15-sample layout
  uint16_t channels = 4;
  std::string title;
  std::map<int, Sample> samples;
  std::vector<uint8_t> orders{0};
  std::map<int, std::map<std::pair<int, int>, Cell>> patterns;  // (row, channel) -> cell

  void Word(Bytes& out, uint16_t value) const {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
  }

  Bytes Build() const {
    const int slots = tag.empty() ? 15 : 31;
    Bytes out(title.begin(), title.end());
    out.resize(20, 0);
    for (int n = 1; n <= slots; ++n) {
      auto it = samples.find(n);
      const Sample empty{Bytes{}, 0, 0, 0, 0};  // an unused slot
      const Sample& s = it == samples.end() ? empty : it->second;
      std::string name = "sample " + std::to_string(n);
      name.resize(22, '\0');
      out.insert(out.end(), name.begin(), name.end());
      Word(out, uint16_t(s.data.size() / 2));
      out.push_back(s.finetune);
      out.push_back(s.volume);
      Word(out, uint16_t(s.loopStart / 2));
      Word(out, uint16_t(s.loopLength / 2 > 0 ? s.loopLength / 2 : 1));
    }
    out.push_back(uint8_t(orders.size()));
    out.push_back(0);
    for (size_t i = 0; i < 128; ++i) out.push_back(i < orders.size() ? orders[i] : 0);
    out.insert(out.end(), tag.begin(), tag.end());
    uint8_t largest = 0;
    for (uint8_t o : orders) largest = std::max(largest, o);
    for (int p = 0; p <= largest; ++p) {
      const auto found = patterns.find(p);
      for (int row = 0; row < 64; ++row) {
        for (int ch = 0; ch < channels; ++ch) {
          Cell c;
          if (found != patterns.end()) {
            auto cell = found->second.find({row, ch});
            if (cell != found->second.end()) c = cell->second;
          }
          out.push_back(uint8_t((c.sample & 0xF0) | (c.period >> 8)));
          out.push_back(uint8_t(c.period));
          out.push_back(uint8_t(((c.sample & 0x0F) << 4) | c.effect));
          out.push_back(c.parameter);
        }
      }
    }
    for (const auto& [n, s] : samples) {
      if (n <= slots) out.insert(out.end(), s.data.begin(), s.data.end());
    }
    return out;
  }
};

Bytes Wave(int length, int shape) {
  Bytes out;
  for (int i = 0; i < length; ++i) {
    double v = shape == 0   ? 100 * std::sin(2 * M_PI * i / 32)
               : shape == 1 ? (i % 50) * 5 - 125
                            : 120 * std::exp(-i / 150.0) * (((i / 7) % 2) ? 1 : -1);
    out.push_back(uint8_t(int8_t(int(v))));
  }
  return out;
}

// Notes on every channel and every effect command, over three patterns, a break and jumps.
Module EffectsSong(const std::string& tag, uint16_t channels) {
  Module m;
  m.tag = tag;
  m.channels = channels;
  m.samples[1] = {Wave(256, 0), 0, 64, 64, 128};
  m.samples[2] = {Wave(300, 1), 3, 40, 0, 0};
  m.samples[3] = {Wave(200, 2), 12, 64, 0, 200};
  m.samples[4] = {Bytes{}, 0, 64, 0, 0};  // an empty sample that notes still name
  m.orders = {0, 1, 0, 2};
  const std::array<std::pair<uint8_t, uint8_t>, 30> effects = {{
      {0x0, 0x37}, {0x1, 0x04}, {0x2, 0x04}, {0x3, 0x08}, {0x4, 0x46}, {0x5, 0x21},
      {0x6, 0x12}, {0x7, 0x34}, {0x8, 0x80}, {0x9, 0x02}, {0xA, 0x0F}, {0xA, 0x20},
      {0xC, 0x30}, {0xE, 0x12}, {0xE, 0x22}, {0xE, 0x31}, {0xE, 0x41}, {0xE, 0x52},
      {0xE, 0x60}, {0xE, 0x62}, {0xE, 0x71}, {0xE, 0x88}, {0xE, 0x93}, {0xE, 0xA2},
      {0xE, 0xB2}, {0xE, 0xC3}, {0xE, 0xD2}, {0xE, 0xE1}, {0xF, 0x03}, {0xF, 0x50},
  }};
  for (int p = 0; p < 3; ++p) {
    for (int row = 0; row < 64; row += 2) {
      for (int ch = 0; ch < channels; ++ch) {
        const auto& e = effects[size_t((p * 64 + row + ch * 7) % int(effects.size()))];
        const uint16_t period = kPeriods[(row * 3 + ch * 5 + p) % 60];
        m.patterns[p][{row, ch}] = {period, uint8_t(1 + (row + ch) % 4), e.first, e.second};
      }
    }
  }
  m.patterns[0][{62, 0}] = {0, 0, 0xD, 0x10};             // a break into row 10
  m.patterns[1][{40, 1 % channels}] = {0, 0, 0xB, 0x03};  // a jump to the last position
  m.patterns[2][{63, 0}] = {0, 0, 0xB, 0x00};             // and back to the start
  return m;
}

// Many patterns on many channels: the pattern store's paging and the loader's conversion.
Module ManyPatterns() {
  Module m = EffectsSong("16CH", 16);
  m.orders.clear();
  for (int p = 0; p < 100; ++p) {
    m.orders.push_back(uint8_t(p));
    for (int row = 0; row < 64; row += 4) {
      const int ch = (row / 4 + p) % 16;
      m.patterns[p][{row, ch}] = {kPeriods[(p + row) % 60], uint8_t(1 + (p + row) % 3), 0xC,
                                  uint8_t(row)};
    }
  }
  return m;
}

// Long samples, the longest one at the length limit: the uploads into the card's memory and
// the expanded-memory store with big blocks.
Module LongSamples() {
  Module m = EffectsSong("M.K.", 4);
  m.samples[1] = {Wave(131070, 0), 0, 64, 1000, 64000};
  m.samples[2] = {Wave(100000, 1), 5, 50, 0, 0};
  m.samples[3] = {Wave(80000, 2), 9, 64, 0, 60000};
  for (int n = 5; n <= 31; n += 2) m.samples[n] = {Wave(20000 + n * 1000, n % 3), 0, 40, 0, 0};
  return m;
}

bool WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_seeds DIR [INTRO-MODULE] | make_seeds --max-len\n");
    return 2;
  }
  if (std::string(argv[1]) == "--max-len") {
    std::printf("%u\n", unsigned(zirv::player::kLargestModuleBytes));
    return 0;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const std::pair<const char*, Module> seeds[] = {
      {"mk_4ch.mod", EffectsSong("M.K.", 4)},   {"flt_8chn.mod", EffectsSong("8CHN", 8)},
      {"short_15.mod", EffectsSong("", 4)},     {"wide_32ch.mod", EffectsSong("32CH", 32)},
      {"odd_6chn.mod", EffectsSong("6CHN", 6)}, {"blank_8ch.mod", EffectsSong(" 8CH", 8)},
      {"many_patterns.mod", ManyPatterns()},    {"long_samples.mod", LongSamples()},
  };
  int index = 0;
  for (const auto& [name, song] : seeds) {
    Module m = song;
    // The targets read the title's first byte (which the player ignores) as the card variant
    // to play on; consecutive letters give every variant a seed.
    m.title = std::string(1, char('a' + index++)) + " zirv fuzz seed";
    if (!WriteFile(dir / name, m.Build())) {
      std::fprintf(stderr, "make_seeds: cannot write %s\n", (dir / name).c_str());
      return 1;
    }
  }
  if (argc > 2) {
    std::ifstream in(argv[2], std::ios::binary);
    Bytes intro((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (intro.empty()) {
      std::fprintf(stderr, "make_seeds: cannot read %s\n", argv[2]);
      return 1;
    }
    for (uint8_t variant = 0; variant < 3; ++variant) {
      intro[0] = variant;
      const auto path = dir / ("intro_" + std::to_string(variant) + ".mod");
      if (!WriteFile(path, intro)) return 1;
    }
  }
  return 0;
}
