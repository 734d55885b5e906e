#pragma once
// The boundary of a body read back as curves and polylines: the exact outline of one face
// (lines, arcs, circles), display polylines of a face's loops and of every edge, and the
// curves where a plane cuts a body. Faces and edges are numbered as in geom/numbering.h.
#include <cstdint>
#include <vector>

#include "core/result.h"
#include "geom/shape.h"

namespace dulko::geom {

enum class OutlineCurveKind : std::int32_t { line = 0, arc = 1, circle = 2 };

// One edge of a face's boundary, following its loop. Fields a kind does not use stay zero:
// a circle has no start or end, a line no centre, axis or radius.
struct OutlineCurve {
  OutlineCurveKind kind = OutlineCurveKind::line;
  double start[3] = {0, 0, 0};
  double end[3] = {0, 0, 0};
  double centre[3] = {0, 0, 0};
  double axis[3] = {0, 0, 0};  // unit; the edge runs counter-clockwise about it
  double radius = 0;

  friend bool operator==(const OutlineCurve&, const OutlineCurve&) = default;
};

// Loops of curves in loop order; the outer loop first, then the holes.
struct FaceOutline {
  std::vector<std::vector<OutlineCurve>> loops;
};

// A polyline is x, y, z of each point in turn.
using Polylines = std::vector<std::vector<double>>;

// Refuses a face bounded by anything but lines and circular arcs.
Result<FaceOutline> faceOutline(ShapePtr const& shape, unsigned int face);
// One closed loop per wire of the face (the closing point not repeated); loops of fewer than
// three points are dropped.
Result<Polylines> faceOutlinePolylines(ShapePtr const& shape, unsigned int face);
// Exactly one entry per edge in edge order; seams, degenerate edges and smooth joins are empty.
Result<Polylines> edgePolylines(ShapePtr const& shape);
// One polyline per edge where the plane through point with the given normal cuts the body;
// empty when the plane misses the body's box. point and normal are three doubles each.
Result<Polylines> section(ShapePtr const& shape, double const* point, double const* normal);

}  // namespace dulko::geom
