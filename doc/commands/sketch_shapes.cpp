// Ready-made shapes drawn fully related: a regular polygon held on its construction circle with
// equal sides, and a slot of two sides and two tangent caps, its sizes driven or free. Both are
// solved on a copy of the sketch before they are kept.
#include <cmath>
#include <utility>
#include <vector>

#include "doc/commands/interpreter.h"
#include "doc/commands/sketch_tool_kinds.h"
#include "sketch/solve.h"

namespace dulko::doc::sketch_kinds {

namespace {

// Builds a polygon or a slot from two points of the command: the first is a centre, the second
// gives direction and size. Each builder checks its numbers, draws ids, places the items where
// their constraints should already hold, and then solves a copy. The stored sketch is replaced
// only after a successful solve, and the inverse is taken from it just before. The slot's
// dimension symbols live in the document and not in the copy, so its failure paths have to remove
// them themselves.
Error invalid(const char* message) { return makeError(ErrorCode::InvalidArgument, message); }

bool finite(double x) { return std::isfinite(x); }

constexpr double kFullTurn = 6.283185307179586;

}  // namespace

Result<Done, Error> addPolygon(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  const std::uint32_t n = c.count;
  if (n < 3 || n > 64) return invalid("a polygon takes 3 to 64 sides");
  const double dx = c.x2 - c.x, dy = c.y2 - c.y;
  if (!finite(c.x) || !finite(c.y) || !finite(dx) || !finite(dy)) return invalid("a polygon needs finite coordinates");
  const double r = std::sqrt(dx * dx + dy * dy);
  if (!(r > 1e-9)) return invalid("a polygon's sizing point is not its centre");

  const double step = kFullTurn / n;
  double first = std::atan2(dy, dx);
  double radius = r;
  // With the flag set, the second point is a vertex. Otherwise it is the middle of side 0, so r is
  // the apothem: for six sides and r = 10 the radius becomes 10 / cos 30° = 11.547, and the first
  // vertex steps back 30°.
  if (!c.flag) {
    radius = r / std::cos(step / 2);
    first -= step / 2;
  }
  // Centre, circle, midpoint point, vertices, sides, vertices on the circle, equal sides, midpoint.
  std::vector<Id> ids;
  // The count is 3 + n vertices + n sides + n coincident + (n - 1) equal + 1 midpoint. For n = 6
  // that is 27 ids: vertices from 3, sides from 9, coincident from 15, equal from 21 and the
  // midpoint at 26. The index sums below depend on this order.
  for (std::uint32_t k = 0; k < 4 * n + 3; ++k) {
    auto id = d.mintNext(out);
    if (!id) return *id.error;
    ids.push_back(*id);
  }
  const Id centre = ids[0], circle = ids[1], middle = ids[2];
  auto vertex = [&ids](std::uint32_t i) { return ids[3 + i]; };
  auto side = [&ids, n](std::uint32_t i) { return ids[3 + n + i]; };

  Sketch work = **found;
  work.points.push_back({centre, c.x, c.y, false, false});
  work.circles.push_back({circle, centre, kNoId, radius, true});
  for (std::uint32_t i = 0; i < n; ++i) {
    const double angle = first + i * step;
    work.points.push_back({vertex(i), c.x + radius * std::cos(angle), c.y + radius * std::sin(angle), false, false});
  }
  // The modulo joins the last side back to vertex 0.
  for (std::uint32_t i = 0; i < n; ++i) work.lines.push_back({side(i), vertex(i), vertex((i + 1) % n), false, false});
  for (std::uint32_t i = 0; i < n; ++i) {
    work.constraints.push_back({ids[3 + 2 * n + i], ConstraintKind::coincident, vertex(i), circle, kNoId});
  }
  // Chaining neighbours makes all n sides equal with n - 1 constraints, so the loop starts at 1.
  for (std::uint32_t i = 1; i < n; ++i) {
    work.constraints.push_back({ids[3 + 3 * n + i - 1], ConstraintKind::equal, side(i - 1), side(i), kNoId});
  }
  const double apothem = radius * std::cos(step / 2), middleAngle = first + step / 2;
  work.points.push_back(
      {middle, c.x + apothem * std::cos(middleAngle), c.y + apothem * std::sin(middleAngle), true, false});
  work.constraints.push_back({ids[4 * n + 2], ConstraintKind::midpoint, middle, side(0), kNoId});
  if (auto solved = sketch::solve(work, d.symbols); !solved) return solved;
  // This reads both the stored sketch and the solved copy, so it must come before the move.
  Document::keepMoved(**found, work, out.inverse);
  **found = std::move(work);
  createdItemsResult(c.subject, ids, out);
  return Done{};
}

Result<Done, Error> addSlot(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  const bool driven = c.kind == CommandKind::SketchAddSlot;
  const double dx = c.x2 - c.x, dy = c.y2 - c.y;
  if (!finite(c.x) || !finite(c.y) || !finite(dx) || !finite(dy)) return invalid("a slot needs finite coordinates");
  const double length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 1e-9)) return invalid("a slot's centres cannot coincide");

  double distance = length, width = c.number;
  Id distanceDim = kNoId, widthDim = kNoId;
  std::string distanceName, widthName;
  // The ids are captured by reference because they are assigned only after this lambda is made.
  auto dropDimensions = [&d, &distanceDim, &widthDim]() {
    (void)d.symbols.remove(widthDim);
    (void)d.symbols.remove(distanceDim);
  };
  if (!driven) {
    if (!(finite(width) && width > 0)) return invalid("a slot needs a positive width");
  } else {
    // The dimensions are made first but stand after the sixteen ids of the shape.
    auto made = d.makeDimension(c.expression, expr::Unit::Length, kNoId, nullptr, distanceName);
    if (!made) return *made.error;
    distanceDim = *made;
    made = d.makeDimension(c.expression2, expr::Unit::Length, kNoId, nullptr, widthName);
    if (!made) {
      (void)d.symbols.remove(distanceDim);
      return *made.error;
    }
    widthDim = *made;
    // Only seeds: a value that does not evaluate is left to the solve to refuse.
    auto seed = [&d](Id dimension, double otherwise) {
      auto v = d.symbols.valueOf(dimension);
      return v ? v->value : otherwise;
    };
    // The fallbacks let an unevaluated dimension pass the positive checks and reach the solver.
    distance = seed(distanceDim, length);
    width = seed(widthDim, 1);
    if (!(width > 0)) {
      dropDimensions();
      return invalid("a slot needs a positive width");
    }
    if (!(distance > 0)) {
      dropDimensions();
      return invalid("a slot needs a positive centre distance");
    }
  }

  Id ids[16] = {};
  for (std::size_t k = 0; k < 16; ++k) {
    auto id = d.mintId();
    if (!id) {
      if (driven) dropDimensions();
      return *id.error;
    }
    ids[k] = *id;
  }
  // The direction comes from the two given points, but the far centre lies at the seeded distance.
  // Points (0, 0) and (30, 40) with a distance of 100 put it at (60, 80).
  const double ux = dx / length, uy = dy / length;
  const double sx = c.x, sy = c.y, ex = sx + distance * ux, ey = sy + distance * uy;
  // Half the width, perpendicular to the axis: direction (0.6, 0.8) and width 10 give (-4, 3).
  const double ox = -uy * width / 2, oy = ux * width / 2;

  Sketch work = **found;
  work.points.push_back({ids[0], sx, sy, false, false});
  work.points.push_back({ids[1], ex, ey, false, false});
  work.lines.push_back({ids[2], ids[0], ids[1], true, false});
  work.points.push_back({ids[3], sx + ox, sy + oy, false, false});
  work.points.push_back({ids[4], ex + ox, ey + oy, false, false});
  work.points.push_back({ids[5], ex - ox, ey - oy, false, false});
  work.points.push_back({ids[6], sx - ox, sy - oy, false, false});
  work.lines.push_back({ids[7], ids[3], ids[4], false, false});
  work.lines.push_back({ids[8], ids[6], ids[5], false, false});
  // Taken counter-clockwise, the two caps bulge away from each other, which is why the second
  // starts on the opposite side from the first.
  work.arcs.push_back({ids[9], ids[0], ids[3], ids[6], false});
  work.arcs.push_back({ids[10], ids[1], ids[5], ids[4], false});
  const Id tangents[4][2] = {{ids[7], ids[9]}, {ids[7], ids[10]}, {ids[8], ids[9]}, {ids[8], ids[10]}};
  for (int k = 0; k < 4; ++k) {
    work.constraints.push_back({ids[11 + k], ConstraintKind::tangent, tangents[k][0], tangents[k][1], kNoId});
  }
  work.constraints.push_back({ids[15], ConstraintKind::equal, ids[9], ids[10], kNoId});
  if (driven) {
    work.distances.push_back({distanceDim, ids[0], ids[1]});
    // Measured from a corner of one side to the line of the other, so the value is the full width,
    // not the cap radius.
    work.distances.push_back({widthDim, ids[3], ids[8]});
  }
  if (auto solved = sketch::solve(work, d.symbols); !solved) {
    if (driven) dropDimensions();
    return solved;
  }
  Document::keepMoved(**found, work, out.inverse);
  **found = std::move(work);
  out.mintedIds.assign(std::begin(ids), std::end(ids));
  // Called before the dimension ids are appended, so that the inverse lists only the sixteen shape
  // ids as items and the dimensions separately as symbols.
  createdItemsResult(c.subject, out.mintedIds, out);
  if (driven) {
    out.mintedIds.push_back(distanceDim);
    out.mintedIds.push_back(widthDim);
    out.mintedSymbolNames = {distanceName, widthName};
    out.inverse.createdSymbols = {widthDim, distanceDim};
  }
  return Done{};
}

}  // namespace dulko::doc::sketch_kinds
