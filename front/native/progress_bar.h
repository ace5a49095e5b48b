// The progress line of a headless run on a terminal: how far the song is, how much virtual
// time has passed and how many frames a second the host renders. Redrawn a few times a
// second on stderr; nothing at all when stderr is not a terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/face.h"

namespace zirv::host {

// Where the song stands: `position` of `length` (order positions, for instance).
struct SongPosition {
  uint32_t position = 0;
  uint32_t length = 0;
};
// Gives false while no song is playing.
using SongPositionSource = std::function<bool(SongPosition&)>;
// A source made of a function that knows the song: it gives the position and the length, or
// false while no song is playing.
SongPositionSource SongPositionFrom(bool (*where)(uint32_t& position, uint32_t& length));

class ProgressBar : public platform::FrameSink {
 public:
  // `fd` is where the line goes (stderr); `force` draws even when it is not a terminal
  // (tests).
  ProgressBar(platform::Machine& machine, SongPositionSource source, int fd = 2,
              bool force = false);
  ~ProgressBar() override;

  bool enabled() const { return enabled_; }
  void Frame(const platform::Picture& picture) override;
  // Takes the line off the terminal, for console output or the end of the run; the next
  // frame draws it again.
  void Erase();

  // The line as it would be drawn, `columns` wide at most.
  static std::string Line(const SongPosition* song, double virtualSeconds, double framesPerSecond,
                          int columns);

 private:
  void Draw(double wallNow);
  int Columns() const;

  platform::Machine& machine_;
  SongPositionSource source_;
  int fd_;
  bool enabled_ = false;
  bool drawn_ = false;
  double lastDraw_ = -1;
  double rateStart_ = 0;
  uint64_t rateFrames_ = 0;
  double framesPerSecond_ = 0;
};

}  // namespace zirv::host
