// The leak checker's view of the system libraries the window tests load: the desktop bus, the
// X client libraries and the software OpenGL driver keep per-process caches that they never
// free. Only their own allocations are excused; everything of ours is still checked.
#include <dlfcn.h>

#include <initializer_list>

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libX11.so\n"
         "leak:libX11-xcb.so\n"
         "leak:libxcb.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libGL.so\n"
         "leak:libGLdispatch.so\n"
         "leak:swrast_dri.so\n"
         "leak:libLLVM\n";
}

#if defined(__SANITIZE_ADDRESS__)
namespace {
// SDL unloads the OpenGL driver when the window closes; what the driver kept would then
// belong to no library at all. Kept loaded, its allocations stay its own.
struct KeepDriversLoaded {
  KeepDriversLoaded() {
    for (const char* name : {"libGL.so.1", "libGLX_mesa.so.0", "libGLdispatch.so.0",
                             "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
      dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
  }
} keepDriversLoaded;
}  // namespace
#endif
