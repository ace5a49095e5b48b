// The files a run writes (--wav, --video, --frames, --report, --trace, screenshots and the
// no-display fallback) all open their destination here, so that every one of them keeps the
// same promises:
//
// - A regular file is written under a private temporary name in the destination's folder
//   (created with O_CREAT|O_EXCL|O_NOFOLLOW, so a link planted at a guessable name is never
//   written through) and renamed into place only when complete; a failure leaves nothing
//   under the final name.
// - "-" is standard output, and an existing pipe, terminal or character device (also when
//   reached through a link, as /dev/stdout is) is written in place: it is streamed, never
//   replaced by a plain file.
// - A folder, a socket, a block device or a link to anything but a stream is refused, before
//   the virtual PC is powered on.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zirv::host {

// A value as an error line may echo it: cut to a readable length, its control characters
// written out (\n, \t, \xHH).
std::string Shown(const std::string& text);
// An error line with every over-long word (a value that was echoed) cut so.
std::string ShownLine(const std::string& line);

// The n-th name of a series that `path` begins or stands in: zirv.mp4 gives zirv-2.mp4 for 2,
// zirv-3.mp4 for 3; zirv-4.mp4 gives zirv-5.mp4 for 2.
std::string NextInSeries(const std::string& path, int n);

// One destination named on the command line.
struct OutputTarget {
  std::string option;         // "--wav"
  std::string path;           // as given; "-" is standard output
  bool streamAllowed = true;  // false: only a regular file will do (a video, a folder)
  bool folder = false;        // --frames: a folder that is empty or is made
};

// Checks every destination before the run: each can be written (its folder exists and takes
// files, it is not a folder, socket or other special file), no two are the same, and none is
// one of `inputs`. False with one line in `error` that names the option and the reason.
bool CheckOutputs(const std::vector<OutputTarget>& targets, const std::vector<std::string>& inputs,
                  std::string& error);

// True when `path` leads to this process's standard output ("-", or /dev/stdout and its
// like), so that console lines must go to standard error instead.
bool IsStandardOutput(const std::string& path);

// A private temporary file in `folder`: ".NAME.XXXXXX" followed by `suffix`, mode 0600,
// created exclusively and without following links. Gives the descriptor (and its name in
// `path`) or -1 with errno set.
int CreateTemporary(const std::string& folder, const std::string& name, const std::string& suffix,
                    std::string& path);

// The folder part and the last name of a path ("." and the path for a bare name).
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an output that was not committed is discarded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the destination: a stream in place, or a fresh temporary file beside it. With
  // `replaceExisting` false a file that appears under the name meanwhile is kept and Commit
  // fails. False with "cannot write PATH: reason" in `error`.
  bool Open(const std::string& path, std::string& error, bool replaceExisting = true);

  int fd() const { return fd_; }
  // The name the output has: the one asked for, or after Commit the next free one of its series
  // when someone took the asked one meanwhile (see renamedFrom).
  const std::string& path() const { return path_; }
  // The name asked for, when Commit had to take the next free one; empty otherwise.
  const std::string& renamedFrom() const { return renamedFrom_; }
  // Written in place (a pipe, terminal or device): nothing is renamed.
  bool streaming() const { return streaming_; }
  // In place but seekable (standard output redirected to a file): a header may be rewritten
  // at startOffset().
  bool seekable() const { return seekable_; }
  off_t startOffset() const { return startOffset_; }
  // The temporary file, for a tool (the encoder) that writes it by name; empty for a stream.
  const std::string& temporaryPath() const { return temporary_; }

  // Writes everything; false with errno set.
  bool WriteAll(const void* data, size_t bytes);
  // Completes the output: the file gets its name, a stream is closed (standard output only
  // flushed). False with "cannot write PATH: reason" in `error`; the output is discarded then.
  bool Commit(std::string& error);
  // Closes and removes the temporary file.
  void Discard();

 private:
  void Close();
  // Gives the temporary file its final name; 0 or -1 with errno.
  int Rename(const std::string& to) const;
  // The temporary file's name still holds the file made for it.
  bool TemporaryIsOurs() const;
  // The folder's path still leads to the folder the file was made in.
  bool FolderStillThere() const;

  struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
  };

  std::string path_;
  std::string temporary_;
  std::string renamedFrom_;
  int folderFd_ = -1;
  FileId made_;
  int fd_ = -1;
  bool ownsFd_ = true;
  bool streaming_ = false;
  bool seekable_ = false;
  off_t startOffset_ = 0;
  bool replaceExisting_ = true;
  int abruptEndSlot_ = -1;
};

}  // namespace zirv::host
