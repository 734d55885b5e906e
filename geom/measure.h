#pragma once
// Sizes, distances, angles, point tests, boxes and reaches of bodies, their faces and edges.
// Faces and edges are addressed by their numbers (geom/numbering.h); lengths are millimetres,
// areas mm², angles degrees. Nothing here makes or changes a shape.
#include <array>
#include <cstddef>

#include "core/result.h"
#include "geom/shape.h"

namespace dulko::geom {

// The nearest approach of two faces or two edges; the points are the kernel's first solution.
struct Separation {
  double distance = 0;
  double pointA[3] = {0, 0, 0};
  double pointB[3] = {0, 0, 0};

  friend bool operator==(const Separation&, const Separation&) = default;
};

Result<double> faceArea(ShapePtr const& shape, unsigned int face);
Result<double> edgeLength(ShapePtr const& shape, unsigned int edge);

Result<Separation> faceDistance(ShapePtr const& a, unsigned int faceA, ShapePtr const& b, unsigned int faceB);
Result<Separation> edgeDistance(ShapePtr const& a, unsigned int edgeA, ShapePtr const& b, unsigned int edgeB);

// 180 minus the angle between the outward normals of two flat faces: 0 to 180.
Result<double> faceAngle(ShapePtr const& a, unsigned int faceA, ShapePtr const& b, unsigned int faceB);
// The corner angle of two straight edges sharing an end (0 to 180), else the acute angle
// between their lines (0 to 90).
Result<double> edgeAngle(ShapePtr const& a, unsigned int edgeA, ShapePtr const& b, unsigned int edgeB);

// Points are three doubles; a null point is a missing one.
Result<bool> faceContainsPoint(ShapePtr const& shape, unsigned int face, double const* point);
Result<bool> edgeContainsPoint(ShapePtr const& shape, unsigned int edge, double const* point);

// Whether face b lies on the surface that carries face a (edge b on the curve of edge a), as
// the pieces of one face or edge that an operation split do. Two faces of one plane or edges of
// one line are on it; two edges where the same two faces meet on different lines are not.
Result<bool> faceOnSurfaceOf(ShapePtr const& shape, unsigned int a, unsigned int b);
Result<bool> edgeOnCurveOf(ShapePtr const& shape, unsigned int a, unsigned int b);

// The number of the face nearest the point, when no farther than maxDistance; the lowest
// number wins a tie.
Result<unsigned int> faceAtPoint(ShapePtr const& shape, double const* point, double maxDistance);

// xmin, ymin, zmin, xmax, ymax, zmax, the box's gap included.
Result<std::array<double, 6>> bounds(ShapePtr const& shape);

// The number of solids in the body; 0 for an empty pointer or a failed walk.
std::size_t solidCount(ShapePtr const& shape);

// {low, high}: how far behind and ahead of origin, along the unit direction, the body reaches,
// from one optimal box of the body taken square to that direction.
Result<std::array<double, 2>> reachAlong(ShapePtr const& shape, double const* origin, double const* direction);

// Whether some solid box of a meets some solid box of b: a cheap test before Boolean work.
Result<bool> lumpsMeet(ShapePtr const& a, ShapePtr const& b);

}  // namespace dulko::geom
