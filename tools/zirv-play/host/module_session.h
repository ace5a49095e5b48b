// One run of the program's player on a virtual PC with no sound card: drive C is a fresh
// folder that holds a copy of the module under an 8.3 name, so the loader reads it through
// DOS exactly as the intro reads its own module file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/face.h"
#include "tools/zirv-play/program/song_walk.h"

namespace zirv::play {

// What playing a module adds to the virtual PC: a sound card (described to the program by
// its BLASTER string), the host's sinks, and a time limit.
struct PlaybackSetup {
  platform::CardConfig card;
  double seconds = 0;  // virtual time limit, 0 = none
  // Attaches sinks and the host clock to the powered-on machine; false with a reason.
  std::function<bool(platform::Machine&, std::string&)> attach;
  // Called once the program has ended or the machine stopped, before it powers off.
  std::function<void(platform::Machine&)> detach;
};

class ModuleSession {
 public:
  explicit ModuleSession(std::string hostFile);
  ~ModuleSession();
  ModuleSession(const ModuleSession&) = delete;
  ModuleSession& operator=(const ModuleSession&) = delete;

  // Reads the module (a regular file no larger than the loader reads) and lays out drive C
  // with the copy the player reads (module_copy.h; with `asIs` the file's own bytes). False
  // with the reason when that fails or the file is no module.
  bool Prepare(std::string& reason, bool asIs = false);
  // The line that says what was done to the copy, or empty.
  const std::string& copyNote() const { return copyNote_; }

  // Runs the player's start-up and the load; when the module loaded, `whileLoaded` runs
  // before the regular take-down. False with the reason when the module could not be loaded
  // or the program ended with a runtime error. With `playback` the machine gets its card
  // and sinks, and reaching the time limit is a regular end.
  bool Run(void (*whileLoaded)(), std::string& reason, const PlaybackSetup* playback = nullptr);

  // A line that says why the virtual PC was stopped from outside (a failing WAV write), or
  // empty; it stands for itself rather than for the module.
  const std::string& stopLine() const { return stopLine_; }

  // The module file as it is on the host (for what the player does not keep, such as names).
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const std::string& dosName() const { return dosName_; }

 private:
  bool ReadModule(std::string& reason);

  std::string hostFile_;
  std::vector<uint8_t> bytes_;
  std::string driveC_;
  std::string dosName_;
  std::string stopLine_;
  std::string copyNote_;
  program::SongRules rules_;
};

// The 8.3 name under which a host file goes onto drive C: the letters, digits, '_' and '-'
// of its name and extension, cut to 8 and 3, in capitals ("MODULE" when none is left).
std::string DosNameFor(const std::string& hostFile);

}  // namespace zirv::play
