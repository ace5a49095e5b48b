// The entry of the live module: the SDL window and the SDL speakers behind the table the
// executables know.
#include "front/native/live_module.h"
#include "front/native/sdl_host.h"
#include "front/native/sdl_speakers.h"

namespace zirv::host {

namespace {

const LiveModuleTable kTable{&MakeSdlLiveHost, &MakeSdlSpeakers};

}  // namespace

}  // namespace zirv::host

extern "C" __attribute__((visibility("default"))) const zirv::host::LiveModuleTable*
zirv_live_module() {
  return &zirv::host::kTable;
}
