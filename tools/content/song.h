// The song as the module generator reads it from its text source: instruments, order list
// and patterns of 64 rows x 8 channels of tracker cells.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zirv::content {

constexpr int kChannels = 8;
constexpr int kRows = 64;
constexpr int kSampleSlots = 31;

// One tracker cell. note is a note code (octave in the high four bits, 2..6, semitone in the
// low four bits) or 0 for none; sample 0 means none; hasEffect false means an empty effect
// column (written as effect 0, parameter 0).
struct Cell {
  uint8_t note = 0;
  uint8_t sample = 0;
  bool hasEffect = false;
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

struct Pattern {
  std::string title;
  std::array<Cell, kRows * kChannels> cells{};
  Cell& At(int row, int channel) { return cells[size_t(row * kChannels + channel)]; }
  const Cell& At(int row, int channel) const { return cells[size_t(row * kChannels + channel)]; }
};

struct Instrument {
  std::string name;  // the sound the generator synthesizes for it
  int slot = 0;      // 1..31
  int volume = 64;   // default volume 0..64
  std::string text;  // the sample name field, up to 22 characters
};

struct Song {
  std::string title;  // up to 20 characters
  std::vector<Instrument> instruments;
  std::map<int, std::string> slotTexts;  // name fields of slots without sound
  std::vector<int> orders;
  std::vector<Pattern> patterns;
};

// Reads the song source. On failure gives false and a message naming the line.
bool ParseSong(const std::string& text, Song& song, std::string& error);

// The note code of a tracker note name such as "C-4" or "F#3"; 0 if it is not one.
uint8_t NoteCode(const std::string& name);

}  // namespace zirv::content
