#include "front/core/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front/core/standard_streams.h"
#include "front/core/stop_signals.h"

namespace zirv::host {

namespace {

// Puts a finished file in place without replacing anything of that name.
int RenameNoReplace(const char* from, const char* to) {
#if defined(RENAME_NOREPLACE)
  const int renamed = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  if (renamed == 0 || errno != EINVAL) return renamed;
  // A file system without the no-replace rename: a hard link never replaces either.
  if (link(from, to) != 0) return -1;
  unlink(from);
  return 0;
#else
  // A C library without it is the browser's: one process over a file system in its memory,
  // where nothing can come between the look and the rename.
  struct stat there;
  if (lstat(to, &there) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from, to);
#endif
}

// The same in the folder a descriptor holds.
int RenameNoReplaceAt(int folder, const char* from, const char* to) {
#if defined(RENAME_NOREPLACE)
  const int renamed = renameat2(folder, from, folder, to, RENAME_NOREPLACE);
  if (renamed == 0 || errno != EINVAL) return renamed;
  if (linkat(folder, from, folder, to, 0) != 0) return -1;
  unlinkat(folder, from, 0);
  return 0;
#else
  (void)folder;
  return RenameNoReplace(from, to);
#endif
}

}  // namespace

namespace {

// Long enough for any real path, short enough for one line.
constexpr size_t kShownBytes = 120;
constexpr int kTemporaryAttempts = 100;

std::string Reason(int error) { return std::strerror(error); }

bool IsStream(const struct stat& st) { return S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode); }

std::string SpecialKind(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (S_ISSOCK(st.st_mode)) return "it is a socket";
  if (S_ISBLK(st.st_mode)) return "it is a block device";
  return "it is a special file";
}

// The folder takes new files: it is a folder we may write into.
bool FolderTakesFiles(const std::string& folder, std::string& why) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    why = "cannot write into " + Shown(folder) + ": " + Reason(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = Shown(folder) + " is not a folder";
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    why = "cannot write into " + Shown(folder) + ": " + Reason(errno);
    return false;
  }
  return true;
}

// An identity for "the same destination": the inode of what exists, or else the real folder
// and the name.
std::string Identity(const std::string& path) {
  struct stat st {};
  // Standard output is the file it is, so that naming it twice (-, /dev/stdout,
  // /proc/self/fd/1) is seen as one destination.
  if (path == "-") {
    if (fstat(1, &st) != 0) return "stdout";
    return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  if (stat(path.c_str(), &st) == 0) {
    return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  char* real = realpath(FolderOf(path).c_str(), nullptr);
  std::string folder = real ? real : FolderOf(path);
  std::free(real);
  return "path " + folder + "/" + NameOf(path);
}

bool CheckFileTarget(const OutputTarget& t, std::string& why) {
  if (IsStandardOutput(t.path) && StandardStreamWasClosed(1)) {
    why = "standard output is closed";
    return false;
  }
  if (t.path == "-") {
    if (t.streamAllowed) return true;
    why = "standard output cannot take it; name a file";
    return false;
  }
  if (t.path.back() == '/') {
    why = "it names a folder";
    return false;
  }
  struct stat st {};
  if (lstat(t.path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      struct stat target {};
      const bool stream = stat(t.path.c_str(), &target) == 0 && IsStream(target);
      if (stream && t.streamAllowed) return true;
      why = stream ? "it is a pipe or device, and this output needs a regular file"
                   : "it is a symbolic link; name the file itself";
      return false;
    }
    if (IsStream(st)) {
      if (t.streamAllowed) return true;
      why = "it is a pipe or device, and this output needs a regular file";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      why = SpecialKind(st);
      return false;
    }
  } else if (errno != ENOENT) {
    why = Reason(errno);
    return false;
  }
  return FolderTakesFiles(FolderOf(t.path), why);
}

bool FolderIsEmpty(const std::string& folder, std::string& why) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    why = "cannot read the folder: " + Reason(errno);
    return false;
  }
  bool empty = true;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(dir);
  if (!empty) why = "the folder is not empty; empty it or name another";
  return empty;
}

bool CheckFolderTarget(const OutputTarget& t, std::string& why) {
  std::string folder = t.path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st {};
  if (lstat(folder.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      why = "it is a symbolic link; name the folder itself";
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      why = "it is not a folder";
      return false;
    }
    return FolderTakesFiles(folder, why) && FolderIsEmpty(folder, why);
  }
  if (errno != ENOENT) {
    why = Reason(errno);
    return false;
  }
  // It will be made: the nearest folder that exists must take it.
  std::string parent = FolderOf(folder);
  while (parent != "/" && parent != "." && lstat(parent.c_str(), &st) != 0 && errno == ENOENT) {
    parent = FolderOf(parent);
  }
  return FolderTakesFiles(parent, why);
}

}  // namespace

std::string Shown(const std::string& text) {
  // Control characters in a name (a newline, an escape sequence) are written out, so that a
  // message stays one line and the terminal is not told to do anything.
  std::string shown;
  const size_t kept = std::min(text.size(), kShownBytes);
  for (size_t i = 0; i < kept; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += char(c);
    }
  }
  if (text.size() <= kShownBytes) return shown;
  return shown + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string ShownLine(const std::string& line) {
  std::string out;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    out += Shown(line.substr(start, end - start));
    if (end < line.size()) out += ' ';
    start = end + 1;
  }
  return out;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool CheckOutputs(const std::vector<OutputTarget>& targets, const std::vector<std::string>& inputs,
                  std::string& error) {
  std::vector<std::string> seen;
  std::vector<std::string> inputIds;
  for (const std::string& input : inputs) inputIds.push_back(Identity(input));
  for (const OutputTarget& t : targets) {
    std::string why;
    bool ok = t.folder ? CheckFolderTarget(t, why) : CheckFileTarget(t, why);
    std::string id = Identity(t.path);
    struct stat st {};
    // Several outputs may go to a terminal or /dev/null; a pipe or file takes one.
    bool shareable = t.path != "-" && stat(t.path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    for (const std::string& input : inputIds) {
      if (ok && id == input) {
        why = "it is the input module";
        ok = false;
      }
    }
    for (const std::string& other : seen) {
      if (ok && id == other && !shareable) {
        why = "another output already goes there";
        ok = false;
      }
    }
    if (!ok) {
      error = t.option + " " + Shown(t.path) + ": " + why;
      return false;
    }
    seen.push_back(id);
  }
  return true;
}

bool IsStandardOutput(const std::string& path) {
  if (path == "-") return true;
  struct stat out {
  }, st{};
  if (fstat(1, &out) != 0 || stat(path.c_str(), &st) != 0) return false;
  // Only a stream is written in place; a regular file of the same inode is replaced.
  return IsStream(st) && out.st_dev == st.st_dev && out.st_ino == st.st_ino &&
         out.st_rdev == st.st_rdev;
}

int CreateTemporary(const std::string& folder, const std::string& name, const std::string& suffix,
                    std::string& path) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    uint8_t random[6] = {};
    if (getentropy(random, sizeof random) != 0) {
      for (uint8_t& r : random) r = uint8_t(std::rand());
    }
    std::string tag;
    for (uint8_t r : random) tag += kLetters[r % (sizeof kLetters - 1)];
    std::string candidate = folder + "/." + name + "." + tag + suffix;
    int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      path = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, std::string& error, bool replaceExisting) {
  path_ = path;
  replaceExisting_ = replaceExisting;
  auto fail = [&](int number) {
    error = "cannot write " + Shown(path) + ": " + Reason(number);
    Discard();
    return false;
  };
  if (path == "-" || IsStandardOutput(path)) {
    fd_ = 1;
    ownsFd_ = false;
    streaming_ = true;
  } else {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && IsStream(st)) {
      // A pipe, terminal or device: written in place, as it is.
      fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) return fail(errno);
      streaming_ = true;
    }
  }
  if (streaming_) {
    // A reader that goes away is a failed write that says why (EPIPE), not a silent death.
    signal(SIGPIPE, SIG_IGN);
    struct stat st {};
    // A file opened for appending takes every write at its end: a header written back at the
    // start would land after the data, so such a file is written as a stream is.
    const int flags = fcntl(fd_, F_GETFL);
    const bool appending = flags >= 0 && (flags & O_APPEND);
    if (!appending && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
      off_t at = lseek(fd_, 0, SEEK_CUR);
      seekable_ = at >= 0;
      startOffset_ = at >= 0 ? at : 0;
    }
    return true;
  }
  // Only a regular file is ever replaced.
  struct stat st {};
  std::string refused;
  if (path.empty() || path.back() == '/') {
    refused = "it names a folder";
  } else if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    refused = "it is a symbolic link; name the file itself";
  } else if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    refused = SpecialKind(st);
  }
  if (!refused.empty()) {
    error = "cannot write " + Shown(path) + ": " + refused;
    Discard();
    return false;
  }
  // The folder is held by a descriptor: the file is named in the folder it was made in, and
  // a folder moved or replaced meanwhile is noticed, not written around.
#if defined(O_PATH)
  folderFd_ = open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return fail(errno);
#endif
  fd_ = CreateTemporary(FolderOf(path), NameOf(path), "", temporary_);
  if (fd_ < 0) return fail(errno);
  struct stat made {};
  if (fstat(fd_, &made) != 0) return fail(errno);
  made_ = FileId{made.st_dev, made.st_ino};
  abruptEndSlot_ = AddAbruptEndFile(temporary_);
  // The temporary file is private; the finished one gets what any new file of the user gets.
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd_, 0666 & ~mask) != 0) return fail(errno);
  return true;
}

bool OutputFile::WriteAll(const void* data, size_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    ssize_t n = write(fd_, p, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    bytes -= size_t(n);
  }
  return true;
}

void OutputFile::Close() {
  if (fd_ >= 0 && ownsFd_) close(fd_);
  fd_ = -1;
}

bool OutputFile::Commit(std::string& error) {
  auto fail = [&](int number) {
    error = "cannot write " + Shown(path_) + ": " + Reason(number);
    Discard();
    return false;
  };
  if (fd_ < 0) return fail(EBADF);
  if (streaming_) {
    int fd = fd_;
    bool owned = ownsFd_;
    fd_ = -1;
    if (owned && close(fd) != 0) return fail(errno);
    return true;
  }
  if (!TemporaryIsOurs()) {
    // Someone replaced it (a link to another file, planted after it was made): what is under
    // the name is not ours to name or to remove.
    error = "cannot write " + Shown(path_) + ": its temporary file " + Shown(temporary_) +
            " was replaced by someone else during the run";
    temporary_.clear();
    Discard();
    return false;
  }
  if (!FolderStillThere()) {
    error = "cannot write " + Shown(path_) + ": the folder " + Shown(FolderOf(path_)) +
            " was moved or replaced during the run";
    Discard();
    return false;
  }
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return fail(errno);
  int renamed = Rename(path_);
  // A name of the program's own choosing that someone took meanwhile: the next free one of
  // its series, so that a finished render is never thrown away.
  const std::string asked = path_;
  for (int n = 2; renamed != 0 && errno == EEXIST && !replaceExisting_ && n < 10000; ++n) {
    const std::string next = NextInSeries(asked, n);
    renamed = Rename(next);
    if (renamed == 0) {
      renamedFrom_ = asked;
      path_ = next;
    }
  }
  if (renamed != 0) return fail(errno);
  temporary_.clear();
  RemoveAbruptEndFile(abruptEndSlot_);
  abruptEndSlot_ = -1;
  return true;
}

int OutputFile::Rename(const std::string& to) const {
  if (folderFd_ >= 0) {
    const std::string from = NameOf(temporary_), name = NameOf(to);
    return replaceExisting_ ? renameat(folderFd_, from.c_str(), folderFd_, name.c_str())
                            : RenameNoReplaceAt(folderFd_, from.c_str(), name.c_str());
  }
  return replaceExisting_ ? rename(temporary_.c_str(), to.c_str())
                          : RenameNoReplace(temporary_.c_str(), to.c_str());
}

std::string NextInSeries(const std::string& path, int n) {
  // zirv.mp4 -> zirv-2.mp4, zirv-3.mp4 ...; zirv-4.mp4 goes on from its own number.
  const std::string folder = path.find('/') == std::string::npos ? "" : FolderOf(path) + "/";
  std::string name = NameOf(path);
  const size_t dot = name.find_last_of('.');
  std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  std::string stem = name.substr(0, name.size() - ext.size());
  int from = 1;
  const size_t dash = stem.find_last_of('-');
  if (dash != std::string::npos && dash + 1 < stem.size() &&
      stem.find_first_not_of("0123456789", dash + 1) == std::string::npos) {
    from = std::atoi(stem.c_str() + dash + 1);
    stem.resize(dash);
  }
  return folder + stem + "-" + std::to_string(from + n - 1) + ext;
}

bool OutputFile::TemporaryIsOurs() const {
  struct stat named {};
  const int looked =
      folderFd_ >= 0 ? fstatat(folderFd_, NameOf(temporary_).c_str(), &named, AT_SYMLINK_NOFOLLOW)
                     : lstat(temporary_.c_str(), &named);
  return looked == 0 && S_ISREG(named.st_mode) && FileId{named.st_dev, named.st_ino} == made_;
}

bool OutputFile::FolderStillThere() const {
  if (folderFd_ < 0) return true;  // the browser's one file system in memory
  struct stat held {
  }, named{};
  return fstat(folderFd_, &held) == 0 && stat(FolderOf(path_).c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void OutputFile::Discard() {
  Close();
  // Removed where it was made (in a folder moved meanwhile too), and only while it is ours.
  if (!temporary_.empty() && TemporaryIsOurs()) {
    if (folderFd_ >= 0) {
      unlinkat(folderFd_, NameOf(temporary_).c_str(), 0);
    } else {
      unlink(temporary_.c_str());
    }
  }
  temporary_.clear();
  if (folderFd_ >= 0) {
    close(folderFd_);
    folderFd_ = -1;
  }
  RemoveAbruptEndFile(abruptEndSlot_);
  abruptEndSlot_ = -1;
}

}  // namespace zirv::host
