// Drawing letters with a round pen: a letter is a set of pen strokes (straight lines and
// elliptic arcs, each with its pen radius), and a pixel's value comes from how much of it the
// pen covers.
#pragma once

#include <cstdint>
#include <vector>

namespace zirv::content {

struct PenSegment {
  double x0, y0, x1, y1;
  double radius;
};

// A letter's strokes in glyph-box coordinates: x to the right, y downwards, pixel (i, j)
// covering [i, i + 1) x [j, j + 1).
class StrokeShape {
 public:
  explicit StrokeShape(double penRadius) : pen_(penRadius) {}

  void Line(double x0, double y0, double x1, double y1);
  // An elliptic arc from angle a0 to angle a1 in degrees (0 = right, 90 = up), either way round.
  void Arc(double cx, double cy, double rx, double ry, double a0, double a1);
  void Ellipse(double cx, double cy, double rx, double ry) { Arc(cx, cy, rx, ry, 0, 360); }
  void Dot(double x, double y) { Line(x, y, x, y); }
  // Strokes drawn after this use another pen radius.
  void Pen(double radius) { pen_ = radius; }

  const std::vector<PenSegment>& Segments() const { return segments_; }
  // The smallest and largest x the pen's ink reaches.
  double InkLeft() const;
  double InkRight() const;
  // Moves and stretches the strokes horizontally (the pen stays round) so that the ink spans
  // exactly [left, right].
  void FitInkWidth(double left, double right);

 private:
  double pen_;
  std::vector<PenSegment> segments_;
};

// Fraction (0..1) of each pixel of a width x height box that the pen covers, measured on a
// grid of samples x samples points per pixel.
std::vector<double> PenCoverage(const StrokeShape& shape, int width, int height, int samples);

}  // namespace zirv::content
