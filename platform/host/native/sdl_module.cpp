// The entry of the live module: the SDL window and the SDL speakers behind the tables the
// executables know.
#include <SDL.h>

#include "platform/host/native/live_module.h"
#include "platform/host/native/sdl_audio.h"
#include "platform/host/native/sdl_host.h"

namespace zirv::host {

namespace {

// Holds one reference on SDL's audio subsystem from a successful Open until Close. open_ records
// that hold, so a second Close, or the destructor after a Close, does nothing.
class SdlSpeakers : public LiveAudio {
 public:
  ~SdlSpeakers() override { Close(); }

  bool Open(std::string& error) override {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QuietAudioLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = std::string("no audio device: ") + SDL_GetError();
      return false;
    }
    if (!audio_.Open(error)) {
      // open_ is still false here, so Close would return early; the subsystem has to be given back
      // on this path.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    open_ = true;
    return true;
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    // The device closes before the subsystem under it is released.
    audio_.Close(true);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void SetClock(double (*wallFor)(void*, platform::Ticks), double (*wallNow)(void*),
                void* context) override {
    audio_.SetClock(wallFor, wallNow, context);
  }

  void Audio(platform::Ticks time, uint32_t rate, int channels, const int16_t* samples,
             size_t frames) override {
    audio_.Audio(time, rate, channels, samples, frames);
  }

 private:
  SdlAudio audio_;
  bool open_ = false;
};

std::unique_ptr<LiveAudio> MakeSdlSpeakers() { return std::make_unique<SdlSpeakers>(); }

// The factories are listed window host first, then speakers; the table is a constant of static
// lifetime, so the pointer handed out needs no release.
const LiveModuleTable kTable{&MakeSdlLiveHost, &MakeSdlSpeakers};

}  // namespace

}  // namespace zirv::host

extern "C" __attribute__((visibility("default"))) const zirv::host::LiveModuleTable* zirv_live_module() {
  return &zirv::host::kTable;
}
