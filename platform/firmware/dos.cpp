#include "platform/firmware/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/firmware/bios.h"

namespace zirv::platform {

namespace {

// DOS's own function interrupt lives in the low memory set aside for the drivers.
constexpr pc::FarPtr kDosEntry{0x0000, 0x0500};

constexpr uint16_t kDosInvalidFunction = 1;
constexpr uint16_t kDosWriteFault = 29;
constexpr uint16_t kDosReadFault = 30;
constexpr uint16_t kDosSeekError = 25;

Dos& TheDos() { return *ActiveMachine().services().dos; }

char Capital(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Capital(a[i]) != Capital(b[i])) return false;
  }
  return true;
}

// ---- Interrupt 21h ----------------------------------------------------------------------

// The few functions a program may call by number: character and string output, the vector
// table, the version and the end of the program.

void CharacterOutput(pc::Registers& regs) {
  char c = char(regs.dx() & 0xFF);
  TheDos().Write(std::string_view(&c, 1));
  regs.setAl(uint8_t(c));
}

void StringOutput(pc::Registers& regs) {  // a string ending in '$' at DS:DX
  Machine& m = ActiveMachine();
  std::string text;
  for (uint32_t i = 0; i < 0x10000u; ++i) {
    char c = char(*m.At(uint32_t(regs.ds) * 16u + uint16_t(regs.dx() + i)));
    if (c == '$') break;
    text += c;
  }
  TheDos().Write(text);
  regs.setAl('$');
}

void SetVector(pc::Registers& regs) {
  ActiveMachine().SetVector(regs.al(), pc::FarPtr{regs.dx(), regs.ds});
}

void GetVersion(pc::Registers& regs) {
  regs.setAx(0x0005);  // version 5.0
  regs.setBx(0);
  regs.setCx(0);
}

void GetVector(pc::Registers& regs) {
  pc::FarPtr v = ActiveMachine().GetVector(regs.al());
  regs.setBx(v.offset);
  regs.es = v.segment;
}

void EndProgram(pc::Registers& regs) { pc::Halt(regs.al()); }

// By the number in AH; a number with no row fails with carry and the invalid function error.
struct Function {
  uint8_t number;
  const char* name;
  void (*run)(pc::Registers&);
};
constexpr Function kFunctions[] = {
    {0x02, "character output", CharacterOutput}, {0x09, "string output", StringOutput},
    {0x25, "set interrupt vector", SetVector},   {0x30, "get version", GetVersion},
    {0x35, "get interrupt vector", GetVector},   {0x4C, "end program", EndProgram},
};

void DosFunction(pc::Registers& regs) {
  regs.flags = uint16_t(regs.flags & ~pc::kCarryFlag);
  for (const Function& f : kFunctions) {
    if (f.number == regs.ah()) return f.run(regs);
  }
  regs.setAx(kDosInvalidFunction);
  regs.flags = uint16_t(regs.flags | pc::kCarryFlag);
}

}  // namespace

Dos::Dos(Machine& machine, const MachineConfig& config)
    : machine_(machine),
      arguments_(config.dosArguments),
      environment_(config.environment),
      driveC_(std::make_unique<DriveC>(config.driveC)) {
  consoleSink_ = [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
  Routine r;
  r.name = "dos";
  r.service = DosFunction;
  machine_.PlaceRoutine(kDosEntry, r);
  machine_.SetVector(0x21, kDosEntry);
  machine_.services().dos = this;
}

Dos::~Dos() {
  for (OpenFile& f : files_) {
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
  }
  if (machine_.services().dos == this) machine_.services().dos = nullptr;
}

// ---- Command line and environment -----------------------------------------------------------

std::string Dos::ParamStr(int index) const {
  if (index == 0) return kProgramPath;
  if (index < 0 || index > ParamCount()) return {};
  return arguments_[size_t(index - 1)];
}

std::string Dos::GetEnv(std::string_view name) const {
  // DOS keeps names in capitals (SET makes them so); a lookup in any case finds them.
  for (const auto& [key, value] : environment_) {
    if (SameName(key, name)) return value;
  }
  return {};
}

// ---- Console --------------------------------------------------------------------------------

void Dos::Write(std::string_view text) {
  transcript_.append(text);
  // On the screen as on a PC: through the BIOS's teletype.
  if (Bios* bios = machine_.services().bios) bios->WriteTeletype(text);
  if (consoleSink_) consoleSink_(text);
}

char Dos::ReadKey() {
  if (pendingScanCode_) {
    pendingScanCode_ = false;
    return char(scanCode_);
  }
  Bios* bios = machine_.services().bios;
  // DOS waits with interrupts enabled, whatever the caller had, and gives the caller's flag
  // back afterwards.
  uint16_t callerFlags = machine_.flags();
  machine_.EnableInterrupts();
  uint16_t key = 0;
  while (!bios->TakeKey(key)) {
    if (keyWaitHook_) {
      keyWaitHook_();
      machine_.CheckInterrupts();
      if (bios->TakeKey(key)) break;
    }
    machine_.WaitForEvent();
  }
  machine_.SetFlags(callerFlags);
  uint8_t character = uint8_t(key);
  if (character == 0x00 || character == 0xE0) {
    pendingScanCode_ = true;
    scanCode_ = uint8_t(key >> 8);
    return 0;
  }
  return char(character);
}

// ---- Files ----------------------------------------------------------------------------------

Dos::OpenFile* Dos::FileFor(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kHandleCount) return nullptr;
  OpenFile& f = files_[handle];
  return f.fd >= 0 ? &f : nullptr;
}

uint16_t Dos::Enter(DriveC::Opened opened, bool writable, uint16_t& handle) {
  handle = 0;
  if (opened.error) return opened.error;
  for (uint16_t h = kFirstFileHandle; h < kHandleCount; ++h) {
    if (files_[h].fd < 0) {
      files_[h].fd = opened.fd;
      files_[h].writable = writable;
      handle = h;
      return 0;
    }
  }
  close(opened.fd);
  return pc::kDosTooManyOpenFiles;
}

uint16_t Dos::Create(std::string_view path, uint16_t& handle) {
  return Enter(driveC_->Create(path), true, handle);
}

uint16_t Dos::Open(std::string_view path, uint16_t& handle) {
  return Enter(driveC_->Open(path), false, handle);
}

uint16_t Dos::Close(uint16_t handle) {
  OpenFile* f = FileFor(handle);
  if (!f) return pc::kDosInvalidHandle;
  close(f->fd);
  f->fd = -1;
  return 0;
}

uint16_t Dos::Read(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  OpenFile* f = FileFor(handle);
  if (!f) return pc::kDosInvalidHandle;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = read(f->fd, bytes + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kDosReadFault;
    if (n == 0) break;  // the end of the file: fewer bytes, and no error
    done = uint16_t(done + n);
  }
  return 0;
}

uint16_t Dos::Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  if (handle == 1 || handle == 2) {  // standard output and standard error: the console
    Write(std::string_view(static_cast<const char*>(buffer), count));
    done = count;
    return 0;
  }
  OpenFile* f = FileFor(handle);
  if (!f) return pc::kDosInvalidHandle;
  if (!f->writable) return pc::kDosAccessDenied;
  if (count == 0) {
    // Writing nothing sets the file's end at the current position, as DOS does.
    off_t here = lseek(f->fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(f->fd, here) != 0) return kDosWriteFault;
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = write(f->fd, bytes + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;
    if (n < 0) return kDosWriteFault;
    if (n == 0) break;
    done = uint16_t(done + n);
  }
  // A full disk is no error to DOS: the caller sees that fewer bytes were written.
  return 0;
}

uint16_t Dos::Seek(uint16_t handle, int32_t offset, pc::SeekOrigin origin, uint32_t& position) {
  OpenFile* f = FileFor(handle);
  if (!f) return pc::kDosInvalidHandle;
  int64_t base = 0;
  switch (origin) {
    case pc::SeekOrigin::Start:
      break;
    case pc::SeekOrigin::Current:
      base = lseek(f->fd, 0, SEEK_CUR);
      break;
    case pc::SeekOrigin::End: {
      struct stat st;
      base = fstat(f->fd, &st) == 0 ? int64_t(st.st_size) : -1;
      break;
    }
    default:
      return kDosInvalidFunction;
  }
  if (base < 0) return kDosSeekError;
  int64_t target = base + offset;
  // DOS positions are 32-bit; one before the start or past 4 GB is refused rather than
  // wrapped to a place a later write would fill with a huge file.
  if (target < 0 || target > int64_t(0xFFFFFFFFu)) return kDosSeekError;
  if (lseek(f->fd, off_t(target), SEEK_SET) < 0) return kDosSeekError;
  position = uint32_t(target);
  return 0;
}

uint16_t Dos::Delete(std::string_view path) { return driveC_->Delete(path); }

}  // namespace zirv::platform

// ---- The program's calls ----------------------------------------------------------------------

namespace zirv::pc {

using platform::ActiveMachine;
using platform::TheDos;

int ParamCount() { return TheDos().ParamCount(); }
std::string ParamStr(int index) { return TheDos().ParamStr(index); }
std::string GetEnv(std::string_view name) { return TheDos().GetEnv(name); }
void WriteChar(char c) { TheDos().Write(std::string_view(&c, 1)); }
void WriteText(std::string_view text) { TheDos().Write(text); }
void WriteLine(std::string_view text) {
  // One call, so the line and its end reach the console together.
  std::string line(text);
  line += '\n';
  TheDos().Write(line);
}
char ReadKey() { return TheDos().ReadKey(); }

uint16_t DosCreate(std::string_view path, uint16_t& handle) {
  return TheDos().Create(path, handle);
}
uint16_t DosOpen(std::string_view path, uint16_t& handle) { return TheDos().Open(path, handle); }
uint16_t DosClose(uint16_t handle) { return TheDos().Close(handle); }
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  return TheDos().Read(handle, buffer, count, done);
}
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  return TheDos().Write(handle, buffer, count, done);
}
uint16_t DosSeek(uint16_t handle, int32_t offset, SeekOrigin origin, uint32_t& position) {
  return TheDos().Seek(handle, offset, origin, position);
}
uint16_t DosDelete(std::string_view path) { return TheDos().Delete(path); }

}  // namespace zirv::pc
