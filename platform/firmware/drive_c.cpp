#include "platform/firmware/drive_c.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/pc.h"

namespace zirv::platform {

namespace {

char Capital(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string Capitals(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Capital(c);
  return out;
}

// The characters DOS allows in a file name besides letters and digits.
bool DosNameCharacter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// A descriptor of the folder itself, fresh, so that reading its entries does not disturb
// any other user of `dirFd`.
int ReopenFolder(int dirFd) { return openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// The entry of the folder whose name, in capitals, is `dosName`. When the host has several
// (names that differ only in case), the one spelled exactly as DOS spells it wins, otherwise
// the first in byte order, so the choice never depends on the order of the folder.
std::string FindEntry(int dirFd, const std::string& dosName) {
  int fd = ReopenFolder(dirFd);
  if (fd < 0) return {};
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return {};
  }
  std::string best;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (Capitals(name) != dosName) continue;
    if (name == dosName) {
      best = std::string(name);
      break;
    }
    if (best.empty() || name < best) best = std::string(name);
  }
  closedir(dir);
  return best;
}

// The DOS error for a failed open or create of the last name of a path.
uint16_t OpenError(int error) {
  switch (error) {
    case ENOENT:
      return pc::kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return pc::kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return pc::kDosTooManyOpenFiles;
    default:  // ELOOP (a symbolic link), EACCES, EPERM, EROFS, EISDIR, ENOSPC, ...
      return pc::kDosAccessDenied;
  }
}

// Only plain files are files to DOS; a file without the owner's write permission is what DOS
// calls read-only (checked here, not left to open(), because the superuser may write anyway).
bool PlainFile(int fd, bool forWriting) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return !forWriting || (st.st_mode & S_IWUSR) != 0;
}

// Opened without O_NONBLOCK would hang on a FIFO; once the file is known to be plain the
// flag goes again.
void Blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot make the folder " + path +
                             " for drive C: " + std::strerror(errno));
  }
}

// A folder of the default path must be ours alone: a real folder (not a link to elsewhere),
// owned by us, writable by nobody else. The checks are made on the one descriptor that is
// then used, so nothing can be swapped in between. Gives that descriptor.
int OpenPrivateFolder(const std::string& path) {
  MakeFolder(path);
  const char* problem = nullptr;
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0) {
    int error = errno;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      problem = "it is a symbolic link";
    } else if (error == ENOTDIR) {
      problem = "it is not a folder";
    } else {
      throw std::runtime_error("cannot use " + path + " for drive C: " + std::strerror(error));
    }
  } else if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    throw std::runtime_error("cannot use " + path + " for drive C: " + std::strerror(error));
  } else if (st.st_uid != geteuid()) {
    problem = "it belongs to another user";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    problem = "others may write to it";
  }
  if (problem) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("refusing " + path + " as drive C: " + problem +
                             "; remove it or choose a folder with --drive-c");
  }
  return fd;
}

constexpr const char* kRunFolderPrefix = "drive-c-";

// The process a run folder "drive-c-PID-TAG" belongs to, or 0 for another name.
pid_t RunFolderOwner(const char* name) {
  size_t prefix = std::strlen(kRunFolderPrefix);
  if (std::strncmp(name, kRunFolderPrefix, prefix) != 0) return 0;
  char* end = nullptr;
  long pid = std::strtol(name + prefix, &end, 10);
  return (pid > 0 && end && *end == '-') ? pid_t(pid) : 0;
}

// Folders left by runs that were killed: their process is gone, and nobody holds their lock
// (the lock guards against a reused process number, and against runs of other namespaces).
void RemoveLeftRunFolders(int parentFd, const std::string& parent) {
  int fd = ReopenFolder(parentFd);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) close(fd);
    return;
  }
  std::vector<std::string> gone;
  while (dirent* entry = readdir(dir)) {
    pid_t owner = RunFolderOwner(entry->d_name);
    if (owner == 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
    int run = openat(parentFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (run < 0) continue;
    if (flock(run, LOCK_EX | LOCK_NB) == 0) gone.emplace_back(entry->d_name);
    close(run);
  }
  closedir(dir);
  std::error_code ignored;
  for (const std::string& name : gone) std::filesystem::remove_all(parent + "/" + name, ignored);
}

std::string RandomTag() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t bytes[6] = {};
  if (getentropy(bytes, sizeof bytes) != 0) {
    for (uint8_t& b : bytes) b = uint8_t(std::rand());
  }
  std::string tag;
  for (uint8_t b : bytes) tag += kLetters[b % (sizeof kLetters - 1)];
  return tag;
}

// A list of drive C's files: regular files only, never through a link, and not without end.
constexpr size_t kListedFiles = 1000;
constexpr int kListedDepth = 16;

void ListFolder(int dirFd, const std::string& prefix, int depth, std::vector<std::string>& names,
                bool& cut) {
  int fd = ReopenFolder(dirFd);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) close(fd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      if (names.size() >= kListedFiles) {
        cut = true;
        break;
      }
      names.push_back(prefix + entry->d_name);
    } else if (S_ISDIR(st.st_mode)) {
      if (depth >= kListedDepth) {
        cut = true;
        continue;
      }
      int sub = openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      ListFolder(sub, prefix + entry->d_name + "/", depth + 1, names, cut);
      close(sub);
    }
    if (cut && names.size() >= kListedFiles) break;
  }
  closedir(dir);
}

bool IsFolder(const char* path) {
  struct stat st;
  return path && path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool DosFileName(std::string_view name, std::string& normal) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || extension.find('.') != std::string_view::npos) return false;
  for (char c : name) {
    if (c != '.' && !DosNameCharacter(c)) return false;
  }
  normal = Capitals(base.substr(0, 8));
  if (!extension.empty()) normal += "." + Capitals(extension.substr(0, 3));
  return true;
}

std::string DriveC::PrivateFolder() {
  std::string base;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (IsFolder(runtimeDir)) {
    base = runtimeDir;
  } else {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') {
      base = cache;
    } else {
      const char* home = std::getenv("HOME");
      if (!home || home[0] != '/') {
        const passwd* user = getpwuid(geteuid());
        home = user ? user->pw_dir : nullptr;
      }
      if (!home || home[0] != '/') {
        throw std::runtime_error("no home folder to keep drive C in; choose one with --drive-c");
      }
      base = std::string(home) + "/.cache";
    }
    MakeFolder(base);
  }
  std::string zirv = base + "/zirv";
  close(OpenPrivateFolder(zirv));
  return zirv;
}

DriveC::DriveC(const std::string& folder) {
  if (folder.empty()) {
    OpenRunFolder();
    return;
  }
  folder_ = folder;
  MakeFolder(folder_);
  rootFd_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) {
    throw std::runtime_error("cannot use " + folder_ + " as drive C: " + std::strerror(errno));
  }
  // A folder the user names is the drive of one run at a time.
  if (flock(rootFd_, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(rootFd_);
    rootFd_ = -1;
    if (error == EWOULDBLOCK) {
      throw std::runtime_error("drive C (" + folder_ + ") is in use by another run");
    }
    throw std::runtime_error("cannot use " + folder_ + " as drive C: " + std::strerror(error));
  }
}

void DriveC::OpenRunFolder() {
  std::string parent = PrivateFolder();
  int parentFd = OpenPrivateFolder(parent);
  RemoveLeftRunFolders(parentFd, parent);
  // Every run has a folder of its own, so that runs at the same time never share the
  // module file; it is locked while the run lives, and goes with it.
  for (int attempt = 0; attempt < 100 && rootFd_ < 0; ++attempt) {
    std::string name = kRunFolderPrefix + std::to_string(getpid()) + "-" + RandomTag();
    if (mkdirat(parentFd, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      int error = errno;
      close(parentFd);
      throw std::runtime_error("cannot make a folder for drive C in " + parent + ": " +
                               std::strerror(error));
    }
    rootFd_ = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd_ >= 0) {
      flock(rootFd_, LOCK_EX);
      folder_ = parent + "/" + name;
      ownsFolder_ = true;
    }
  }
  close(parentFd);
  if (rootFd_ < 0) throw std::runtime_error("cannot make a folder for drive C in " + parent);
}

DriveC::~DriveC() {
  if (ownsFolder_) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);  // never follows a link
  }
  if (rootFd_ >= 0) close(rootFd_);
}

DriveC::Resolved DriveC::Resolve(std::string_view path) const {
  Resolved r;
  if (path.size() >= 2 && path[1] == ':') {
    // There is no other drive; DOS answers a file call on a missing drive with "path not
    // found".
    if (Capital(path[0]) != 'C') {
      r.error = pc::kDosPathNotFound;
      return r;
    }
    path.remove_prefix(2);
  }
  // The current directory is the root, so a relative path starts there as well.
  std::vector<std::string> names;
  bool folderNamed = false;  // the path ends in "." or "..": it names a folder, not a file
  size_t start = 0;
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) start = 1;
  for (;;) {
    size_t end = path.find_first_of("\\/", start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    folderNamed = false;
    if (part == ".") {
      folderNamed = true;
    } else if (part == "..") {
      if (!names.empty()) names.pop_back();  // the root's parent is the root
      folderNamed = true;
    } else {
      std::string normal;
      if (!DosFileName(part, normal)) {
        r.error = pc::kDosPathNotFound;
        return r;
      }
      names.push_back(normal);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (folderNamed || names.empty()) {
    r.error = folderNamed ? pc::kDosAccessDenied : pc::kDosPathNotFound;
    return r;
  }

  int dir = ReopenFolder(rootFd_);
  if (dir < 0) {
    r.error = pc::kDosPathNotFound;
    return r;
  }
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    std::string host = FindEntry(dir, names[i]);
    int next = host.empty()
                   ? -1
                   : openat(dir, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(dir);
    if (next < 0) {
      r.error = pc::kDosPathNotFound;
      return r;
    }
    dir = next;
  }
  r.dirFd = dir;
  r.dosName = names.back();
  r.hostName = FindEntry(dir, r.dosName);
  return r;
}

DriveC::Opened DriveC::Create(std::string_view dosPath) {
  Opened result;
  Resolved r = Resolve(dosPath);
  if (r.error) {
    result.error = r.error;
    return result;
  }
  // A new file gets the name as DOS spells it; an existing one keeps the host's spelling.
  // O_NOFOLLOW: a symbolic link in the name's place (dangling or not) fails the open
  // instead of being written through.
  const std::string& name = r.hostName.empty() ? r.dosName : r.hostName;
  int fd =
      openat(r.dirFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  int error = errno;
  close(r.dirFd);
  if (fd < 0) {
    result.error = error == ENOENT ? pc::kDosPathNotFound : OpenError(error);
    return result;
  }
  if (!PlainFile(fd, true) || ftruncate(fd, 0) != 0) {
    close(fd);
    result.error = pc::kDosAccessDenied;
    return result;
  }
  Blocking(fd);
  struct stat st {};
  if (r.hostName.empty() && fstat(fd, &st) == 0) {
    made_.push_back({std::string(dosPath), uint64_t(st.st_dev), uint64_t(st.st_ino)});
  }
  result.fd = fd;
  return result;
}

void DriveC::RemoveMadeFiles() {
  for (const MadeFile& file : made_) {
    Resolved r = Resolve(file.dosPath);
    if (r.error || r.hostName.empty()) {
      if (r.dirFd >= 0) close(r.dirFd);
      continue;
    }
    struct stat st {};
    if (fstatat(r.dirFd, r.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && uint64_t(st.st_dev) == file.device &&
        uint64_t(st.st_ino) == file.inode) {
      unlinkat(r.dirFd, r.hostName.c_str(), 0);
    }
    close(r.dirFd);
  }
  made_.clear();
}

DriveC::Opened DriveC::Open(std::string_view dosPath) {
  Opened result;
  Resolved r = Resolve(dosPath);
  if (r.error) {
    result.error = r.error;
    return result;
  }
  if (r.hostName.empty()) {
    close(r.dirFd);
    result.error = pc::kDosFileNotFound;
    return result;
  }
  int fd = openat(r.dirFd, r.hostName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  int error = errno;
  close(r.dirFd);
  if (fd < 0) {
    result.error = OpenError(error);
    return result;
  }
  if (!PlainFile(fd, false)) {
    close(fd);
    result.error = pc::kDosAccessDenied;
    return result;
  }
  Blocking(fd);
  result.fd = fd;
  return result;
}

uint16_t DriveC::Delete(std::string_view dosPath) {
  Resolved r = Resolve(dosPath);
  if (r.error) return r.error;
  uint16_t error = 0;
  struct stat st;
  if (r.hostName.empty()) {
    error = pc::kDosFileNotFound;
  } else if (fstatat(r.dirFd, r.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    error = OpenError(errno);
  } else if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
    // Folders, links and read-only files are not for DOS to delete.
    error = pc::kDosAccessDenied;
  } else if (unlinkat(r.dirFd, r.hostName.c_str(), 0) != 0) {
    error = errno == ENOENT ? pc::kDosFileNotFound : pc::kDosAccessDenied;
  }
  close(r.dirFd);
  return error;
}

std::vector<std::string> DriveC::Files(bool* cut) const {
  std::vector<std::string> names;
  bool shortened = false;
  ListFolder(rootFd_, "", 0, names, shortened);
  std::sort(names.begin(), names.end());
  if (cut) *cut = shortened;
  return names;
}

}  // namespace zirv::platform
