#include "front/core/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zirv::host {

namespace {
bool closedAtStart[3] = {};
}  // namespace

void TakeStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one, as the ones below it are open by now.
    const int got = open("/dev/null", O_RDWR);
    if (got >= 0 && got != fd) {
      dup2(got, fd);
      close(got);
    }
    closedAtStart[fd] = true;
  }
}

bool StandardStreamWasClosed(int fd) { return fd >= 0 && fd < 3 && closedAtStart[fd]; }

}  // namespace zirv::host
