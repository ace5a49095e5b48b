// A virtual PC for tests of program code: a temporary folder as drive C, a machine powered on
// with a given configuration, the console captured instead of printed, and Run() to run a
// program entry to its end. The folder is removed again when the fixture goes.
//
//   zirv::test_support::MachineFixture pc;            // XMS 8192 KB, EMS 4096 KB, no cards
//   uint16_t code = pc.Run([&] { pc::WriteLine("hi"); pc::Halt(3); });
//   EXPECT_EQ(code, 3);
//   EXPECT_EQ(pc.transcript(), "hi\n");
#pragma once

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/board/power_on.h"
#include "platform/firmware/dos.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_config.h"

namespace zirv::test_support {

// What a test machine has unless the test says otherwise.
inline platform::MachineConfig DefaultTestConfig() {
  platform::MachineConfig config;
  config.xms = true;
  config.xmsKb = 8192;
  config.ems = true;
  config.emsKb = 4096;
  config.cards.clear();
  return config;
}

struct MachineFixture {
  // A program that waits for something that never comes stops after this much virtual time
  // (Run then throws platform::MachineStopped) instead of hanging the test.
  static constexpr double kDefaultTimeLimitSeconds = 1200.0;

  // With `config.driveC` empty, drive C is a fresh temporary folder that goes with the
  // fixture; a folder given there is used and kept (two runs sharing one drive C).
  explicit MachineFixture(platform::MachineConfig machineConfig = DefaultTestConfig())
      : config(std::move(machineConfig)) {
    if (config.driveC.empty()) {
      const char* tmp = getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zirv-drive-c-XXXXXX";
      std::vector<char> name(pattern.begin(), pattern.end());
      name.push_back('\0');
      if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a folder for drive C");
      config.driveC = name.data();
      ownsDriveC = true;
    }
    driveC = config.driveC;
    try {
      machine = platform::PowerOn(config);
    } catch (...) {
      // No destructor runs for a constructor that throws: the folder goes here.
      std::error_code ignored;
      if (ownsDriveC) std::filesystem::remove_all(driveC, ignored);
      throw;
    }
    dos().SetConsoleSink([](std::string_view) {});
    SetTimeLimitSeconds(kDefaultTimeLimitSeconds);
  }

  ~MachineFixture() {
    machine.reset();
    std::error_code ignored;
    if (ownsDriveC) std::filesystem::remove_all(driveC, ignored);
  }

  MachineFixture(const MachineFixture&) = delete;
  MachineFixture& operator=(const MachineFixture&) = delete;

  // Runs `body` as the program; gives its exit code. The body may capture what it likes: the
  // machine takes a plain entry, which calls the body kept here for the run.
  uint16_t Run(std::function<void()> body) {
    running = std::move(body);
    const uint16_t code = platform::RunProgram(*machine, [] { running(); });
    running = nullptr;
    return code;
  }

  // Everything the program wrote to the console.
  const std::string& transcript() { return dos().transcript(); }

  void SetTimeLimitSeconds(double seconds) {
    machine->SetTimeLimit(platform::Ticks(std::llround(seconds * double(platform::kPitHz))));
  }

  platform::Dos& dos() { return *machine->services().dos; }

  // Host paths and contents of files on drive C (`name` as the host spells it).
  std::string HostPath(const std::string& name) const { return driveC + "/" + name; }
  bool HasFile(const std::string& name) const { return std::filesystem::exists(HostPath(name)); }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(HostPath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteFile(const std::string& name, std::string_view bytes) const {
    std::ofstream out(HostPath(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }

  platform::MachineConfig config;
  std::string driveC;
  std::unique_ptr<platform::Machine> machine;
  bool ownsDriveC = false;

 private:
  static inline std::function<void()> running;
};

}  // namespace zirv::test_support
