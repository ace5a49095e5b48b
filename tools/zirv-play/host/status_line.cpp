/*
 * Builds the status text from the facts it is given, keeping no state and writing nothing to the
 * terminal. The fields form a tail ending in the volume, and the file name gets the width left
 * over. While that is too little for the name, fields are dropped by rank.
 */
#include "tools/zirv-play/host/status_line.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace zirv::play {

namespace {

constexpr size_t kShortestName = 8;

// The channels' levels, one character each.
std::string Meter(const program::SongView& view) {
  static const char kSteps[] = " .:-=+*#";
  std::string meter;
  for (unsigned c = 0; c < view.channels; ++c) {
    // Rounds up, so that a level of 1 already shows as '.' and only 0 is blank; 64 gives step 7,
    // and the min below holds higher levels there.
    const unsigned step = (unsigned(view.levels[c]) * 7u + 63u) / 64u;
    meter += kSteps[std::min(step, 7u)];
  }
  return meter;
}

std::string Shortened(const std::string& name, size_t length) {
  if (name.size() <= length) return name;
  // Without this, length - 1 would wrap around; the '~' counts towards the length.
  if (length == 0) return "";
  return name.substr(0, length - 1) + "~";
}

std::string Format(const char* format, unsigned a, unsigned b) {
  char text[48];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

std::string ClockText(double seconds) {
  const int minutes = int(seconds / 60.0);
  char text[32];
  // Seconds are padded to four characters: 65 gives "1:05.0".
  std::snprintf(text, sizeof text, "%d:%04.1f", minutes, seconds - minutes * 60.0);
  return text;
}

std::string StatusLine(const StatusFacts& f, int columns) {
  const program::SongView& v = f.view;
  const std::string total = f.totalSeconds < 0 ? "--:--" : ClockText(f.totalSeconds);
  // The parts after the name, in the order they go when the line is too narrow.
  struct Part {
    std::string text;
    int dropOrder;  // 0: never
  };
  std::vector<Part> parts;
  if (f.paused) parts.push_back({"paused", 0});
  if (f.tunes > 1) parts.push_back({Format("song %u/%u", f.tune + 1, f.tunes), 5});
  parts.push_back({Format("pos %u/%u", v.position, v.length), 4});
  parts.push_back({Format("row %2u", v.row, 0), 3});
  parts.push_back({ClockText(f.seconds) + " of " + total, 6});
  parts.push_back({Format("speed %u/%u", v.speed, v.tempo), 2});
  parts.push_back({"[" + Meter(v) + "]", 1});
  const std::string volume = std::to_string(f.volume) + "%";

  const size_t width = size_t(std::max(columns - 1, 0));
  auto tail = [&] {
    std::string text;
    for (const Part& p : parts) text += "  " + p.text;
    return text + " " + volume;
  };
  const std::string name = std::filesystem::path(f.file).filename().string();
  size_t room = width > tail().size() ? width - tail().size() : 0;
  // Each pass removes one rank and measures again. With a 12-character name and room for 5,
  // dropping a four-channel meter frees 8 columns, and the name fits whole in 13. Rank 0 is never
  // reached, so "paused" stays.
  for (int drop = 1; room < std::min(name.size(), kShortestName) && drop <= 6; ++drop) {
    parts.erase(std::remove_if(parts.begin(), parts.end(),
                               [&](const Part& p) { return p.dropOrder == drop; }),
                parts.end());
    room = width > tail().size() ? width - tail().size() : 0;
  }
  std::string line = Shortened(name, room) + tail();
  // Narrower than the volume alone: what is left of it from the left.
  if (line.size() > width) line = line.substr(line.size() - width);
  return line;
}

}  // namespace zirv::play
