/*
 * Draws the pattern view below the status line and rewrites only lines that differ from what the
 * terminal already shows. Took files snapshots as the machine runs, and Draw picks the one for the
 * moment heard, composes its lines and compares them with drawn_. Each write starts and ends with
 * the cursor on the status line, which the relative moves rely on.
 */
#include "tools/zirv-play/host/pattern_view.h"

#include <algorithm>

#include "player/player_snapshot.h"
#include "sound/sound_view.h"

namespace zirv::play {

namespace {

const host::InspectorSource kSource{&player::ReadPlayerSnapshot, &sound::ReadSoundView};

// The terminal's reverse video, for the row being heard.
constexpr const char* kMarkOn = "\033[7m";
constexpr const char* kMarkOff = "\033[m";

std::string Moves(size_t lines, char direction) {
  return "\033[" + std::to_string(lines) + direction;
}

}  // namespace

void PatternView::Attach(platform::Machine& machine) {
  history_.Clear();
  platform::MeterWavetableVoices(machine, true);
}

void PatternView::Took(platform::Machine& machine, const platform::Picture& picture) {
  // Next hands out the slot to fill and Keep then files it, so the order matters.
  host::TakeInspectorSnapshot(machine, kSource, picture, history_.Next());
  history_.Keep();
}

void PatternView::Draw(platform::Ticks heard, const TerminalSize& size) {
  const host::InspectorSnapshot* snapshot = history_.At(heard);
  const int channels = snapshot && snapshot->hasPlayer ? int(snapshot->player.channelCount) : 0;
  ComposePatternLines(snapshot, FitPattern(size.columns, channels), PatternRowsFor(size.rows),
                      composed_);
  const size_t width = size_t(std::max(size.columns - 1, 0));
  bytes_.clear();
  if (reserved_ < composed_.lines.size()) {
    // Room under the status line, scrolling the screen once if it must.
    bytes_.append(composed_.lines.size(), '\n');
    // The newlines left the cursor at the bottom of the new room; this brings it back to the
    // status line.
    bytes_ += Moves(composed_.lines.size(), 'A');
    reserved_ = composed_.lines.size();
  }
  drawn_.resize(composed_.lines.size());
  for (size_t i = 0; i < composed_.lines.size(); ++i) {
    std::string& line = composed_.lines[i];
    // Cut before the reverse-video codes go on, so they neither count as width nor get cut off.
    if (line.size() > width) line.resize(width);
    const bool marked = int(i) == composed_.marked;
    std::string shown = marked ? kMarkOn + line + kMarkOff : line;
    if (shown == drawn_[i]) continue;
    bytes_ += Moves(i + 1, 'B') + "\r" + shown + "\033[K" + Moves(i + 1, 'A');
    drawn_[i] = std::move(shown);
  }
  if (bytes_.empty()) return;
  std::fputs(bytes_.c_str(), out_);
  std::fflush(out_);
}

void PatternView::Erase() {
  if (reserved_ > 0) {
    // Goes down one line, clears to the end of the screen and comes back up, leaving the status
    // line alone.
    std::fputs("\033[1B\r\033[J\033[1A", out_);
    std::fflush(out_);
  }
  Forget();
}

void PatternView::Forget() {
  reserved_ = 0;
  drawn_.clear();
}

}  // namespace zirv::play
