/*
 * Writes text reports on the loaded module to the caller's stream: its head, sample table and
 * orders, its tunes with their lengths, or one JSON line of engine state per tick. The numbers
 * come from the player's global model and replay state, so the module must still be loaded; title
 * and sample names are cut from the file's bytes. PrintModuleInfo only reads, while PrintTicks
 * starts the player and advances it itself.
 */
#include "tools/zirv-play/program/reports.h"

#include <algorithm>

#include "player/module_model.h"
#include "player/player_control.h"
#include "player/replay_engine.h"
#include "player/replay_state.h"
#include "tools/zirv-play/program/song_measure.h"

namespace zirv::play {

namespace {

using player::model;
using player::replay;

// Printable text of fixed-size file bytes: up to the first NUL, unprintable bytes as '.',
// trailing blanks dropped.
std::string Printable(const uint8_t* bytes, size_t size) {
  std::string text;
  for (size_t i = 0; i < size && bytes[i] != 0; ++i) {
    text += (bytes[i] >= 32 && bytes[i] < 127) ? char(bytes[i]) : '.';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Backslashes go before quotes and backslashes, so the closing quote stays unmistakable: a"b
// prints as "a\"b".
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

void PrintModuleInfo(std::FILE* out, const std::string& fileName,
                     const std::vector<uint8_t>& bytes) {
  const player::ModuleHeader& h = model.moduleHeader;
  std::string tag;
  // Unlike Printable, this keeps the tag's full width: a NUL shows as '.' and trailing blanks
  // stay.
  for (uint8_t c : h.moduleTag) tag += (c >= 32 && c < 127) ? char(c) : '.';
  std::fprintf(out, "file: %s\n", fileName.c_str());
  const std::string title = Printable(bytes.data(), std::min<size_t>(20, bytes.size()));
  std::fprintf(out, "title: %s\n", Quoted(title).c_str());
  if (h.sampleCount == 15) {
    std::fprintf(out, "tag: none (15-sample file)\n");
  } else {
    std::fprintf(out, "tag: %s\n", Quoted(tag).c_str());
  }
  std::fprintf(out, "channels: %u\n", unsigned(h.channelCount));
  std::fprintf(out, "samples: %u\n", unsigned(h.sampleCount));
  std::fprintf(out, "%3s  %-24s %7s  %-15s %6s  %8s\n", "#", "name", "length", "loop", "volume",
               "finetune");
  // Sample numbers start at 1 and index sampleRecords directly, so entry 0 is not printed.
  for (uint16_t i = 1; i <= h.sampleCount; ++i) {
    const player::SampleRecord& s = model.sampleRecords[i];
    // The file opens with 20 title bytes, then 30 bytes per sample, the first 22 being its name:
    // sample 1 is at 20, sample 2 at 50. A name that would run past the end of the file prints as
    // empty.
    const size_t at = 20u + 30u * (i - 1u);
    std::string name = at + 22 <= bytes.size() ? Printable(bytes.data() + at, 22) : "";
    std::string loop = s.looped ? std::to_string(s.loopStart) + ".." + std::to_string(s.loopEnd)
                                : std::string("-");
    std::fprintf(out, "%3u  %-24s %7u  %-15s %6u  %8u\n", unsigned(i), Quoted(name).c_str(),
                 unsigned(s.length), loop.c_str(), unsigned(s.volume), unsigned(s.finetune));
  }
  std::fprintf(out, "songLength: %u\n", unsigned(h.songLength));
  std::fprintf(out, "patterns: %u\n", unsigned(model.patternCount));
  std::fprintf(out, "orders:");
  // Only the first songLength entries are played orders; the count bounds the list.
  for (uint16_t i = 0; i < h.songLength; ++i) {
    std::fprintf(out, " %u", unsigned(model.orderList[i]));
  }
  std::fprintf(out, "\n");
}

namespace {

// Minutes and seconds to a tenth, zero-padded to four characters: 125.5 gives 2:05.5.
std::string Clock(double seconds) {
  const int minutes = int(seconds / 60.0);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%04.1f", minutes, seconds - minutes * 60.0);
  return text;
}

// The text follows a length directly, so it brings its own leading space; an ordinary return adds
// nothing.
std::string EndOf(const program::Tune& tune) {
  char text[96];
  switch (tune.end) {
    case program::SongEnd::Return:
      return "";
    case program::SongEnd::SpeedZero:
      std::snprintf(text, sizeof text, " (ends at position %u, row %u: speed 0)",
                    unsigned(tune.endPosition), unsigned(tune.endRow));
      return text;
    case program::SongEnd::LoopsForEver:
      std::snprintf(text, sizeof text,
                    " (then loops for ever: a pattern loop at position %u, row %u never ends)",
                    unsigned(tune.endPosition), unsigned(tune.endRow));
      return text;
    case program::SongEnd::TooLong:
      return " (no end within twelve hours)";
  }
  return "";
}

}  // namespace

void PrintTunes(std::FILE* out) {
  const std::vector<program::Tune> tunes = program::MeasureTunes();
  if (tunes.empty()) return;
  std::fprintf(out, "length: %s%s\n", Clock(tunes[0].seconds).c_str(), EndOf(tunes[0]).c_str());
  // A single tune needs only the length line. With more, that line gives the first tune's length
  // and the list below repeats it as song 1.
  if (tunes.size() < 2) return;
  std::fprintf(out, "songs: %zu\n", tunes.size());
  for (size_t i = 0; i < tunes.size(); ++i) {
    std::fprintf(out, "song %zu: position %u, %s%s\n", i + 1, unsigned(tunes[i].firstPosition),
                 Clock(tunes[i].seconds).c_str(), EndOf(tunes[i]).c_str());
  }
}

std::string TickLine(uint64_t tick) {
  std::string line = "{\"tick\":" + std::to_string(tick) +
                     ",\"orderPos\":" + std::to_string(replay.orderPos) +
                     ",\"patternRow\":" + std::to_string(replay.patternRow) +
                     ",\"tickInRow\":" + std::to_string(replay.tickInRow) +
                     ",\"speed\":" + std::to_string(replay.speed) +
                     ",\"tempo\":" + std::to_string(replay.tempo) + ",\"ch\":[";
  // Each channel in use becomes an array in fixed order: period, volume, flags, sample,
  // startOffset, pan. Readers depend on position, as these values carry no keys.
  for (uint16_t c = 0; c < model.moduleHeader.channelCount; ++c) {
    const player::ChannelState& s = replay.channelState[c];
    if (c > 0) line += ',';
    line += '[' + std::to_string(s.period) + ',' + std::to_string(s.volume) + ',' +
            std::to_string(s.flags) + ',' + std::to_string(s.sample) + ',' +
            std::to_string(s.startOffset) + ',' + std::to_string(s.pan) + ']';
  }
  return line + "]}";
}

void PrintTicks(std::FILE* out, uint64_t count) {
  player::StartPlayer();
  for (uint64_t tick = 1; tick <= count; ++tick) {
    player::PlayerTick();
    std::string line = TickLine(tick);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
    // Cleared once the line is built, so flags on the next line were raised after this one.
    // Clearing earlier would lose them from the report.
    for (player::ChannelState& s : replay.channelState) s.flags = 0;
  }
  std::fflush(out);
}

}  // namespace zirv::play
