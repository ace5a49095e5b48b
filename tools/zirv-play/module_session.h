// One run of the program's player on a virtual PC with no sound card: drive C is a fresh
// folder that holds a copy of the module under an 8.3 name, so the loader reads it through
// DOS exactly as the intro reads its own module file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirv::play {

class ModuleSession {
 public:
  explicit ModuleSession(std::string hostFile);
  ~ModuleSession();
  ModuleSession(const ModuleSession&) = delete;
  ModuleSession& operator=(const ModuleSession&) = delete;

  // Reads the module and lays out drive C. False with the reason when that fails.
  bool Prepare(std::string& reason);

  // Runs the player's start-up and the load; when the module loaded, `whileLoaded` runs
  // before the regular take-down. False with the reason when the module could not be loaded
  // or the program ended with a runtime error.
  bool Run(void (*whileLoaded)(), std::string& reason);

  // The module file as it is on the host (for what the player does not keep, such as names).
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const std::string& dosName() const { return dosName_; }

 private:
  std::string hostFile_;
  std::vector<uint8_t> bytes_;
  std::string driveC_;
  std::string dosName_;
};

// The 8.3 name under which a host file goes onto drive C: the letters, digits, '_' and '-'
// of its name and extension, cut to 8 and 3, in capitals ("MODULE" when none is left).
std::string DosNameFor(const std::string& hostFile);

}  // namespace zirv::play
