// Drive C of the virtual PC: a folder of the host. DOS paths are resolved inside that folder
// only: ".." stops at its root, names are matched without regard to case, and no name that is
// a symbolic link is ever followed, so nothing the program does can reach outside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zirv::platform {

class DriveC {
 public:
  // `folder` empty: a folder of this run's own inside the private per-user folder (see
  // PrivateFolder), removed again when the drive goes; folders that killed runs left there
  // are removed first. A given folder is made when it does not exist yet, and is locked for
  // as long as the drive lives: a second drive on it is refused ("drive C (DIR) is in use by
  // another run"). Throws std::runtime_error with a readable reason when the folder cannot
  // be used.
  explicit DriveC(const std::string& folder);
  ~DriveC();
  DriveC(const DriveC&) = delete;
  DriveC& operator=(const DriveC&) = delete;

  const std::string& folder() const { return folder_; }

  // A host file descriptor on success, or the DOS error number.
  struct Opened {
    int fd = -1;
    uint16_t error = 0;
  };
  // Creates the file, or truncates the one of that name (DOS function 3Ch).
  Opened Create(std::string_view dosPath);
  // Opens an existing file for reading (DOS function 3Dh, access mode 0).
  Opened Open(std::string_view dosPath);
  // Deletes a file (DOS function 41h). 0 or the DOS error number.
  uint16_t Delete(std::string_view dosPath);

  // Every regular file left in the folder, as a path relative to it with '/' between
  // folders; links are neither listed nor followed. A huge folder is listed only in part
  // (1,000 files, 16 folders deep): `cut` then says so.
  std::vector<std::string> Files(bool* cut = nullptr) const;

  // Removes the files that the program made new in this run and left there (not those it
  // found and wrote over): for a run that was stopped from outside before the program could
  // clean up after itself. A file put in a made one's place meanwhile is kept.
  void RemoveMadeFiles();

  // The private per-user folder that holds the runs' drives: $XDG_RUNTIME_DIR/zirv, or
  // else $XDG_CACHE_HOME (or ~/.cache)/zirv; made with mode 0700 where missing, and refused
  // unless it is a real folder owned by the user that nobody else may write to.
  static std::string PrivateFolder();

 private:
  // Where a DOS path leads: the folder that holds the last name (an open descriptor), and
  // the host's name for it if one exists there. `error` is the DOS error number.
  struct Resolved {
    int dirFd = -1;
    std::string dosName;   // the last name as DOS spells it (capitals, 8.3)
    std::string hostName;  // the matching entry of the folder, empty when there is none
    uint16_t error = 0;
  };
  Resolved Resolve(std::string_view dosPath) const;

  void OpenRunFolder();

  struct MadeFile {
    std::string dosPath;
    uint64_t device = 0, inode = 0;
  };
  std::vector<MadeFile> made_;

  std::string folder_;
  int rootFd_ = -1;
  bool ownsFolder_ = false;
};

// The DOS spelling of one path name: capitals, at most 8 characters and an extension of at
// most 3 (longer parts are cut, as DOS does). False for a name DOS would not accept.
bool DosFileName(std::string_view name, std::string& normal);

}  // namespace zirv::platform
