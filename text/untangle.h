#pragma once
// Glyph contours that cross themselves, turned into simple loops. Fonts made from variable
// masters draw many letters with contours that loop over themselves where two strokes join (the
// notch of a V, the shoulder of an n): the filled area is right by the non-zero rule, but such a
// contour bounds no valid face. Internal to the text layout; works in font units.
#include <cstdint>
#include <vector>

namespace dulko::text::detail {

struct Point2 {
  double x = 0;
  double y = 0;
};

// One piece of a contour: a line (kind 0) from start to end, or a cubic (kind 1) with its two
// control points. Pieces follow each other: the end of one is the start of the next.
struct ContourPiece {
  std::uint8_t kind = 0;
  Point2 start;
  Point2 control1;
  Point2 control2;
  Point2 end;
};

using Contour = std::vector<ContourPiece>;

// The contours of one glyph with every contour that crosses itself replaced by simple loops: it
// is cut at its crossings into loops that do not cross, and each loop is kept only where it
// bounds what the glyph fills by the non-zero rule (the winding of all its contours), turned the
// way the glyph's outlines turn when it bounds filled area and the other way when it bounds an
// unfilled pocket. A curl inside a stroke or an overshoot at a corner bounds neither and goes.
// Contours that do not cross themselves come back as they are, and so does one whose crossings
// cannot be told within the work bounds (pieces running along each other, or more crossings
// than a glyph has).
std::vector<Contour> untangle(std::vector<Contour> const& glyph);

// Where a corner of one contour lies a hair off another contour of the glyph (closer than a
// fiftieth of a font unit, as where a designer let the tail of a Q end on its bowl), the corner
// is moved onto that contour. Left off, the union of the two would keep a step a few nanometres
// high, too small for a mesh to keep closed; touching, the kernel joins them cleanly.
void snapNearContacts(std::vector<Contour>& glyph);

}  // namespace dulko::text::detail
