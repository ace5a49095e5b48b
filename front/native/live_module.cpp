#include "front/native/live_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

// The module's folder relative to the program's when installed (the build sets it from the
// install folders: ../lib/zirv by default).
#ifndef ZIRV_MODULE_FROM_PROGRAM
#define ZIRV_MODULE_FROM_PROGRAM "../lib/zirv"
#endif
// 0 in a build made without SDL2, which has no module to load.
#ifndef ZIRV_LIVE_MODULE_BUILT
#define ZIRV_LIVE_MODULE_BUILT 1
#endif

namespace zirv::host {

namespace {

// The folder of the running executable, from the kernel's own link to it.
std::string ExecutableFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return {};
  std::string exe(path, size_t(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

struct LoadResult {
  const LiveModuleTable* table = nullptr;
  std::string error;
};

// Where the module is looked for: next to the program (the build folder, a program copied
// with its module), then where an installation puts it, relative to the program's own folder
// so that an installed tree works wherever it is copied or unpacked.
std::vector<std::string> ModuleFolders(const std::string& folder) {
  const std::filesystem::path installed = std::filesystem::path(folder) / ZIRV_MODULE_FROM_PROGRAM;
  return {folder, installed.lexically_normal().string()};
}

LoadResult Load() {
  LoadResult result;
  if (!ZIRV_LIVE_MODULE_BUILT) {
    result.error =
        "this build has no live window or speakers (it was made without SDL2's development "
        "files, Debian's libsdl2-dev)";
    return result;
  }
  const std::string folder = ExecutableFolder();
  if (folder.empty()) {
    result.error = "cannot find the folder of this program to load " + std::string(kLiveModuleFile);
    return result;
  }
  const std::vector<std::string> folders = ModuleFolders(folder);
  std::string file;
  for (const std::string& place : folders) {
    if (access((place + "/" + kLiveModuleFile).c_str(), F_OK) == 0) {
      file = place + "/" + kLiveModuleFile;
      break;
    }
  }
  if (file.empty()) {
    result.error = std::string("the live window and speakers need ") + kLiveModuleFile +
                   ", which is missing (looked for in " + folders.front() + " and " +
                   folders.back() + ")";
    return result;
  }
  // Bound at once, so that a missing library or symbol is said here and not halfway through.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    result.error = "cannot load " + file + ": " + (why ? why : "unknown error");
    return result;
  }
  using Entry = const LiveModuleTable* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle, kLiveModuleEntry));
  if (!entry) {
    result.error = file + " has no entry " + kLiveModuleEntry;
    dlclose(handle);
    return result;
  }
  // The module stays loaded to the end of the process: its code runs until then.
  result.table = entry();
  if (!result.table) result.error = file + " gave no live front end";
  return result;
}

// Stands in for the window when the module cannot be loaded: attaching fails with the reason.
class MissingLiveHost : public LiveHost {
 public:
  explicit MissingLiveHost(std::string reason) : reason_(std::move(reason)) {}
  bool Attach(platform::Machine&, std::string& error) override {
    error = reason_;
    return false;
  }
  void Detach() override {}
  // It never attaches, so there is no show to start late or to seek in.
  void StartAt(const StartPoint&) override {}
  void ForbidSeekBack(const std::string&) override {}
  void AwaitKey() override {}
  void TypedKey(const std::string&) override {}
  void Say(const std::string&) override {}

 private:
  std::string reason_;
};

}  // namespace

const LiveModuleTable* LoadLiveModule(std::string& error) {
  static const LoadResult loaded = Load();
  error = loaded.error;
  return loaded.table;
}

std::unique_ptr<LiveHost> MakeLoadedLiveHost(const HostOptions& options) {
  std::string error;
  const LiveModuleTable* module = LoadLiveModule(error);
  if (!module) return std::make_unique<MissingLiveHost>(error);
  return module->makeHost(options);
}

std::unique_ptr<Speakers> MakeLoadedSpeakers(const std::string& program, std::string& error) {
  const LiveModuleTable* module = LoadLiveModule(error);
  if (!module) return nullptr;
  return module->makeSpeakers(program);
}

}  // namespace zirv::host

#if defined(__SANITIZE_ADDRESS__)
// The leak checker asks the executable for its suppressions when it starts, before any module
// is loaded: the live libraries' are given here, on the side that is always there.
extern "C" const char* __lsan_default_suppressions() { return zirv::host::kLiveLibraryLeaks; }
#endif
