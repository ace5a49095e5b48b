// The words the trace gives one port access, after its time and value: the device's own name
// for what the access reaches ("gf1 register select: 4Ch reset", "vga dac data: colour 3 red").
#pragma once

#include <cstddef>
#include <cstdint>

namespace zirv::platform {

// One access on the port bus as the device is asked to name it: a byte or a word, read or
// written, with the value for a write (a read is named before its value is known).
struct BusAccess {
  uint16_t port = 0;
  uint16_t value = 0;
  bool write = false;
  bool word = false;
};

// A fixed buffer: a traced run names millions of accesses and allocates for none of them.
// Words beyond its capacity are cut off.
class AccessName {
 public:
  static constexpr size_t kCapacity = 112;

  AccessName& Add(const char* words);
  AccessName& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Clear() { length_ = 0; }

  bool empty() const { return length_ == 0; }
  const char* text() const { return length_ ? text_ : ""; }

 private:
  char text_[kCapacity];
  size_t length_ = 0;
};

}  // namespace zirv::platform
