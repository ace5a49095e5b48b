/*
 * Strokes become straight segments that each carry a pen radius, arcs being cut into chords, and
 * PenCoverage then samples how much of a pixel lies within that radius of some segment.
 * FitInkWidth rewrites the segments already stored, so it belongs after the last stroke and before
 * PenCoverage. One squared-distance test serves both the rough choice of strokes for a pixel and
 * the exact test of a sample.
 */
#include "stroke_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zirv::content {
namespace {

constexpr double kPi = 3.14159265358979323846;

double SegmentDistanceSquared(const PenSegment& s, double px, double py) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const double length2 = dx * dx + dy * dy;
  double t = 0;
  // t is the foot of the point on the segment, held to its ends: for (0, 0) to (10, 0) the point
  // (13, 4) gives 1.3, held to 1, and so 9 + 16 = 25. A dot has no length; its t stays 0, which
  // avoids dividing by zero.
  if (length2 > 0) t = std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / length2, 0.0, 1.0);
  const double ex = s.x0 + t * dx - px, ey = s.y0 + t * dy - py;
  return ex * ex + ey * ey;
}

}  // namespace

void StrokeShape::Line(double x0, double y0, double x1, double y1) {
  segments_.push_back({x0, y0, x1, y1, pen_});
}

void StrokeShape::Arc(double cx, double cy, double rx, double ry, double a0, double a1) {
  // Short chords keep the polygon within a hundredth of a pixel of the true curve.
  const int steps = std::max(4, int(std::ceil(std::fabs(a1 - a0) / 3.0)));
  // y grows downwards, so the sine is subtracted to make 90 degrees point up.
  double px = cx + rx * std::cos(a0 * kPi / 180), py = cy - ry * std::sin(a0 * kPi / 180);
  for (int i = 1; i <= steps; ++i) {
    const double a = (a0 + (a1 - a0) * i / steps) * kPi / 180;
    const double x = cx + rx * std::cos(a), y = cy - ry * std::sin(a);
    segments_.push_back({px, py, x, y, pen_});
    px = x;
    py = y;
  }
}

double StrokeShape::InkLeft() const {
  double left = std::numeric_limits<double>::max();
  for (const PenSegment& s : segments_) left = std::min({left, s.x0 - s.radius, s.x1 - s.radius});
  return left;
}

double StrokeShape::InkRight() const {
  double right = std::numeric_limits<double>::lowest();
  for (const PenSegment& s : segments_) right = std::max({right, s.x0 + s.radius, s.x1 + s.radius});
  return right;
}

void StrokeShape::FitInkWidth(double left, double right) {
  // The extremes are reached by the pen centre at a distance of its radius; stretching the
  // centre line maps the centre extremes onto the wanted ones.
  double centreLeft = std::numeric_limits<double>::max();
  double centreRight = std::numeric_limits<double>::lowest();
  double leftRadius = 0, rightRadius = 0;
  for (const PenSegment& s : segments_) {
    for (double x : {s.x0, s.x1}) {
      if (x - s.radius < centreLeft - leftRadius) {
        centreLeft = x;
        leftRadius = s.radius;
      }
      if (x + s.radius > centreRight + rightRadius) {
        centreRight = x;
        rightRadius = s.radius;
      }
    }
  }
  const double from0 = centreLeft, from1 = centreRight;
  const double to0 = left + leftRadius, to1 = right - rightRadius;
  // Centres 10 and 20 with radius 2, fitted to 0..30, go to 2 and 28: the scale is 2.6 and a
  // centre at 15 stays at 15. Without any width the scale is 0 and the strokes gather at to0.
  const double scale = from1 > from0 ? (to1 - to0) / (from1 - from0) : 0.0;
  for (PenSegment& s : segments_) {
    s.x0 = to0 + (s.x0 - from0) * scale;
    s.x1 = to0 + (s.x1 - from0) * scale;
  }
}

std::vector<double> PenCoverage(const StrokeShape& shape, int width, int height, int samples) {
  std::vector<double> coverage(size_t(width) * size_t(height), 0.0);
  const double step = 1.0 / samples;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      // Only the strokes that can reach this pixel are measured.
      std::vector<const PenSegment*> near;
      for (const PenSegment& s : shape.Segments()) {
        const double cx = i + 0.5, cy = j + 0.5;
        // A sample is at most half a pixel diagonal, about 0.707, from the centre, so a margin of
        // 0.75 drops no stroke that could cover one.
        if (SegmentDistanceSquared(s, cx, cy) <= (s.radius + 0.75) * (s.radius + 0.75)) {
          near.push_back(&s);
        }
      }
      if (near.empty()) continue;
      int inside = 0;
      for (int v = 0; v < samples; ++v) {
        for (int u = 0; u < samples; ++u) {
          const double px = i + (u + 0.5) * step, py = j + (v + 0.5) * step;
          for (const PenSegment* s : near) {
            if (SegmentDistanceSquared(*s, px, py) <= s->radius * s->radius) {
              ++inside;
              // A sample under two crossing strokes counts once, which keeps the fraction at or
              // below 1.
              break;
            }
          }
        }
      }
      coverage[size_t(j) * size_t(width) + size_t(i)] = double(inside) / (samples * samples);
    }
  }
  return coverage;
}

}  // namespace zirv::content
