// What the benchmarks that run the whole show share: a drive C folder of their own, made for
// the run and removed after it, and the machine `zirv --headless --card KIND -- SWITCH`
// builds, with the program reset and its console unheard.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "intro/internal/program_reset.h"
#include "platform/board/cards.h"
#include "platform/board/power_on.h"
#include "platform/firmware/dos.h"
#include "platform/machine/machine.h"

namespace zirv::bench {

class DriveCFolder {
 public:
  // `name` goes into the folder's name, to tell whose it is.
  explicit DriveCFolder(const std::string& name) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/zirv-" + name + "-bench-XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    if (mkdtemp(path.data())) path_ = path.data();
  }
  ~DriveCFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  DriveCFolder(const DriveCFolder&) = delete;
  DriveCFolder& operator=(const DriveCFolder&) = delete;

  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::unique_ptr<platform::Machine> PowerOnTheShow(const std::string& driveC,
                                                         const char* card, const char* dosSwitch) {
  intro::ResetProgramState();
  platform::MachineConfig config;
  config.driveC = driveC;
  config.cards = {platform::CardConfig{card, {}}};
  config.environment = platform::CardsEnvironment(config.cards);
  config.dosArguments = {dosSwitch};
  auto machine = platform::PowerOn(config);
  machine->services().dos->SetConsoleSink([](std::string_view) {});
  return machine;
}

}  // namespace zirv::bench
