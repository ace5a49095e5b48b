// The expanded-memory driver's pages in plain memory, for builds that cannot map pages
// (ZIRV_EMS_PLAIN_MEMORY). Every page the frame shows is a copy written back when it goes,
// which is what the memory-file backend does for a page shown once; a page asked for in a
// second place is refused before the frame changes, so no real mapping is ever needed.
#include "platform/firmware/ems_driver.h"

#if defined(ZIRV_EMS_PLAIN_MEMORY)

#include <cstdlib>
#include <stdexcept>

namespace zirv::platform {

void EmsDriver::CreateStore(uint32_t pages) {
  viewBytes_ = size_t(pages) * kPageBytes;
  if (viewBytes_ == 0) return;
  view_ = static_cast<uint8_t*>(std::calloc(viewBytes_, 1));
  if (!view_) throw std::runtime_error("cannot create the expanded memory");
}

void EmsDriver::ReleaseStore() {
  std::free(view_);
  view_ = nullptr;
}

bool EmsDriver::MapSlot(int, int, long long) { return false; }

}  // namespace zirv::platform

#endif
