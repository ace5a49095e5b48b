/*
 * Drains the bytes waiting on standard input and turns them into keys, without ever blocking the
 * machine. Take decodes one batch and splits it: space and up/down go to the speaker callbacks,
 * while the other known keys go through Type as scan codes to the machine's keyboard. Bytes that
 * match no key are dropped.
 */
#include "tools/zirv-play/host/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include "platform/devices/keyboard_controller.h"

namespace zirv::play {

namespace {

constexpr uint8_t kEscapeScan = 0x01;
constexpr uint8_t kQScan = 0x10;
constexpr uint8_t kPScan = 0x19;
constexpr uint8_t kNScan = 0x31;
constexpr uint8_t kLeftScan = 0x4B;
constexpr uint8_t kRightScan = 0x4D;
constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kRelease = 0x80;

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
    // Two more bytes must follow the Escape in this batch: ESC [ D gives key 'D', and i then skips
    // to that last byte.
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
    uint8_t code = 0;
    if (sequence) {
      code = key == 'D' ? kLeftScan : key == 'C' ? kRightScan : 0;
    } else if (c == 27) {
      code = kEscapeScan;
    } else if (c == 'q' || c == 'Q') {
      code = kQScan;
    } else if (c == 'n' || c == 'N') {
      code = kNScan;
    } else if (c == 'p' || c == 'P') {
      code = kPScan;
    }
    if (code == 0) continue;
    // The program reads keys only while time moves: a key for it ends a pause.
    if (controls_.paused()) controls_.resume();
    Type(code, sequence);
  }
}

// Queues press, then release, each with its own prefix when extended: left gives E0 4B E0 CB, as
// 4B | 80 is CB. With no keyboard the key is dropped.
void TerminalKeys::Type(uint8_t code, bool extended) {
  auto* keyboard = machine_.services().keyboard;
  if (!keyboard) return;
  if (extended) keyboard->QueueScanCode(kExtendedPrefix);
  keyboard->QueueScanCode(code);
  if (extended) keyboard->QueueScanCode(kExtendedPrefix);
  keyboard->QueueScanCode(uint8_t(code | kRelease));
}

}  // namespace zirv::play
