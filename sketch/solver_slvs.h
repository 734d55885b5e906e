#pragma once
// The constraint-solver adapter: a flat, library-neutral description of one planar constraint
// system in the document's own ids, solved by our build of the solver library's entry point.
// This is the only code that talks to the solver library; it knows nothing of the document.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "core/result.h"

namespace dulko::solver {

struct PointSpec {
  Id id = kNoId;
  double u = 0;
  double v = 0;
};

struct LineSpec {
  Id id = kNoId;
  Id a = kNoId;  // point ids of its ends
  Id b = kNoId;
};

struct CircleSpec {
  Id id = kNoId;
  Id centre = kNoId;
  double radius = 0;         // millimetres
  bool radiusFixed = false;  // the radius is held, not solved
};

// Runs counter-clockwise from start to end.
struct ArcSpec {
  Id id = kNoId;
  Id centre = kNoId;
  Id start = kNoId;
  Id end = kNoId;
};

struct CubicSpec {
  Id id = kNoId;
  Id start = kNoId;
  Id control1 = kNoId;
  Id control2 = kNoId;
  Id end = kNoId;
};

// Roles of a, b and c in the comments.
enum class ConstraintSpecKind : std::uint8_t {
  Horizontal = 0,      // line
  Vertical = 1,        // line
  Tangent = 2,         // two of arc, cubic and line, at least one a curve
  EqualLength = 3,     // line, line
  EqualRadius = 4,     // circle or arc, circle or arc
  Coincident = 5,      // point, point
  PointOnLine = 6,     // point, line
  PointOnCircle = 7,   // point, circle or arc
  Parallel = 8,        // line, line
  Perpendicular = 9,   // line, line
  Midpoint = 10,       // point, line
  SymmetricLine = 11,  // point, point, line
  SymmetricX = 12,     // point, point: equal u, opposite v
  SymmetricY = 13,     // point, point: equal v, opposite u
};

struct ConstraintSpec {
  Id id = kNoId;  // the sketch constraint it comes from
  ConstraintSpecKind kind = ConstraintSpecKind::Horizontal;
  Id a = kNoId;
  Id b = kNoId;
  Id c = kNoId;
};

struct DistanceSpec {
  Id id = kNoId;  // the driving dimension
  Id a = kNoId;   // a point
  Id b = kNoId;   // a point, or a line when toLine
  double value = 0;  // millimetres; a point-to-line value carries a sign
  bool toLine = false;
};

struct AngleSpec {
  Id id = kNoId;  // the driving dimension
  Id a = kNoId;   // a line, or the arc whose sweep is driven
  Id b = kNoId;   // the second line; 0 for an arc sweep
  double degrees = 0;
};

struct SystemSpec {
  std::vector<PointSpec> points;
  std::vector<LineSpec> lines;
  std::vector<CircleSpec> circles;
  std::vector<ArcSpec> arcs;
  std::vector<CubicSpec> cubics;
  std::vector<ConstraintSpec> constraints;
  std::vector<DistanceSpec> distances;
  std::vector<AngleSpec> angles;
  std::vector<Id> pinned;          // points held fixed
  std::vector<PointSpec> dragged;  // points being dragged, each with its target; at most two
  bool diagnostics = false;        // also report which points and circles stay free
};

enum class SolveStatus : std::uint8_t {
  Solved = 0,
  Inconsistent = 1,
  DidNotConverge = 2,
  TooManyUnknowns = 3,  // also any other failure the library reports
};

struct SolvedPoint {
  Id id = kNoId;
  double u = 0;
  double v = 0;
};

struct SolvedCircle {
  Id id = kNoId;
  double radius = 0;
};

struct SolveReport {
  SolveStatus status = SolveStatus::Solved;
  std::int32_t dof = 0;              // as the library reports it, for every status
  std::vector<SolvedPoint> points;   // solved only: every input point, in input order
  std::vector<SolvedCircle> circles; // solved only: every circle, in input order
  std::vector<Id> failed;            // not solved: the failing constraints' spec ids, may repeat
  std::vector<Id> freePoints;        // solved with diagnostics: points with a free coordinate
  std::vector<Id> freeCircles;       // solved with diagnostics: circles with a free radius
  // Filled by solveByParts only: for an inconsistent part in which the library names no
  // constraint, the ids of its points and curves (input order), so the conflict can be shown.
  std::vector<Id> unnamedConflict;
};

// Solves the system. Fails only on a malformed system description (unknown or duplicate ids, more
// than two dragged points, values that are not finite); every outcome of the solve itself is a
// report with a status. Calls from several threads are serialised: the solver library keeps its
// working tables in process-wide objects. With `numericFirst`, a small system whose outcome the
// numeric twin of the solve step vouches for (sketch/slvs_numeric.h) is solved by it, without
// the library and without the lock; the report is the library's up to rounding.
Result<SolveReport, Error> solve(const SystemSpec& spec, bool numericFirst = false);

// The refusal `solve` would give for this system description, without solving it.
Result<Done, Error> check(const SystemSpec& spec);

namespace detail {

// The numeric step's report alone: nothing where `solve` with `numericFirst` would go to the
// library (or refuse). Exposed for the tests that hold it against the library.
std::optional<SolveReport> solveNumerically(const SystemSpec& spec);

}  // namespace detail

}  // namespace dulko::solver
