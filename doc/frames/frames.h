#pragma once
// The algebra of frames that every placement of the document is built from. A frame used as a
// placement maps point p to origin + p.x u + p.y v + p.z normal, so frames compose like 4x4
// matrices; a default-constructed Frame is the identity (and the world frame).
#include <cstdint>
#include <utility>

#include "core/result.h"
#include "geom/types.h"

namespace dulko::expr {
class SymbolTable;
}

namespace dulko::doc {

struct PatternPayload;

inline constexpr double kDegree = 0.017453292519943295;  // pi / 180

// Rotates w in place, right-handed about the unit axis k, by an angle in radians.
void rotate3(const double k[3], double radians, double w[3]);

// Scales w to length 1; false (w untouched) when its length is 0 or not a number.
bool normalize3(double w[3]);

// outer after inner: inner written in outer's coordinates.
Frame placedFrame(const Frame& outer, const Frame& inner);

// base moved by offset along its own axes and turned about its x, then y, then z axis (degrees).
Frame composedFrame(const Frame& base, const double offset[3], const double angles[3]);

// The turn by an angle in degrees about the line through point along direction; the identity
// for a zero direction.
Frame axisPlacement(const double point[3], const double direction[3], double degrees);

// The plane midway between two planes (bisecting their normals made to agree); false when they
// are one plane or no in-plane axis survives, and then out must not be read.
bool betweenFrame(const Frame& a, const Frame& b, Frame& out);

// The inverse of a rigid placement.
Frame inverseFrame(const Frame& f);

// The frame an edge witness is measured in: the raw frame of the face that holds it, with v
// rebuilt as normal x u so that u and v span the face's plane (a wall's raw v is its sketch's,
// which leaves the plane). v keeps the raw v's side where the two agree, so that a cap's frame
// stays as it was.
Frame edgeWitnessPlane(const Frame& raw);

// Pattern instance counts: columns along the first direction, rows along the second.
using PatternCounts = std::pair<std::uint32_t, std::uint32_t>;

// One count from a dimension's value; side is "column" or "row".
Result<std::uint32_t> patternSideCountFrom(double x, const char* side);
Result<PatternCounts> patternCountsFrom(double columns, double rows);
// The counts a pattern's dimensions give now; a circular pattern has one row.
Result<PatternCounts> patternCounts(const PatternPayload& pattern, const expr::SymbolTable& symbols);

}  // namespace dulko::doc
