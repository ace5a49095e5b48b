/*
 * Carries pictures, sound, messages and scene lists from the program to callbacks on the
 * JavaScript Module object, and brings keys, card answers and one flag back. The functions in
 * zirv::web wrap the EM_JS ones, passing bools as ints and strings as C pointers. Without its
 * callback an outward call does nothing, and a take call gives an empty string. Sleep alone
 * suspends the program, through Asyncify.
 */
#include "front/web/page_hooks.h"

#include <emscripten.h>

// Each hook looks for its function on the module object, so that a page, a worker or node
// gives only those it has.
EM_JS(void, zirv_js_console, (const char* text, int size), {
  if (Module.onConsole) Module.onConsole(HEAPU8.slice(text, text + size));
});
EM_JS(void, zirv_js_frame,
      (const uint8_t* pixels, const uint8_t* dac, double index, double seconds, double wallAt,
       int graphics, double restarts),
      {
        if (Module.onFrame) {
          // Unlike the console's slice, these are views of the program's memory, not copies, so a
          // callback that needs the picture after it returns must copy it. The lengths are 320 x
          // 200 colour numbers and 256 x 3 DAC bytes.
          Module.onFrame(HEAPU8.subarray(pixels, pixels + 64000), HEAPU8.subarray(dac, dac + 768),
                         index, seconds, wallAt, graphics != 0, restarts);
        }
      });
EM_JS(void, zirv_js_audio,
      (const int16_t* samples, int frames, int rate, int channels, double wallAt), {
        if (Module.onAudio) {
          // HEAP16 counts in 16-bit units, so byte address 4096 becomes index 2048. A frame holds
          // one sample for each channel: 100 stereo frames span 200 entries. This too is a view,
          // not a copy.
          var first = samples >> 1;
          Module.onAudio(HEAP16.subarray(first, first + frames * channels), rate, channels, wallAt);
        }
      });
EM_JS(void, zirv_js_sound_break, (), {
  if (Module.onSoundBreak) Module.onSoundBreak();
});
// Returns 0 for no key or an empty one and leaves the buffer unwritten. Otherwise stringToUTF8
// writes at most size bytes with the closing zero, so a 64-byte buffer holds 63 bytes of text.
EM_JS(int, zirv_js_take_key, (char* name, int size), {
  var key = Module.takeKey ? Module.takeKey() : null;
  if (!key) return 0;
  stringToUTF8(key, name, size);
  return 1;
});
EM_JS(int, zirv_js_take_card_answer, (char* name, int size), {
  var key = Module.takeCardAnswer ? Module.takeCardAnswer() : null;
  if (!key) return 0;
  stringToUTF8(key, name, size);
  return 1;
});
EM_JS(void, zirv_js_ask_for_key, (), {
  if (Module.onAskForKey) Module.onAskForKey();
});
EM_JS(void, zirv_js_key_log, (const char* presses), {
  if (Module.onKeyLog) Module.onKeyLog(UTF8ToString(presses));
});
EM_JS(void, zirv_js_restarting, (int shownFromPowerOn), {
  if (Module.onRestarting) Module.onRestarting(shownFromPowerOn != 0);
});
EM_JS(void, zirv_js_landed, (double seconds), {
  if (Module.onLanded) Module.onLanded(seconds);
});
EM_JS(void, zirv_js_paused, (int paused, double seconds), {
  if (Module.onPaused) Module.onPaused(paused != 0, seconds);
});
EM_JS(void, zirv_js_ended, (int code, const char* reason, int again), {
  if (Module.onEnded) Module.onEnded(code, UTF8ToString(reason), again != 0);
});
EM_JS(void, zirv_js_scenes,
      (const double* seconds, const int* scenes, int count, double end, const char* stall), {
        if (Module.onScenes) {
          var list = [];
          // Pairs the two arrays into objects the page can keep. The shifts turn byte addresses
          // into indices of 4-byte ints and 8-byte doubles.
          for (var i = 0; i < count; ++i)
            list.push({scene : HEAP32[(scenes >> 2) + i], seconds : HEAPF64[(seconds >> 3) + i]});
          Module.onScenes(list, end, UTF8ToString(stall));
        }
      });
EM_JS(int, zirv_js_scenes_only, (), { return Module.scenesOnly ? 1 : 0; });
// The one place the program gives the browser its thread back (ASYNCIFY_IMPORTS names it).
EM_JS(void, zirv_js_sleep, (double ms), {
  return Asyncify.handleSleep(function(wakeUp) { (Module.schedule || setTimeout)(wakeUp, ms); });
});

namespace zirv::web {

namespace {

// A key's name or a viewer command is short; anything longer is cut, never overrun.
constexpr int kLongestKey = 64;

}  // namespace

void SayConsole(const char* text, int size) { zirv_js_console(text, size); }

void ShowPicture(const uint8_t* pixels, const uint8_t* dac, double index, double seconds,
                 double wallAt, bool graphics, double restarts) {
  zirv_js_frame(pixels, dac, index, seconds, wallAt, graphics ? 1 : 0, restarts);
}

void PlaySound(const int16_t* samples, int frames, int rate, int channels, double wallAt) {
  zirv_js_audio(samples, frames, rate, channels, wallAt);
}

void BreakSound() { zirv_js_sound_break(); }

std::string TakeKey() {
  char name[kLongestKey];
  // The buffer starts uninitialised, so it is read only when the hook reports a key.
  return zirv_js_take_key(name, int(sizeof name)) ? std::string(name) : std::string();
}

std::string TakeCardAnswer() {
  char name[kLongestKey];
  return zirv_js_take_card_answer(name, int(sizeof name)) ? std::string(name) : std::string();
}

void AskForKey() { zirv_js_ask_for_key(); }
// The pointer has to last only for the call, because UTF8ToString makes a JavaScript string of its
// own.
void SayKeyLog(const std::string& presses) { zirv_js_key_log(presses.c_str()); }
void SayRestarting(bool shownFromPowerOn) { zirv_js_restarting(shownFromPowerOn ? 1 : 0); }
void SayLanded(double seconds) { zirv_js_landed(seconds); }
void SayPaused(bool paused, double seconds) { zirv_js_paused(paused ? 1 : 0, seconds); }
void SayEnded(int code, const std::string& reason, bool again) {
  zirv_js_ended(code, reason.c_str(), again ? 1 : 0);
}

// The count comes from seconds alone, so scenes must hold at least as many entries or the hook
// reads past its end.
void PostScenes(const SceneList& list) {
  zirv_js_scenes(list.seconds.data(), list.scenes.data(), int(list.seconds.size()), list.end,
                 list.stall.c_str());
}

bool ScenesOnly() { return zirv_js_scenes_only() != 0; }

// To the caller this is an ordinary blocking call: Asyncify unwinds the stack, the browser runs,
// and execution resumes here once Module.schedule, or setTimeout in its absence, calls wakeUp.
void Sleep(double ms) { zirv_js_sleep(ms); }

}  // namespace zirv::web
