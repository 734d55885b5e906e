#pragma once
// Glyph contours that cross themselves or each other, turned into loops that do not cross. Fonts
// made from variable masters draw many letters with contours that loop over themselves where two
// strokes join (the notch of a V, the shoulder of an n), and many glyphs as strokes laid over
// strokes (the bar of an A, the horn of an ư, the accents of composed letters): the filled area
// is right by the non-zero rule, but such contours bound no valid face, and overlapping ones fill
// their overlap twice. Internal to the text layout; works in font units.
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

// The contours of one glyph as loops that do not cross, bounding what the glyph fills by the
// non-zero rule (the winding of all its contours), outlines turned the way the glyph's largest
// contour turns and holes the other way. Contours that cross, touch or run along one another are
// cut where they meet and only the pieces with fill on one side are kept and joined: a curl inside
// a stroke, an overshoot at a corner, a stroke laid over another and a sliver thinner than a
// thousandth of the contours' size go. Where contours only touch (a hook drawn against a stem)
// each stays as drawn, and so does a contour that meets nothing; one that bounds nothing goes,
// and one turned against its fill turns round. Contours whose meeting cannot be told within the
// work bounds (curves running along each other, more crossings than a glyph has) come back as
// drawn, each crossing of a contour with itself resolved alone.
std::vector<Contour> untangle(std::vector<Contour> const& glyph);

// Where a corner of one contour lies a hair off another contour of the glyph (closer than a
// fiftieth of a font unit, as where a designer let the tail of a Q end on its bowl), the corner
// is moved into that contour by that much beyond its edge. Left off, the union of the two would
// keep a step a few nanometres high, too small for a mesh to keep closed; set exactly on the
// edge, the curve running into the corner would run along the edge a hair off it. Moved in, the
// two cross cleanly and their union is one outline. Called before untangle.
void snapNearContacts(std::vector<Contour>& glyph);

}  // namespace dulko::text::detail
