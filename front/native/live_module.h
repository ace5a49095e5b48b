// The live window and the speakers live in a module of their own (zirv-live.so, next to the
// executable), loaded only when a window or speakers are asked for: a headless run, a capture
// or a look at a module's facts then starts without the window, audio and display libraries.
#pragma once

#include <memory>
#include <string>

#include "front/native/host_run.h"
#include "front/native/speakers.h"

namespace zirv::host {

// What the module hands over. The executable and the module are built from the same sources
// in the same build, so the layout of this table is the same on both sides.
struct LiveModuleTable {
  LiveHostFactory makeHost;
  std::unique_ptr<Speakers> (*makeSpeakers)(const std::string& program);
};

// The module's one entry point, looked up by this name.
inline constexpr const char* kLiveModuleEntry = "zirv_live_module";
inline constexpr const char* kLiveModuleFile = "zirv-live.so";

// For sanitizer builds: the desktop bus and X client libraries that SDL loads keep per-process
// caches they never free. Only their own allocations are excused; ours are still checked.
inline constexpr const char* kLiveLibraryLeaks =
    "leak:libdbus-1.so\n"
    "leak:libX11.so\n"
    "leak:libX11-xcb.so\n"
    "leak:libxcb.so\n"
    "leak:libGLX_mesa.so\n"
    "leak:libGL.so\n"
    "leak:libGLdispatch.so\n"
    "leak:swrast_dri.so\n"
    "leak:libLLVM\n";

// Loads the module once (later calls give the same answer); on failure, null and a one-line
// reason in `error`.
const LiveModuleTable* LoadLiveModule(std::string& error);

// The live-host factory of the executables: loads the module and asks it for the window. When
// the module cannot be loaded, the host it gives fails to attach with the reason, so that the
// run falls back to its headless captures with that reason on the terminal.
std::unique_ptr<LiveHost> MakeLoadedLiveHost(const HostOptions& options);

// The speakers from the module, or null with the reason. `program` begins the line they say
// at the end (what was left out of their sound).
std::unique_ptr<Speakers> MakeLoadedSpeakers(const std::string& program, std::string& error);

}  // namespace zirv::host
