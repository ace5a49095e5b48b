// zirv-icon-maker ZIRV FOLDER
//
// Runs ZIRV (the built program) headless to one picture of the credits scene and writes the
// desktop icon from it: FOLDER/NxN/zirv.png for every size of the icon theme's folders. The
// icon is the gem in its ring at the top of the credits picture, scaled by area. The picture
// was drawn for square pixels (its preview shows it so), and the icon keeps them: the gem
// stays round.
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The moment of the picture and the square cut from it, in VGA pixels of the 320x200 screen.
constexpr const char* kMoment = "130";
constexpr const char* kMomentEnd = "130.02";
constexpr double kCutLeft = 30;
constexpr double kCutTop = 4;
constexpr double kCutWidth = 64;
constexpr double kCutHeight = kCutWidth;
constexpr int kSizes[] = {32, 48, 64, 128, 256};

struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;  // three a pixel
};

int Fail(const std::string& line) {
  std::fprintf(stderr, "zirv-icon-maker: %s\n", line.c_str());
  return 1;
}

// The program's own environment less the host's card settings, so that the picture is the
// same on every host.
std::vector<char*> CleanEnvironment() {
  std::vector<char*> kept;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "BLASTER=", 8) == 0 || std::strncmp(*e, "ULTRASND=", 9) == 0) continue;
    kept.push_back(*e);
  }
  kept.push_back(nullptr);
  return kept;
}

// Runs the program to the picture; its console goes to `log`.
bool RenderPicture(const std::string& zirv, const std::string& work, const std::string& log,
                   std::string& error) {
  const std::string driveC = work + "/c";
  const std::string frames = work + "/frames";
  std::vector<std::string> args = {zirv,       "--headless", "--card", "gus",       "--drive-c",
                                   driveC,     "--start",    kMoment,  "--seconds", kMomentEnd,
                                   "--frames", frames,       "--",     "-gus"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> environment = CleanEnvironment();
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, zirv.c_str(), &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = "cannot run " + zirv + ": " + std::strerror(spawned);
    return false;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = zirv + " did not render the picture (its output is in " + log + ")";
    return false;
  }
  return true;
}

bool ReadRgb(const std::string& path, Rgb& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture.width = int(image.width);
  picture.height = int(image.height);
  picture.bytes.assign(PNG_IMAGE_SIZE(image), 0);
  const bool read = png_image_finish_read(&image, nullptr, picture.bytes.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return read;
}

bool WriteRgb(const std::string& path, const Rgb& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.width);
  image.height = png_uint_32(picture.height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, picture.bytes.data(), 0, nullptr) != 0;
}

// How much of source cell [i, i + 1) the span [from, to) covers.
double Overlap(double from, double to, int i) {
  return std::max(0.0, std::min(to, double(i + 1)) - std::max(from, double(i)));
}

// The cut, `size` pixels square: each icon pixel the average of the screen pixels under it,
// weighted by how much of each it covers.
Rgb Cut(const Rgb& screen, int size) {
  Rgb icon;
  icon.width = icon.height = size;
  icon.bytes.assign(size_t(size) * size_t(size) * 3u, 0);
  const double stepX = kCutWidth / size;
  const double stepY = kCutHeight / size;
  for (int y = 0; y < size; ++y) {
    const double top = kCutTop + y * stepY;
    const double bottom = top + stepY;
    for (int x = 0; x < size; ++x) {
      const double left = kCutLeft + x * stepX;
      const double right = left + stepX;
      double sum[3] = {0, 0, 0};
      double weight = 0;
      for (int sy = int(top); sy < int(std::ceil(bottom)) && sy < screen.height; ++sy) {
        const double wy = Overlap(top, bottom, sy);
        for (int sx = int(left); sx < int(std::ceil(right)) && sx < screen.width; ++sx) {
          const double w = wy * Overlap(left, right, sx);
          const uint8_t* p = &screen.bytes[(size_t(sy) * size_t(screen.width) + size_t(sx)) * 3];
          for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
          weight += w;
        }
      }
      uint8_t* out = &icon.bytes[(size_t(y) * size_t(size) + size_t(x)) * 3];
      for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::lround(weight > 0 ? sum[c] / weight : 0));
    }
  }
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: zirv-icon-maker ZIRV FOLDER");
  const std::string zirv = argv[1];
  const std::string folder = argv[2];
  const std::string work = folder + "/work";
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  std::filesystem::create_directories(work + "/c", ignored);
  std::string error;
  if (!RenderPicture(zirv, work, folder + "/render.log", error)) return Fail(error);
  Rgb screen;
  const std::string first = work + "/frames/frame-000000.png";
  if (!ReadRgb(first, screen) || screen.width != 320 || screen.height != 200) {
    return Fail("cannot read the rendered picture " + first);
  }
  for (int size : kSizes) {
    const std::string theme = folder + "/" + std::to_string(size) + "x" + std::to_string(size);
    std::filesystem::create_directories(theme, ignored);
    if (!WriteRgb(theme + "/zirv.png", Cut(screen, size))) {
      return Fail("cannot write " + theme + "/zirv.png");
    }
  }
  std::filesystem::remove_all(work, ignored);
  return 0;
}
