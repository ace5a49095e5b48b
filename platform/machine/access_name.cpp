/*
 * Appends words to a fixed buffer, cutting off what does not fit and keeping it terminated.
 */
#include "platform/machine/access_name.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zirv::platform {

AccessName& AccessName::Add(const char* words) {
  const size_t room = kCapacity - 1 - length_;
  const size_t n = std::min(std::strlen(words), room);
  std::memcpy(text_ + length_, words, n);
  length_ += n;
  text_[length_] = '\0';
  return *this;
}

AccessName& AccessName::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text_ + length_, kCapacity - length_, format, args);
  va_end(args);
  // vsnprintf returns the uncut length, so it is capped: 100 characters plus 30 gives 111, leaving
  // the terminator its place.
  if (n > 0) length_ = std::min(length_ + size_t(n), kCapacity - 1);
  text_[length_] = '\0';
  return *this;
}

}  // namespace zirv::platform
