// The pattern view of live playback on the terminal, under the status line: the pattern rows
// around the one being heard, with the channels' level meters (pattern_lines.h). It keeps the
// snapshots of the last moments and shows the one whose sound is heard now, so that it keeps
// time with the speakers and not with the machine, which runs ahead of them. Only the lines
// that changed are written, each in its place by moving the cursor, which rests on the status
// line before and after.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "front/core/inspector_snapshot.h"
#include "platform/face.h"
#include "tools/zirv-play/host/pattern_lines.h"
#include "tools/zirv-play/host/terminal_size.h"

namespace zirv::play {

class PatternView {
 public:
  explicit PatternView(std::FILE* out) : out_(out) {}

  // A machine (the first, or a seek's) joins: the snapshots of the last are of no use, and the
  // wavetable card is asked to measure its voices for the meters (its sound stays the same).
  void Attach(platform::Machine& machine);
  // A moment of the machine, kept.
  void Took(platform::Machine& machine, const platform::Picture& picture);
  // Writes what changed of the view of the moment `heard` on a terminal of `size`.
  void Draw(platform::Ticks heard, const TerminalSize& size);
  // Clears the lines under the status line (the end of the playing).
  void Erase();
  // The terminal under the status line was cleared by someone else: all is drawn anew.
  void Forget();

 private:
  std::FILE* out_;
  host::InspectorHistory history_;
  PatternLines composed_;
  std::vector<std::string> drawn_;  // the lines as they stand on the terminal
  size_t reserved_ = 0;             // lines under the status line made room for
  std::string bytes_;               // what one drawing writes, made once and reused
};

}  // namespace zirv::play
