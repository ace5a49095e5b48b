/*
 * Keeps a one-line status on a terminal, rewriting it in place. While enabled, Frame counts
 * pictures and, once the redraw interval has passed, calls Draw, which works out the frame rate,
 * asks the source for the song and writes what Line composes. Erase resets the state Draw leaves,
 * so the next frame draws at once.
 */
#include "front/native/progress_bar.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace zirv::host {

namespace {

constexpr double kRedrawSeconds = 0.2;

// Monotonic, so a change to the system's date cannot upset the intervals measured with it.
double WallSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void WriteText(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) return;  // a progress line is not worth failing for
    p += n;
    left -= size_t(n);
  }
}

}  // namespace

SongPositionSource SongPositionFrom(bool (*where)(uint32_t& position, uint32_t& length)) {
  return [where](SongPosition& song) { return where(song.position, song.length); };
}

ProgressBar::ProgressBar(platform::Machine& machine, SongPositionSource source, int fd, bool force)
    : machine_(machine), source_(std::move(source)), fd_(fd) {
  enabled_ = force || isatty(fd_) == 1;
  rateStart_ = WallSeconds();
}

ProgressBar::~ProgressBar() { Erase(); }

int ProgressBar::Columns() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::string ProgressBar::Line(const SongPosition* song, double virtualSeconds,
                              double framesPerSecond, int columns) {
  char tail[96];
  auto minutes = int(virtualSeconds / 60.0);
  double seconds = virtualSeconds - minutes * 60.0;
  std::snprintf(tail, sizeof tail, "  %d:%04.1f  %.0f fps", minutes, seconds, framesPerSecond);
  std::string line;
  if (song && song->length > 0) {
    char count[48];
    std::snprintf(count, sizeof count, " %u/%u", song->position, song->length);
    // The 2 is for the brackets. On 80 columns a 16-character tail and a 6-character count leave
    // 55, held to 40; position 12 of 48 then fills 10.
    int room = columns - 1 - int(std::string(tail).size()) - int(std::string(count).size()) - 2;
    int width = std::clamp(room, 0, 40);
    if (width >= 10) {  // a shorter bar says nothing
      // A position past the length would make width - filled negative, which as a size_t is huge.
      uint32_t done = std::min(song->position, song->length);
      int filled = int(uint64_t(done) * uint64_t(width) / song->length);
      line =
          "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '-') + "]";
    }
    line += count;
  }
  line += tail;
  // The last column stays free so that the terminal does not wrap: a carriage return goes back
  // only to the start of the current row.
  if (int(line.size()) > columns - 1) line.resize(size_t(std::max(columns - 1, 0)));
  return line;
}

void ProgressBar::Draw(double wallNow) {
  double elapsed = wallNow - rateStart_;
  // The rate covers the frames since the previous Draw, not the whole run.
  if (elapsed > 0) framesPerSecond_ = double(rateFrames_) / elapsed;
  rateStart_ = wallNow;
  rateFrames_ = 0;
  SongPosition song;
  bool playing = source_ && source_(song);
  std::string line = Line(playing ? &song : nullptr, platform::TicksToSeconds(machine_.now()),
                          framesPerSecond_, Columns());
  // Clearing to the end of the row removes what a longer line left there.
  WriteText(fd_, "\r" + line + "\033[K");
  drawn_ = true;
  lastDraw_ = wallNow;
}

void ProgressBar::Frame(const platform::Picture&) {
  if (!enabled_) return;
  ++rateFrames_;
  double now = WallSeconds();
  if (lastDraw_ < 0 || now - lastDraw_ >= kRedrawSeconds) Draw(now);
}

void ProgressBar::Erase() {
  if (!enabled_ || !drawn_) return;
  WriteText(fd_, "\r\033[K");
  drawn_ = false;
  lastDraw_ = -1;
}

}  // namespace zirv::host
