/*
 * Lets the machine write its trace through a stdio stream, and commits the output only when that
 * stream flushed and closed without an error. Finish needs an Open that succeeded. Detach comes
 * before each close, so the machine is not left holding a closed stream.
 */
#include "front/core/trace_capture.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zirv::host {

TraceCapture::~TraceCapture() {
  Detach();
  Close();
}

bool TraceCapture::Open(std::string& error) {
  if (!out_.Open(path_, error)) {
    error = "--trace: " + error;
    return false;
  }
  // The stream gets a duplicate, because fclose closes its descriptor while out_ is still to be
  // committed or discarded.
  int fd = dup(out_.fd());
  file_ = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!file_) {
    error = "--trace: cannot write " + Shown(path_) + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    out_.Discard();
    return false;
  }
  return true;
}

void TraceCapture::Attach(platform::Machine& machine) {
  machine_ = &machine;
  machine.OpenTrace(file_);
}

void TraceCapture::Detach() {
  if (machine_) machine_->OpenTrace(nullptr);
  machine_ = nullptr;
}

void TraceCapture::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void TraceCapture::Discard() {
  Detach();
  Close();
  out_.Discard();
}

bool TraceCapture::Finish(platform::Ticks, std::string& error) {
  Detach();
  bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  // Kept before fclose, which may change errno.
  int reason = errno;
  if (std::fclose(file_) != 0 && written) {
    written = false;
    reason = errno;
  }
  file_ = nullptr;
  if (!written) {
    error = "--trace: cannot write " + Shown(path_) + ": " + std::strerror(reason);
    out_.Discard();
    return false;
  }
  if (out_.Commit(error)) return true;
  error = "--trace: " + error;
  return false;
}

}  // namespace zirv::host
