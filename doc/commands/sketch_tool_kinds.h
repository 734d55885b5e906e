#pragma once
// The sketch tool kinds, one function each, that the document's sketch tool dispatch calls:
// tools that round, cut, offset, copy or project geometry, and the ready-made shapes. Each checks
// its command in its fixed order, then changes the sketch and fills the run's output.
#include <cstddef>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/result.h"
#include "doc/model/document.h"

namespace dulko::doc::sketch_kinds {

using Out = Document::RunOutput;

// Rounding a corner where two lines meet; the radius driven (26) or free (27).
Result<Done, Error> fillet(Document& d, const Command& c, Out& out);
Result<Done, Error> trim(Document& d, const Command& c, Out& out);
Result<Done, Error> offset(Document& d, const Command& c, Out& out);

// Plain copies: reflected, in a grid, about a point; and an arc turned to its other side.
Result<Done, Error> mirror(Document& d, const Command& c, Out& out);
Result<Done, Error> patternGrid(Document& d, const Command& c, Out& out);
Result<Done, Error> patternRing(Document& d, const Command& c, Out& out);
Result<Done, Error> reverseArc(Document& d, const Command& c, Out& out);

// Ready-made shapes: a regular polygon, and a slot with driven (45) or free (46) sizes.
Result<Done, Error> addPolygon(Document& d, const Command& c, Out& out);
Result<Done, Error> addSlot(Document& d, const Command& c, Out& out);

// Outlines of flat faces of built bodies, copied into the sketch and held in place.
Result<Done, Error> project(Document& d, const Command& c, Out& out);

// The sizes of a sketch's lists of points and curves, to take back what a command appended
// when a later id cannot be drawn.
struct SketchSizes {
  std::size_t points = 0, lines = 0, arcs = 0, circles = 0, cubics = 0, constraints = 0;

  explicit SketchSizes(const Sketch& s)
      : points(s.points.size()), lines(s.lines.size()), arcs(s.arcs.size()), circles(s.circles.size()),
        cubics(s.cubics.size()), constraints(s.constraints.size()) {}

  void restore(Sketch& s) const {
    s.points.resize(points);
    s.lines.resize(lines);
    s.arcs.resize(arcs);
    s.circles.resize(circles);
    s.cubics.resize(cubics);
    s.constraints.resize(constraints);
  }
};

// The output of a command that added `created` to `sketch`: undone by removing them.
inline void createdItemsResult(Id sketch, std::vector<Id> created, Out& out) {
  out.subject = sketch;
  out.inverse.kind = InverseKind::RemoveSketchItems;
  out.inverse.subject = sketch;
  out.inverse.createdItems = std::move(created);
}

}  // namespace dulko::doc::sketch_kinds
