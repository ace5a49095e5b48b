/*
 * Writes 8-bit palette pictures as PNG files through libpng, for screenshots and for whole runs of
 * frames. Both go through WriteIndexedPng, which opens an OutputFile, lets EncodePng fill it and
 * commits it. Errors inside libpng jump back into EncodePng, which turns them into a message.
 * SaveScreenshot writes the picture twice, plain and enlarged, under one number. FramePngWriter
 * remembers each frame file and each folder it made, and removes them all unless Finish was called
 * before Discard or the destructor.
 */
#include "front/native/frame_png.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "front/core/output_file.h"
#include "platform/face.h"

namespace zirv::host {

namespace {

// Lives on EncodePng's stack and is handed to libpng twice, as the error pointer and as the write
// pointer, so each callback reaches the same record.
struct PngFailure {
  jmp_buf jump;
  char message[200] = "";
  OutputFile* out = nullptr;
  int writeError = 0;  // the errno of a failed write: libpng's own words for it say less
};

void OnPngWrite(png_structp png, png_bytep data, size_t length) {
  auto* failure = static_cast<PngFailure*>(png_get_io_ptr(png));
  if (!failure->out->WriteAll(data, length)) {
    // Saved first, because png_error does not return: it ends in OnPngError's jump.
    failure->writeError = errno;
    png_error(png, "write failed");
  }
}

// Given as an empty function and not as null, for which libpng would use its own flush and take
// the write pointer for a FILE.
void OnPngFlush(png_structp) {}

// libpng requires that an error handler does not return. The text is copied before the jump, cut
// to fit the array.
void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  longjmp(failure->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything libpng needs, kept out of the function that calls setjmp so that no object with
// a destructor lives across the jump.
bool EncodePng(OutputFile& file, const uint8_t* pixels, int width, int height, const uint8_t* dac,
               char* message, size_t messageSize) {
  PngFailure failure;
  failure.out = &file;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  if (!png) {
    std::snprintf(message, messageSize, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 the first time and 1 when OnPngError jumps back, so a missing info struct and
  // every later error end in this one branch. `png` and `info` are not changed between setjmp and
  // a jump, so their values still hold here.
  if (!info || setjmp(failure.jump)) {
    if (failure.writeError != 0) {
      std::snprintf(message, messageSize, "%s", std::strerror(failure.writeError));
    } else {
      std::snprintf(message, messageSize, "%s", failure.message[0] ? failure.message : "png error");
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &failure, OnPngWrite, OnPngFlush);
  // Palette pictures compress best unfiltered; a low level keeps a whole show quick to write.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  // Depth 8 with a palette means that one byte is one pixel, its value being the colour number, so
  // the caller's rows can be written as they are.
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    // Three bytes per colour: red, green, blue. A DAC value of 32 becomes 128 + 2 = 130.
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

bool FileExists(const std::string& path) {
  struct stat st {};
  // lstat looks at the name itself, so a link whose target is gone still counts as taken.
  return lstat(path.c_str(), &st) == 0;
}

// Makes `folder` and any missing parents; `created` gets each folder made here, outermost
// first, so that a failed run can take them away again.
bool MakeFolders(const std::string& folder, std::vector<std::string>& created, std::string& error) {
  struct stat st {};
  if (lstat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    error = Shown(folder) + " is not a folder";
    return false;
  }
  size_t slash = folder.find_last_of('/');
  // The recursion ends at a folder that exists, at a name without a slash, or just below the root.
  // For a/b/c with only a present, it makes a/b first and then a/b/c.
  if (slash != std::string::npos && slash > 0) {
    if (!MakeFolders(folder.substr(0, slash), created, error)) return false;
  }
  if (mkdir(folder.c_str(), 0777) != 0) {
    error = "cannot make the folder " + Shown(folder) + ": " + ErrnoText();
    return false;
  }
  // Noted only after mkdir succeeded, so a folder that was there before is never on the list for
  // removal.
  created.push_back(folder);
  return true;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* dac, std::string& error, bool replaceExisting) {
  OutputFile file;
  if (!file.Open(path, error, replaceExisting)) return false;
  char message[200] = "";
  // On failure the file is left uncommitted, so no partial picture appears under `path`.
  if (!EncodePng(file, pixels, width, height, dac, message, sizeof message)) {
    error = "cannot write " + Shown(path) + ": " + message;
    return false;
  }
  return file.Commit(error);
}

void ScaleNearest(const uint8_t* pixels, int width, int height, uint8_t* out) {
  // One output row per source row is made; the rows that repeat it are copies.
  int previous = -1;
  for (int y = 0; y < height; ++y) {
    // 64 bits keep the product from overflowing for large sizes. At height 960, y = 4 gives 800 /
    // 960 = 0 and y = 5 gives 1000 / 960 = 1, so the first source row fills five output rows.
    int source = int(int64_t(y) * kScreenHeight / height);
    uint8_t* row = out + size_t(y) * size_t(width);
    if (source == previous) {
      // There is a row above to copy: `previous` starts at -1, which no source row equals, so row
      // 0 is always built from the source.
      std::memcpy(row, row - width, size_t(width));
      continue;
    }
    previous = source;
    const uint8_t* in = pixels + size_t(source) * kScreenWidth;
    for (int x = 0; x < width; ++x) row[x] = in[int64_t(x) * kScreenWidth / width];
  }
}

std::vector<uint8_t> UpscaleAspect4x(const uint8_t* pixels) {
  std::vector<uint8_t> out(size_t(kUpscaledWidth) * kUpscaledHeight);
  ScaleNearest(pixels, kUpscaledWidth, kUpscaledHeight, out.data());
  return out;
}

bool SaveScreenshot(const std::string& folder, const uint8_t* pixels, const uint8_t* dac,
                    std::string& saved, std::string& error) {
  // An empty folder becomes "./", "shots" becomes "shots/", and a name that already ends in a
  // slash stays as it is.
  std::string base = folder.empty() ? std::string(".") : folder;
  if (base.back() != '/') base += '/';
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "zirv-%04d", n);
    std::string small = base + name + ".png";
    std::string large = base + name + "-4x.png";
    // Either name being taken rules the number out, so the two files of a screenshot share a
    // number and neither meets an older picture.
    if (FileExists(small) || FileExists(large)) continue;
    // Passing false for replaceExisting also covers a file that appears between the check above
    // and this write.
    if (!WriteIndexedPng(small, pixels, kScreenWidth, kScreenHeight, dac, error, false))
      return false;
    std::vector<uint8_t> big = UpscaleAspect4x(pixels);
    if (!WriteIndexedPng(large, big.data(), kUpscaledWidth, kUpscaledHeight, dac, error, false)) {
      // The pair is saved whole or not at all; this also frees the number for the next attempt.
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

std::string FramePngWriter::FrameName(uint64_t index) {
  char name[40];
  // Six digits are the least, not the most: index 1000000 gives frame-1000000.png, which no longer
  // sorts by name after frame-999999.png.
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(index));
  return name;
}

bool FramePngWriter::Open(std::string& error) {
  std::string why;
  if (!MakeFolders(folder_, createdFolders_, why)) {
    error = "--frames: " + why;
    // MakeFolders may have made some parents before it failed. The message is built first, as
    // rmdir can change errno.
    RemoveCreatedFolders();
    return false;
  }
  // A probe file shows now, before the run, whether the folder takes files.
  std::string probe;
  int fd = CreateTemporary(folder_, "zirv-probe", "", probe);
  if (fd < 0) {
    error = "--frames: cannot write into " + Shown(folder_) + ": " + ErrnoText();
    RemoveCreatedFolders();
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

void FramePngWriter::Frame(const platform::Picture& picture) {
  // The count of frames already written is the next number, so the names run from 0 without gaps.
  // A file of that name from before is replaced.
  std::string path = folder_ + "/" + FrameName(files_.size());
  std::string error;
  if (!WriteIndexedPng(path, picture.pixels, kScreenWidth, kScreenHeight, picture.dac, error)) {
    throw platform::MachineStopped{1, "zirv: --frames: " + error};
  }
  // Added once the file is complete; a frame that failed is not on the list that Discard deletes.
  files_.push_back(path);
}

// rmdir refuses a folder that holds anything, and its result is ignored, so a folder into which
// something else was put stays.
void FramePngWriter::RemoveCreatedFolders() {
  // Innermost first, and only while empty, as they were made.
  for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it) rmdir(it->c_str());
  createdFolders_.clear();
}

void FramePngWriter::Discard() {
  // Files go before folders, since a folder that still holds frames could not be removed. Setting
  // finished_ at the end keeps the destructor from doing this again.
  for (const std::string& path : files_) std::remove(path.c_str());
  files_.clear();
  RemoveCreatedFolders();
  finished_ = true;
}

}  // namespace zirv::host
