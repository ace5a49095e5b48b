#include "letter_design.h"

#include <cstddef>

namespace zirv::content {

const std::array<uint8_t, 96> kAdvanceWidths = {
    11, 4,  11, 15, 18, 18, 18, 5,  8,  8,  18, 12, 5,  12, 5,  15,  // space and signs
    15, 8,  15, 15, 15, 15, 15, 15, 15, 15, 4,  5,  10, 12, 10, 15,  // digits and signs
    18, 15, 15, 15, 15, 13, 13, 15, 15, 4,  15, 16, 13, 17, 15, 15,  // @, A..O
    15, 15, 15, 15, 16, 15, 17, 18, 18, 16, 17, 8,  15, 8,  13, 18,  // P..Z and signs
    18, 13, 13, 13, 13, 13, 10, 13, 13, 4,  8,  13, 4,  18, 13, 13,  // `, a..o
    13, 13, 8,  13, 11, 13, 15, 18, 15, 15, 13, 18, 18, 18, 18, 18,  // p..z and signs
};

namespace {

// The pen: strokes about four pixels wide, as wide as the stems of i and l.
constexpr double kPen = 2.0;
// Centre lines of the pen for the vertical metrics: the ink reaches one pen radius further.
constexpr double kTop = kBodyTop + kPen;               // x-height
constexpr double kBase = kBodyBottom + 1 - kPen;       // baseline
constexpr double kAsc = kAscenderTop + kPen;           // ascender top
constexpr double kDesc = kDescenderBottom + 1 - kPen;  // descender bottom
constexpr double kMid = (kTop + kBase) / 2;            // middle of the body
constexpr double kBowl = (kBase - kTop) / 2;           // half height of a round bowl
// The dots of i and j, clear of the body.
constexpr double kDotY = 3.4;

void Bowl(StrokeShape& s, double left, double right) {
  s.Ellipse((left + right) / 2, kMid, (right - left) / 2, kBowl);
}

// The arch of h, m, n: from the left stem up over the body and down to the right stem.
void Arch(StrokeShape& s, double left, double right) {
  const double cx = (left + right) / 2, rx = (right - left) / 2;
  s.Arc(cx, kMid + 0.5, rx, kBowl + 0.5, 180, 0);
}

StrokeShape Draw(char c) {
  StrokeShape s(kPen);
  const double L = kPen;
  switch (c) {
    case 'a':
      Bowl(s, L, 11);
      s.Line(11, kTop, 11, kBase);
      break;
    case 'b':
      s.Line(L, kAsc, L, kBase);
      Bowl(s, L, 11);
      break;
    case 'c':
      s.Arc(6.7, kMid, 4.7, kBowl, 48, 312);
      break;
    case 'd':
      Bowl(s, L, 11);
      s.Line(11, kAsc, 11, kBase);
      break;
    case 'e':
      s.Arc(6.5, kMid, 4.5, kBowl, 0, 318);
      s.Pen(1.7);
      s.Line(L, kMid - 0.3, 11, kMid - 0.3);
      break;
    case 'f':
      s.Line(3.6, kBase, 3.6, kAsc + 3.2);
      s.Arc(6.9, kAsc + 3.2, 3.3, 3.2, 180, 62);
      s.Pen(1.8);
      s.Line(L - 0.2, kTop, 7.4, kTop);
      break;
    case 'g':
      Bowl(s, L, 11);
      s.Line(11, kTop, 11, kDesc - 3.2);
      s.Arc(6.6, kDesc - 3.2, 4.4, 3.2, 0, -148);
      break;
    case 'h':
      s.Line(L, kAsc, L, kBase);
      Arch(s, L, 11);
      s.Line(11, kMid + 0.5, 11, kBase);
      break;
    case 'i':
      s.Line(L, kTop, L, kBase);
      s.Dot(L, kDotY);
      break;
    case 'j':
      s.Line(6, kTop, 6, kDesc - 2.6);
      s.Arc(3.4, kDesc - 2.6, 2.6, 2.6, 0, -150);
      s.Dot(6, kDotY);
      break;
    case 'k':
      s.Line(L, kAsc, L, kBase);
      s.Line(10.6, kTop, 3.2, 15.6);
      s.Line(6.2, 13.2, 11, kBase);
      break;
    case 'l':
      s.Line(L, kAsc, L, kBase);
      break;
    case 'm':
      s.Line(L, kTop, L, kBase);
      Arch(s, L, 9);
      s.Line(9, kMid + 0.5, 9, kBase);
      Arch(s, 9, 16);
      s.Line(16, kMid + 0.5, 16, kBase);
      break;
    case 'n':
      s.Line(L, kTop, L, kBase);
      Arch(s, L, 11);
      s.Line(11, kMid + 0.5, 11, kBase);
      break;
    case 'o':
      Bowl(s, L, 11);
      break;
    case 'p':
      s.Line(L, kTop, L, kDesc);
      Bowl(s, L, 11);
      break;
    case 'q':
      Bowl(s, L, 11);
      s.Line(11, kTop, 11, kDesc);
      break;
    case 'r':
      s.Line(L, kTop, L, kBase);
      s.Arc(6.4, kMid + 0.8, 4.4, kBowl + 0.8, 180, 78);
      break;
    case 's': {
      // Two half loops that meet on the spine in the middle of the body.
      const double upper = (kTop + kMid) / 2, lower = (kMid + kBase) / 2;
      const double ry = (kMid - kTop) / 2;
      s.Arc(6.5, upper, 4.5, ry, 28, 270);
      s.Arc(6.5, lower, 4.5, ry, 90, -152);
      break;
    }
    case 't':
      s.Line(4, kAsc + 2, 4, kBase - 3);
      s.Arc(7.2, kBase - 3, 3.2, 3, 180, 300);
      s.Pen(1.8);
      s.Line(L - 0.2, kTop, 9, kTop);
      break;
    case 'u':
      s.Line(L, kTop, L, kMid - 0.5);
      s.Arc(6.5, kMid - 0.5, 4.5, kBowl + 0.5, 180, 360);
      s.Line(11, kTop, 11, kBase);
      break;
    case 'v':
      s.Line(L, kTop, 7.5, kBase);
      s.Line(7.5, kBase, 13, kTop);
      break;
    case 'w':
      s.Line(L, kTop, 5.6, kBase);
      s.Line(5.6, kBase, 9, kTop + 1.5);
      s.Line(9, kTop + 1.5, 12.4, kBase);
      s.Line(12.4, kBase, 16, kTop);
      break;
    case 'x':
      s.Line(L, kTop, 13, kBase);
      s.Line(13, kTop, L, kBase);
      break;
    case 'y':
      s.Line(L, kTop, 7.6, kBase - 0.5);
      s.Line(13, kTop, 6.4, kDesc - 1.2);
      s.Line(6.4, kDesc - 1.2, 3.4, kDesc);
      break;
    case 'z':
      s.Line(L + 0.3, kTop, 11, kTop);
      s.Line(11, kTop, L, kBase);
      s.Line(L, kBase, 11, kBase);
      break;
    default:
      break;
  }
  return s;
}

}  // namespace

StrokeShape LetterStrokes(char letter) {
  StrokeShape s = Draw(letter);
  s.FitInkWidth(0, kAdvanceWidths[std::size_t(letter - 32)]);
  return s;
}

}  // namespace zirv::content
