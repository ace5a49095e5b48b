// zirv-picture-generator OUT.cpp PREVIEW_DIR: the picture shown with the credits, a tall
// emblem (a gem held in a ring on a twisted golden staff over a stepped foot), ray-marched
// from distance functions, shaded into two colour ramps and outlined like a drawing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "png_writer.h"
#include "source_writer.h"

namespace zirv::content {
namespace {

constexpr int kWidth = 62, kHeight = 200;
constexpr int kFirstColour = 80;
// Colours 80..189 are the gold ramp, 190..239 the gem ramp, each from dark to bright.
constexpr int kGoldColours = 110, kGemColours = 50;
constexpr double kPi = 3.14159265358979323846;

struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(Vec a) { return std::sqrt(Dot(a, a)); }
Vec Normalize(Vec a) { return a * (1.0 / Length(a)); }

enum class Material { Gold, Gem };

struct Hit {
  double distance;
  Material material;
};

Hit Closer(Hit a, Hit b) { return a.distance < b.distance ? a : b; }

double Sphere(Vec p, Vec c, double r) { return Length(p - c) - r; }

// A ring around the y axis through c (in the x-z plane), tilted about the x axis.
double Torus(Vec p, Vec c, double major, double minor, double tilt) {
  Vec q = p - c;
  const double ct = std::cos(tilt), st = std::sin(tilt);
  q = {q.x, q.y * ct - q.z * st, q.y * st + q.z * ct};
  const double ring = std::hypot(q.x, q.z) - major;
  return std::hypot(ring, q.y) - minor;
}

// A round-ended rod along the y axis from y0 to y1.
double Rod(Vec p, double x, double z, double y0, double y1, double r) {
  const double y = std::clamp(p.y, y0, y1);
  return Length(p - Vec{x, y, z}) - r;
}

// A truncated cone along y: radius r0 at y0, r1 at y1, with rounded rims.
double Cone(Vec p, double y0, double r0, double y1, double r1, double round) {
  const double radial = std::hypot(p.x, p.z);
  const double t = std::clamp((p.y - y0) / (y1 - y0), 0.0, 1.0);
  const double edge = r0 + (r1 - r0) * t - round;
  const double outside = std::max(radial - edge, 0.0);
  const double below = std::max({y0 + round - p.y, p.y - (y1 - round), 0.0});
  const double inside =
      std::min(std::max(radial - edge, std::max(y0 + round - p.y, p.y - (y1 - round))), 0.0);
  return std::hypot(outside, below) + inside - round;
}

// Two strands winding around the staff.
double Helix(Vec p, double y0, double y1, double radius, double tube, double turns) {
  if (p.y < y0 - tube - 1) return Length(p - Vec{0, y0, 0});
  if (p.y > y1 + tube + 1) return Length(p - Vec{0, y1, 0});
  double best = 1e9;
  for (int strand = 0; strand < 2; ++strand) {
    // The nearest point of the strand, searched along the staff near the point's height.
    for (int k = -6; k <= 6; ++k) {
      const double y = std::clamp(p.y + k * 0.7, y0, y1);
      const double a = (y - y0) / (y1 - y0) * turns * 2 * kPi + strand * kPi;
      best = std::min(best, Length(p - Vec{radius * std::cos(a), y, radius * std::sin(a)}));
    }
  }
  return best - tube;
}

Hit Scene(Vec p) {
  Hit h{Sphere(p, {0, 36, 0}, 17.5), Material::Gem};
  h = Closer(h, {Torus(p, {0, 36, 0}, 23.5, 2.6, 1.22), Material::Gold});
  // The cradle under the gem and the collar below it.
  h = Closer(h, {Cone(p, 52, 6.5, 62, 11, 1.5), Material::Gold});
  h = Closer(h, {Torus(p, {0, 64, 0}, 9.5, 3, 0.25), Material::Gold});
  // The staff: a rod wound by two strands, with two knots.
  h = Closer(h, {Rod(p, 0, 0, 64, 168, 4.2), Material::Gold});
  h = Closer(h, {Helix(p, 68, 160, 7.5, 2.7, 3.0), Material::Gold});
  h = Closer(h, {Sphere(p, {0, 96, 0}, 7.0), Material::Gem});
  h = Closer(h, {Torus(p, {0, 132, 0}, 8.5, 3.0, 0.25), Material::Gold});
  // The foot: a collar, a flaring cone and a broad disc.
  h = Closer(h, {Torus(p, {0, 166, 0}, 10, 3.2, 0.25), Material::Gold});
  h = Closer(h, {Cone(p, 168, 8, 190, 22, 2), Material::Gold});
  h = Closer(h, {Cone(p, 189, 27, 199.5, 29, 2.5), Material::Gold});
  return h;
}

Vec NormalAt(Vec p) {
  const double e = 0.02;
  return Normalize({Scene(p + Vec{e, 0, 0}).distance - Scene(p - Vec{e, 0, 0}).distance,
                    Scene(p + Vec{0, e, 0}).distance - Scene(p - Vec{0, e, 0}).distance,
                    Scene(p + Vec{0, 0, e}).distance - Scene(p - Vec{0, 0, e}).distance});
}

// How open the space around a surface point is: 1 in the open, less in creases.
double Occlusion(Vec p, Vec n) {
  double shade = 0;
  for (int i = 1; i <= 5; ++i) {
    const double d = i * 1.2;
    shade += (d - Scene(p + n * d).distance) / std::pow(2.0, i);
  }
  return std::clamp(1.0 - 0.9 * shade, 0.0, 1.0);
}

struct Sample {
  bool hit = false;
  Material material = Material::Gold;
  double shade = 0;  // 0..1
  double depth = 0;
};

Sample Trace(double x, double y) {
  // Orthographic view along +z; the picture's column 31 is the staff's axis.
  Vec p{x - kWidth / 2.0, y, -60};
  const Vec dir{0, 0, 1};
  for (int step = 0; step < 400; ++step) {
    const Hit h = Scene(p);
    if (h.distance < 0.005) {
      const Vec n = NormalAt(p);
      const Vec light = Normalize({-0.55, -0.75, -0.6});
      const Vec half = Normalize(light + Vec{0, 0, -1});
      const double diffuse = std::max(0.0, Dot(n, light));
      const double facing = std::fabs(n.z);
      const double specular = std::pow(std::max(0.0, Dot(n, half)), 28);
      const double rim = std::pow(1 - facing, 3);
      const double open = Occlusion(p, n);
      Sample s;
      s.hit = true;
      s.material = h.material;
      s.depth = p.z;
      if (h.material == Material::Gold) {
        s.shade = (0.10 + 0.62 * diffuse) * open + 0.55 * specular + 0.18 * rim;
      } else {
        // A gem lit from within: bright towards its middle and its rim, with a hard glint.
        s.shade =
            (0.16 + 0.30 * diffuse + 0.22 * facing * facing) * open + 0.85 * specular + 0.35 * rim;
      }
      s.shade = std::clamp(s.shade, 0.0, 1.0);
      return s;
    }
    p = p + dir * std::max(h.distance * 0.8, 0.004);
    if (p.z > 60) break;
  }
  return {};
}

struct Picture {
  std::vector<uint8_t> image;
  std::vector<uint8_t> palette;
};

std::vector<uint8_t> MakePalette() {
  struct Key {
    double t, r, g, b;
  };
  const std::vector<Key> gold = {{0, 3, 1, 2},       {0.22, 17, 5, 3},  {0.48, 41, 18, 5},
                                 {0.72, 58, 38, 12}, {0.9, 63, 54, 30}, {1, 63, 62, 50}};
  const std::vector<Key> gem = {
      {0, 2, 2, 9}, {0.3, 5, 11, 32}, {0.6, 12, 32, 52}, {0.85, 38, 54, 62}, {1, 60, 63, 63}};
  auto ramp = [](const std::vector<Key>& keys, double t, std::vector<uint8_t>& out) {
    size_t k = 1;
    while (k + 1 < keys.size() && keys[k].t < t) ++k;
    const Key& a = keys[k - 1];
    const Key& b = keys[k];
    const double f = (t - a.t) / (b.t - a.t);
    for (double c : {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f}) {
      out.push_back(uint8_t(std::lround(std::clamp(c, 0.0, 63.0))));
    }
  };
  std::vector<uint8_t> palette;
  for (int i = 0; i < kGoldColours; ++i) ramp(gold, double(i) / (kGoldColours - 1), palette);
  for (int i = 0; i < kGemColours; ++i) ramp(gem, double(i) / (kGemColours - 1), palette);
  return palette;
}

Picture MakePicture() {
  constexpr int kSub = 3;
  struct Pixel {
    int hits = 0, gemHits = 0;
    double shade = 0, depth = 0;
  };
  std::vector<Pixel> pixels(size_t(kWidth * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Pixel& px = pixels[size_t(y * kWidth + x)];
      for (int j = 0; j < kSub; ++j) {
        for (int i = 0; i < kSub; ++i) {
          const Sample s = Trace(x + (i + 0.5) / kSub, y + (j + 0.5) / kSub);
          if (!s.hit) continue;
          ++px.hits;
          px.gemHits += s.material == Material::Gem;
          px.shade += s.shade;
          px.depth += s.depth;
        }
      }
      if (px.hits > 0) {
        px.shade /= px.hits;
        px.depth /= px.hits;
      }
    }
  }
  Picture picture{std::vector<uint8_t>(size_t(kWidth * kHeight), 0), MakePalette()};
  auto opaque = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < kWidth && y < kHeight &&
           pixels[size_t(y * kWidth + x)].hits * 2 > kSub * kSub;
  };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!opaque(x, y)) continue;
      const Pixel& px = pixels[size_t(y * kWidth + x)];
      const bool gem = px.gemHits * 2 > px.hits;
      double shade = px.shade;
      // Ink lines: the outer edge of the silhouette and the places where one part passes in
      // front of another.
      bool edge = false;
      for (auto [dx, dy] : std::array<std::pair<int, int>, 4>{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}}) {
        if (!opaque(x + dx, y + dy)) {
          edge = true;
        } else if (pixels[size_t((y + dy) * kWidth + x + dx)].depth - px.depth > 3.0) {
          edge = true;
        }
      }
      if (edge) shade *= 0.3;
      const int colours = gem ? kGemColours : kGoldColours;
      const int base = kFirstColour + (gem ? kGoldColours : 0);
      picture.image[size_t(y * kWidth + x)] =
          uint8_t(base + std::clamp(int(std::lround(shade * (colours - 1))), 0, colours - 1));
    }
  }
  return picture;
}

bool WritePreview(const std::string& path, const Picture& picture) {
  // The picture at 4x over a dark checkerboard, so that its transparent parts show.
  uint8_t palette[256 * 3] = {};
  std::copy(picture.palette.begin(), picture.palette.end(), palette + 3 * kFirstColour);
  palette[3] = 10;
  palette[4] = 8;
  palette[5] = 6;
  palette[6] = 16;
  palette[7] = 13;
  palette[8] = 10;
  std::vector<uint8_t> shown(picture.image);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t& p = shown[size_t(y * kWidth + x)];
      if (p == 0) p = uint8_t(1 + ((x / 4 + y / 4) & 1));
    }
  }
  return WriteIndexedPng(path, shown.data(), kWidth, kHeight, palette, 4);
}

}  // namespace
}  // namespace zirv::content

int main(int argc, char** argv) {
  using namespace zirv::content;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUT.cpp PREVIEW_DIR\n", argv[0]);
    return 2;
  }
  const Picture picture = MakePicture();
  if (!WritePreview(std::string(argv[2]) + "/picture.png", picture)) {
    std::fprintf(stderr, "cannot write the picture preview\n");
    return 1;
  }
  if (!WriteByteArraySource(argv[1], "tools/content/picture_generator", "intro/data/picture_data.h",
                            "zirv::intro",
                            {{"pictureImage", "62 * 200", picture.image},
                             {"picturePalette", "480", picture.palette}})) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
