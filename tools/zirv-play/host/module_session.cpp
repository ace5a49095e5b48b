/*
 * Carries one module file from the host's disk into a run of the player on a virtual PC. Prepare
 * comes first: it reads and checks the file, notes the rows that jump out of the song and puts a
 * copy into a temporary folder; Run then mounts that folder as drive C and starts the program on
 * the copy. The two share the folder, the DOS name and the song rules held in the session, and the
 * destructor removes the folder. Run hands its orders to the program, and gets the load result
 * back, through the global programRun. Each failure comes back as false with a one-line reason.
 */
#include "tools/zirv-play/host/module_session.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/face.h"
#include "player/module_loader.h"
#include "player/module_model.h"
#include "tools/zirv-play/host/module_copy.h"
#include "tools/zirv-play/host/module_layout.h"
#include "tools/zirv-play/program/player_program.h"

namespace zirv::play {

namespace {

std::string LoadErrorReason(uint16_t loadError) {
  switch (loadError) {
    case player::LoadTooManyChannels:
      return "its tag gives no channel count from 1 to 32";
    case player::LoadBadFile:
      return "not a module the player reads (shorter than 1,084 bytes, or an order entry "
             "above 127)";
    case player::LoadStoreFull:
      return "its patterns do not fit the extended-memory pattern store";
    default:
      return "load error " + std::to_string(loadError);
  }
}

std::string RuntimeErrorReason(uint16_t code) {
  switch (code) {
    case 100:
      return "the file ends inside its pattern or sample data (runtime error 100)";
    case 203:
      return "the virtual PC ran out of memory (runtime error 203)";
    default:
      return "the player ended with runtime error " + std::to_string(code);
  }
}

// A file too short to hold the text at that place simply does not match.
bool BytesAt(const std::vector<uint8_t>& bytes, size_t at, const char* text) {
  const size_t length = std::strlen(text);
  return bytes.size() >= at + length && std::memcmp(bytes.data() + at, text, length) == 0;
}

// The module formats of later trackers, known by their signatures: the player reads none of
// them, and saying which one it is helps more than a load error.
std::string OtherFormat(const std::vector<uint8_t>& bytes) {
  if (BytesAt(bytes, 0, "Extended Module: ")) return "an Extended Module (XM) file";
  if (BytesAt(bytes, 0x2C, "SCRM")) return "an S3M module file";
  if (BytesAt(bytes, 0, "IMPM")) return "an IT module file";
  return "";
}

bool NameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Drops what is not a plain letter, digit, underscore or hyphen, and puts the rest in capitals.
// The length counts kept characters, not those read.
std::string Kept(const std::string& text, size_t length) {
  std::string out;
  for (char c : text) {
    if (!NameCharacter(c)) continue;
    out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (out.size() == length) break;
  }
  return out;
}

}  // namespace

// "my song.final.mod" becomes MYSONGFI.MOD: the blank and the inner dot fall away before the cut
// to eight. A name with nothing left to keep becomes MODULE.
std::string DosNameFor(const std::string& hostFile) {
  const std::filesystem::path path(hostFile);
  std::string stem = Kept(path.stem().string(), 8);
  // The extension comes with its dot, which Kept drops; it is put back when the two are joined.
  std::string extension = Kept(path.extension().string(), 3);
  if (stem.empty()) stem = "MODULE";
  return extension.empty() ? stem : stem + "." + extension;
}

ModuleSession::ModuleSession(std::string hostFile) : hostFile_(std::move(hostFile)) {}

// An empty driveC_ means no folder was made. The error_code form is used so that a failed removal
// does not throw out of the destructor.
ModuleSession::~ModuleSession() {
  if (driveC_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(driveC_, ignored);
}

// `reason` must be empty on entry, since the checks on the file's kind and size signal a refusal
// by filling it.
bool ModuleSession::ReadModule(std::string& reason) {
  // Opened without waiting (a FIFO would block until a writer came) and looked at before a
  // byte is read: only a regular file of a size the loader can read is a module.
  int fd = open(hostFile_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::string("cannot read it: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file examined is the very one read below.
  if (fstat(fd, &st) != 0) {
    reason = std::string("cannot read it: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    reason = "is a folder, not a module file";
  } else if (!S_ISREG(st.st_mode)) {
    reason = "is not a regular file (a pipe or device is no module file)";
  } else if (uint64_t(st.st_size) > player::kLargestModuleBytes) {
    reason = "is " + std::to_string(st.st_size) +
             " bytes, more than the largest module the "
             "player reads (" +
             std::to_string(player::kLargestModuleBytes) + " bytes)";
  }
  if (!reason.empty()) {
    close(fd);
    return false;
  }
  // The size is fixed here: bytes added to the file later are not read, and a file that shrinks
  // meanwhile ends in the "it got shorter" refusal.
  bytes_.resize(size_t(st.st_size));
  size_t done = 0;
  while (done < bytes_.size()) {
    ssize_t n = read(fd, bytes_.data() + done, bytes_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = std::string("cannot read it: ") + (n < 0 ? std::strerror(errno) : "it got shorter");
      close(fd);
      return false;
    }
    done += size_t(n);
  }
  close(fd);
  // Comes before any look at the layout, so these formats are refused even when the file is to be
  // handed over as it is.
  if (const std::string format = OtherFormat(bytes_); !format.empty()) {
    reason = format + ": zirv-play reads MOD files";
    return false;
  }
  return true;
}

bool ModuleSession::Prepare(std::string& reason, bool asIs) {
  if (!ReadModule(reason)) return false;
  PreparedCopy prepared = PrepareCopy(bytes_, asIs);
  if (!prepared.refusal.empty()) {
    reason = prepared.refusal;
    return false;
  }
  copyNote_ = prepared.note;
  // With `asIs` the copy may be shorter than a head, and ReadLayout would then read past its end.
  if (prepared.bytes.size() >= kShortHeadBytes) {
    // Taken from the prepared copy rather than bytes_, because a rewritten tag or added padding
    // changes what the player will see.
    for (uint16_t row : RowsLeavingTheSong(prepared.bytes, ReadLayout(prepared.bytes))) {
      rules_.leavesSong.set(row);
    }
  }
  const std::vector<uint8_t>& bytes = prepared.bytes;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zirv-play-XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs a writable, zero-terminated
  // buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    reason = std::string("cannot make a folder for drive C: ") + std::strerror(errno);
    return false;
  }
  // Set as soon as the folder exists, so that the destructor removes it even if the copying below
  // fails.
  driveC_ = name.data();
  dosName_ = DosNameFor(hostFile_);
  // The folder is new and ours alone; the copy is still made without following a link.
  const std::string copy = driveC_ + "/" + dosName_;
  int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  size_t done = 0;
  while (fd >= 0 && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, and the message below needs one.
      if (n == 0) errno = ENOSPC;
      break;
    }
    done += size_t(n);
  }
  // Saved before close can overwrite it.
  int error = errno;
  if (fd >= 0 && close(fd) != 0 && done == bytes.size()) {
    error = errno;
    done = 0;
  }
  if (fd < 0 || done < bytes.size()) {
    reason = std::string("cannot copy it onto drive C (") + driveC_ + "): " + std::strerror(error);
    return false;
  }
  return true;
}

// Without `playback` the machine has no sound card, no drivers and no time limit; with it, the
// card, the limit and the attach and detach hooks come from there. Needs the folder and name that
// Prepare sets.
bool ModuleSession::Run(void (*whileLoaded)(), std::string& reason, const PlaybackSetup* playback) {
  platform::MachineConfig config;
  config.driveC = driveC_;
  config.cards.clear();
  if (playback) {
    config.cards.push_back(playback->card);
    config.environment = platform::CardsEnvironment(config.cards);
  }
  std::unique_ptr<platform::Machine> machine;
  try {
    machine = platform::PowerOn(config);
  } catch (const std::exception& e) {
    reason = std::string("cannot start the virtual PC: ") + e.what();
    return false;
  }
  // The program's console (its bells and runtime error lines) stays inside the virtual PC;
  // what went wrong is told in one line by the caller.
  platform::SetConsoleSink(*machine, [](std::string_view) {});
  if (playback) {
    // Zero or negative seconds set no limit.
    if (playback->seconds > 0) {
      machine->SetTimeLimit(
          platform::Ticks(std::llround(playback->seconds * double(platform::kPitHz))));
    }
    // A refused attach ends the run before the program starts, and detach is not called.
    if (playback->attach && !playback->attach(*machine, reason)) return false;
  }

  using program::programRun;
  program::songRules = rules_;
  // Clears whatever an earlier run left behind; it must come before the fields are filled in and
  // the program starts.
  programRun = program::ProgramRun{};
  programRun.dosPath = "C:\\" + dosName_;
  programRun.whileLoaded = whileLoaded;
  // Starts as a failure, so a program that ends without reporting a load is not taken for a
  // success.
  programRun.loadError = player::LoadBadFile;
  programRun.withDrivers = playback != nullptr;
  uint16_t exitCode = 0;
  bool timeUp = false;
  try {
    exitCode = platform::RunProgram(*machine, program::PlayerProgram);
  } catch (const platform::MachineStopped& stopped) {
    // Detaches here because the stop skips the rest of the try block; timeUp then keeps the later
    // detach from running a second time.
    if (playback && playback->detach) playback->detach(*machine);
    // The time limit of a playback is its regular end; anything else stops the run.
    if (!playback || !stopped.message.empty() || stopped.hostExitCode != 0) {
      stopLine_ = stopped.message;
      reason = "the virtual PC stopped: " + stopped.message;
      return false;
    }
    timeUp = true;
  }
  if (playback && playback->detach && !timeUp) playback->detach(*machine);
  // Asked first because the load result means nothing until the load has ended; the preset
  // LoadBadFile would blame the file.
  if (timeUp && !programRun.loadEnded) {
    reason = "the time limit came before the module was loaded";
    return false;
  }
  // The exit code goes before loadError for the same reason: a runtime error during loading may
  // leave the preset value standing, and code 100 tells more than "not a module".
  if (exitCode != 0) {
    reason = RuntimeErrorReason(exitCode);
    return false;
  }
  if (programRun.loadError != player::LoadOk) {
    reason = LoadErrorReason(programRun.loadError);
    return false;
  }
  return true;
}

}  // namespace zirv::play
