// DOS as the program sees it: the command line and environment, console output, the
// unechoed key read from the BIOS keyboard buffer, and files on drive C with DOS's handles
// and error numbers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/firmware/drive_c.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace zirv::platform {

class Dos : public Component {
 public:
  // Handles 0..4 are the standard devices; files get 5 and up, as many as a FILES=20 system.
  static constexpr uint16_t kFirstFileHandle = 5;
  static constexpr uint16_t kHandleCount = 20;
  // The program's name as ParamStr(0) gives it.
  static constexpr const char* kProgramPath = "C:\\ZIRV.EXE";

  // Opens drive C (MachineConfig::driveC, or the private default folder; throws
  // std::runtime_error when it cannot be used) and takes the command line and environment.
  Dos(Machine& machine, const MachineConfig& config);
  ~Dos() override;

  // ---- Command line and environment ----
  int ParamCount() const { return int(arguments_.size()); }
  std::string ParamStr(int index) const;
  std::string GetEnv(std::string_view name) const;

  // ---- Console ----
  // Where console output goes; by default the host's standard output, flushed at once.
  void SetConsoleSink(std::function<void(std::string_view)> sink) {
    consoleSink_ = std::move(sink);
  }
  void Write(std::string_view text);
  // Everything written to the console since power-on.
  const std::string& transcript() const { return transcript_; }

  // ---- Keys ----
  // Called while a key is awaited and the BIOS buffer is empty: the host feeds keys from
  // its terminal there, or throws MachineStopped when its input has ended.
  void SetKeyWaitHook(std::function<void()> hook) { keyWaitHook_ = std::move(hook); }
  // A key from the BIOS buffer, unechoed. An extended key gives 0 and, at the next call,
  // its scan code.
  char ReadKey();

  // ---- Files ----
  uint16_t Create(std::string_view path, uint16_t& handle);
  uint16_t Open(std::string_view path, uint16_t& handle);
  uint16_t Close(uint16_t handle);
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
  uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
  uint16_t Seek(uint16_t handle, int32_t offset, pc::SeekOrigin origin, uint32_t& position);
  uint16_t Delete(std::string_view path);

  DriveC& driveC() { return *driveC_; }
  // The files left on drive C (for the report).
  std::vector<std::string> DriveCFiles(bool* cut = nullptr) const { return driveC_->Files(cut); }

 private:
  struct OpenFile {
    int fd = -1;
    bool writable = false;
  };
  OpenFile* FileFor(uint16_t handle);
  uint16_t Enter(DriveC::Opened opened, bool writable, uint16_t& handle);

  Machine& machine_;
  std::vector<std::string> arguments_;
  std::vector<std::pair<std::string, std::string>> environment_;
  std::function<void(std::string_view)> consoleSink_;
  std::string transcript_;
  std::function<void()> keyWaitHook_;
  bool pendingScanCode_ = false;
  uint8_t scanCode_ = 0;
  std::unique_ptr<DriveC> driveC_;
  std::array<OpenFile, kHandleCount> files_{};
};

}  // namespace zirv::platform
