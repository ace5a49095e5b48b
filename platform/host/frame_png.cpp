/*
 * Writes 256-colour pictures as palette PNG files. Each picture is encoded into a ".partial" file
 * beside its target and renamed once it is complete, so the final name never shows a half-written
 * picture. SaveScreenshot uses this for a pair of pictures under the first free number, and
 * FramePngWriter for one numbered file per frame. The writer's Open must come before its first
 * Frame; the paths it collects are what Discard removes if the output is not kept.
 */
#include "platform/host/frame_png.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/host/terminal_mode.h"
#include "platform/machine/machine.h"

namespace zirv::host {

namespace {

// Shared by EncodePng and the error callback through libpng's error pointer: where to jump back
// to, and the text to report there.
struct PngFailure {
  jmp_buf jump;
  char message[200] = "";
};

// libpng does not allow an error handler to return, so this one jumps back into EncodePng. The
// text is copied first, cut to 199 characters if longer.
void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  longjmp(failure->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything libpng needs, kept out of the function that calls setjmp so that no object with
// a destructor lives across the jump.
bool EncodePng(std::FILE* file, const uint8_t* pixels, int width, int height,
               const uint8_t* dac, char* message, size_t messageSize) {
  PngFailure failure;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError,
                                            OnPngWarning);
  if (!png) {
    std::snprintf(message, messageSize, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 on the first pass and 1 after OnPngError jumps, so one branch cleans up for a
  // missing info structure and for any later libpng error. Both pointers are set before setjmp and
  // not changed until the end, so their values still hold after the jump.
  if (!info || setjmp(failure.jump)) {
    std::snprintf(message, messageSize, "%s", failure.message[0] ? failure.message : "png error");
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  // Palette pictures compress best unfiltered; a low level keeps a whole show quick to write.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    palette[i].red = DacTo8Bit(dac[i * 3 + 0]);
    palette[i].green = DacTo8Bit(dac[i * 3 + 1]);
    palette[i].blue = DacTo8Bit(dac[i * 3 + 2]);
  }
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * size_t(width)));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string ErrnoText() { return std::strerror(errno); }

// lstat does not follow links, so a link whose target is gone still counts as a name in use.
bool FileExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Makes `folder` and any missing parents; tells whether the last one was made here.
bool MakeFolders(const std::string& folder, bool& created, std::string& error) {
  created = false;
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    error = folder + " is not a folder";
    return false;
  }
  size_t slash = folder.find_last_of('/');
  // Parents come first: "a/b/c" tries "a/b", which tries "a". A name without a slash, or with only
  // the leading one, ends the recursion. What was made for the parents is not passed on to the
  // caller.
  if (slash != std::string::npos && slash > 0) {
    bool parentCreated = false;
    if (!MakeFolders(folder.substr(0, slash), parentCreated, error)) return false;
  }
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    error = "cannot make the folder " + folder + ": " + ErrnoText();
    return false;
  }
  created = true;
  return true;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* dac, std::string& error) {
  // In the same folder, so the rename stays on one file system and replaces an older picture in
  // one step.
  std::string temporary = path + ".partial";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    error = "cannot write " + path + ": " + ErrnoText();
    return false;
  }
  char message[200] = "";
  bool ok = EncodePng(file, pixels, width, height, dac, message, sizeof message);
  if (ok && std::fflush(file) != 0) {
    ok = false;
    std::snprintf(message, sizeof message, "%s", ErrnoText().c_str());
  }
  // fclose stands first in the condition so that the file is closed even after a failed encode;
  // its own error counts only when nothing failed before.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    std::snprintf(message, sizeof message, "%s", ErrnoText().c_str());
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    std::snprintf(message, sizeof message, "%s", ErrnoText().c_str());
  }
  if (!ok) {
    std::remove(temporary.c_str());
    // libpng reports a failed write as a generic message; the errno says more.
    error = "cannot write " + path + ": " + message;
    return false;
  }
  return true;
}

std::vector<uint8_t> UpscaleAspect4x(const uint8_t* pixels) {
  std::vector<uint8_t> out(size_t(kUpscaledWidth) * kUpscaledHeight);
  for (int y = 0; y < kUpscaledHeight; ++y) {
    // Output row y shows source row floor(y * 200 / 960): 4.8 rows each, as 5,5,5,5,4.
    int source = y * kScreenHeight / kUpscaledHeight;
    const uint8_t* in = pixels + size_t(source) * kScreenWidth;
    uint8_t* row = out.data() + size_t(y) * kUpscaledWidth;
    // Palette indexes are repeated, not blended, so the enlarged picture uses the same palette as
    // the original.
    for (int x = 0; x < kScreenWidth; ++x) std::memset(row + x * 4, in[x], 4);
  }
  return out;
}

bool SaveScreenshot(const std::string& folder, const uint8_t* pixels, const uint8_t* dac,
                    std::string& saved, std::string& error) {
  std::string base = folder.empty() ? std::string(".") : folder;
  if (base.back() != '/') base += '/';
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "zirv-%04d", n);
    std::string small = base + name + ".png";
    std::string large = base + name + "-4x.png";
    // A number is free only when both names are. If the large picture then fails, the small one is
    // removed, so no half of a pair stays behind.
    if (FileExists(small) || FileExists(large)) continue;
    if (!WriteIndexedPng(small, pixels, kScreenWidth, kScreenHeight, dac, error)) return false;
    std::vector<uint8_t> big = UpscaleAspect4x(pixels);
    if (!WriteIndexedPng(large, big.data(), kUpscaledWidth, kUpscaledHeight, dac, error)) {
      std::remove(small.c_str());
      return false;
    }
    saved = small + " and " + large;
    return true;
  }
  error = "no free screenshot name left in " + base;
  return false;
}

// ---- FramePngWriter -----------------------------------------------------------------------

FramePngWriter::FramePngWriter(std::string folder) : folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

FramePngWriter::~FramePngWriter() {
  if (!finished_) Discard();
}

// Index 42 gives "frame-000042.png"; from 1000000 on the name grows longer instead of being cut.
std::string FramePngWriter::FrameName(uint64_t index) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(index));
  return name;
}

bool FramePngWriter::Open(std::string& error) {
  std::string why;
  if (!MakeFolders(folder_, createdFolder_, why)) {
    error = "--frames: " + why;
    return false;
  }
  // A probe file shows now, before the run, whether the folder takes files.
  std::string probe = folder_ + "/.zirv-probe-" + std::to_string(getpid());
  std::FILE* file = std::fopen(probe.c_str(), "wb");
  if (!file) {
    error = "--frames: cannot write into " + folder_ + ": " + ErrnoText();
    // Only a folder made by this call is removed again. Clearing the flag keeps the Discard in the
    // destructor from trying once more.
    if (createdFolder_) rmdir(folder_.c_str());
    createdFolder_ = false;
    return false;
  }
  std::fclose(file);
  std::remove(probe.c_str());
  return true;
}

void FramePngWriter::Frame(platform::Ticks, const uint8_t* pixels, const uint8_t* dac) {
  // A path joins files_ only after its write succeeded, so the size is the next number and the
  // names run from 0 without gaps.
  std::string path = folder_ + "/" + FrameName(files_.size());
  std::string error;
  // A second Ctrl+C in the middle of a write takes the unfinished file along.
  int slot = AddAbruptEndFile(path + ".partial");
  bool ok = WriteIndexedPng(path, pixels, kScreenWidth, kScreenHeight, dac, error);
  // Taken off the list before the throw below, so the slot is given back on failure as well.
  RemoveAbruptEndFile(slot);
  if (!ok) {
    throw platform::MachineStopped{1, "zirv: --frames: " + error};
  }
  files_.push_back(path);
}

// Leaves the list empty and both flags settled, so a second call removes nothing and the
// destructor does not call it again.
void FramePngWriter::Discard() {
  for (const std::string& path : files_) std::remove(path.c_str());
  files_.clear();
  if (createdFolder_) rmdir(folder_.c_str());  // only when empty, as it was made
  createdFolder_ = false;
  finished_ = true;
}

}  // namespace zirv::host
