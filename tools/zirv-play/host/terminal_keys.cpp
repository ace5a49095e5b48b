#include "tools/zirv-play/host/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include "platform/face.h"

namespace zirv::play {

namespace {
constexpr int kSeekSeconds = 10;
}  // namespace

TerminalKeys::TerminalKeys(platform::Machine& machine, SpeakerControls controls)
    : machine_(machine), controls_(std::move(controls)), raw_(0) {}

void TerminalKeys::Poll() {
  // Outside raw mode standard input is left unread.
  if (!raw_.active()) return;
  std::string bytes;
  pollfd in{0, POLLIN, 0};
  while (poll(&in, 1, 0) == 1 && (in.revents & POLLIN)) {
    char chunk[64];
    const ssize_t n = read(0, chunk, sizeof chunk);
    // At end of input poll can keep reporting readiness while read gives 0, so without this exit
    // the loop would not end.
    if (n <= 0) break;
    bytes.append(chunk, size_t(n));
  }
  Take(bytes);
}

// The terminal sends a cursor key as ESC [ A..D (or ESC O A..D); an Escape alone is the key.
void TerminalKeys::Take(std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const bool sequence =
        c == 27 && i + 2 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O');
    const char key = sequence ? bytes[i + 2] : c;
    if (sequence) i += 2;
    if (key == ' ' && !sequence) {
      controls_.togglePause();
      continue;
    }
    if (sequence && (key == 'A' || key == 'B')) {
      controls_.stepVolume(key == 'A' ? 1 : -1);
      continue;
    }
    if (!sequence && (key == ',' || key == '.') && controls_.seek) {
      controls_.seek(key == ',' ? -kSeekSeconds : kSeekSeconds);
      continue;
    }
    platform::Key pc;
    if (sequence) {
      pc = key == 'D' ? platform::kLeftKey : key == 'C' ? platform::kRightKey : platform::Key{};
    } else if (c == 27) {
      pc = platform::KeyNamed("esc");
    } else if (c == 'q' || c == 'Q' || c == 'n' || c == 'N' || c == 'p' || c == 'P') {
      pc = platform::LetterKey(c);
    }
    if (!pc.known()) continue;
    // The program reads keys only while time moves: a key for it ends a pause.
    if (controls_.paused()) controls_.resume();
    platform::SendKey(machine_, pc, platform::KeyMove::Press);
  }
}

}  // namespace zirv::play
