/*
 * Turns a sketch into a system description, has it solved by parts and copies the resulting
 * positions and radii back. A full solve builds the description, adds the pins, moves starting
 * points towards the answer, runs the solver, checks the ranges and only then writes geometry, so
 * a failed solve leaves the positions as they were. The sketch carries the state between calls:
 * dof is -1 after a failed solve, and freedomSignature is 0 while no list of free entities is
 * recorded. The freedom analysis therefore works only after a successful solve, while a drag moves
 * geometry and leaves that state alone.
 */
#include "sketch/solve.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/constants.h"
#include "core/length_range.h"
#include "sketch/id_index.h"
#include "sketch/solver_parts.h"

namespace dulko::sketch {

using solver::ConstraintSpec;
using solver::SystemSpec;
using K = solver::ConstraintSpecKind;

namespace detail {
namespace {

Result<Done, Error> fail(ErrorCode code, std::string message) { return makeError(code, std::move(message)); }

Result<Done, Error> outOfRange(std::string message) { return fail(ErrorCode::InvalidArgument, std::move(message)); }

bool contains(const std::vector<Id>& ids, Id id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Whether entities move with the pins, answered from indexes of the system description.
class Rides {
 public:
  // Builds one index for each kind of entity up front, so that the many questions a caller asks in
  // a loop do not each scan the vectors.
  Rides(const SystemSpec& spec, const std::vector<Id>& pins)
      : spec_(spec),
        pins_(idSet(pins)),
        points_(indexOf(spec.points)),
        lines_(indexOf(spec.lines)),
        circles_(indexOf(spec.circles)),
        arcs_(indexOf(spec.arcs)),
        cubics_(indexOf(spec.cubics)) {}

  bool pinned(Id id) const { return pins_.contains(id); }
  const solver::PointSpec* point(Id id) const { return lookup(spec_.points, points_, id); }

  // Answers 1 when every defining point of the entity is pinned, 0 when none is, and 2 when they
  // differ or the id names nothing here. A line from a pinned point to a free one gives common({1,
  // 0}), which is 2: it neither stays nor moves as a whole.
  int of(Id id) const {
    if (id == kNoId) return 2;
    if (point(id)) return pinned(id) ? 1 : 0;
    if (const auto* l = lookup(spec_.lines, lines_, id)) return common({pointRide(l->a), pointRide(l->b)});
    if (const auto* c = lookup(spec_.circles, circles_, id)) return pointRide(c->centre);
    if (const auto* a = lookup(spec_.arcs, arcs_, id))
      return common({pointRide(a->centre), pointRide(a->start), pointRide(a->end)});
    if (const auto* c = lookup(spec_.cubics, cubics_, id))
      return common({pointRide(c->start), pointRide(c->control1), pointRide(c->control2), pointRide(c->end)});
    return 2;
  }

 private:
  int pointRide(Id p) const {
    // A missing point gives 2, and common then gives 2 for the whole curve whatever its other
    // points say, so a curve with a broken reference never counts as wholly free or wholly pinned.
    if (p == kNoId || !point(p)) return 2;
    return pinned(p) ? 1 : 0;
  }
  static int common(std::initializer_list<int> rides) {
    const int first = *rides.begin();
    for (int r : rides)
      if (r != first) return 2;
    return first;
  }

  // Held by reference, and the indexes refer into its vectors: the description must outlive this
  // object and its entities must not be added, removed or reordered meanwhile. Changing
  // coordinates in place, as seedRigid does, is fine.
  const SystemSpec& spec_;
  IdIndex pins_;
  IdIndex points_, lines_, circles_, arcs_, cubics_;
};

}  // namespace

// Appends to `spec` as it goes and stops at the first bad value, so after an error the description
// is only partly filled and must be dropped. Pins, dragged points and the diagnostics flag are
// left for the caller to set.
Result<Done, Error> buildSpec(const doc::Sketch& sketch, const expr::SymbolTable& symbols, SystemSpec& spec) {
  for (const doc::SketchPoint& p : sketch.points) {
    // Checked before anything else because the side test for point-to-line distances further down
    // computes with these coordinates.
    if (!std::isfinite(p.u) || !std::isfinite(p.v))
      return fail(ErrorCode::SolverDegenerate, "a point needs a finite position");
    spec.points.push_back({p.id, p.u, p.v});
  }
  for (const doc::SketchLine& l : sketch.lines) spec.lines.push_back({l.id, l.a, l.b});

  for (const doc::SketchCircle& c : sketch.circles) {
    double radius = c.radiusMm;
    // A circle bound to a dimension takes its radius from the symbol table, and the stored
    // radiusMm is then ignored. The checks below apply to either source.
    if (c.radius != kNoId) {
      auto q = symbols.valueOf(c.radius);
      if (!q.ok()) return *q.error;
      radius = q->value;
    }
    // The finite test has to come first: a value that is not a number compares false with `<= 0`
    // and would slip past the next line.
    if (!std::isfinite(radius)) return fail(ErrorCode::SolverDegenerate, "a circle needs a finite radius");
    if (radius <= 0) return fail(ErrorCode::SolverDegenerate, "a circle needs a positive radius");
    if (!sizeInRange(radius)) return outOfRange(sizeOutOfRange("a circle's radius", radius));
    spec.circles.push_back({c.id, c.centre, radius, c.radius != kNoId});
  }

  for (const doc::SketchArc& a : sketch.arcs) spec.arcs.push_back({a.id, a.centre, a.start, a.end});
  for (const doc::SketchCubic& c : sketch.cubics) spec.cubics.push_back({c.id, c.p0, c.c0, c.c1, c.p1});

  const auto lineIndex = indexOf(sketch.lines);
  const auto circleIndex = indexOf(sketch.circles);
  const auto arcIndex = indexOf(sketch.arcs);
  const auto pointIndex = indexOf(sketch.points);
  auto findLine = [&](Id id) { return lookup(sketch.lines, lineIndex, id); };
  auto isLine = [&](Id id) { return findLine(id) != nullptr; };
  auto isRound = [&](Id id) { return circleIndex.contains(id) || arcIndex.contains(id); };
  using CK = doc::ConstraintKind;
  for (const doc::SketchConstraint& c : sketch.constraints) {
    // Horizontal is only a placeholder here; each case below either sets the kind or leaves the
    // loop body early.
    ConstraintSpec cs{c.id, K::Horizontal, c.entity, c.entity2, 0};
    switch (c.kind) {
      case CK::horizontal: cs.kind = K::Horizontal; break;
      case CK::vertical: cs.kind = K::Vertical; break;
      case CK::tangent: cs.kind = K::Tangent; break;
      // The first entity alone decides between lengths and radii; the second is taken to be of the
      // same sort.
      case CK::equal: cs.kind = isLine(c.entity) ? K::EqualLength : K::EqualRadius; break;
      case CK::coincident:
        // The second entity decides the form: a line gives point-on-line, a circle or arc gives
        // point-on-circle, and anything else is read as a second point.
        cs.kind = isLine(c.entity2) ? K::PointOnLine : isRound(c.entity2) ? K::PointOnCircle : K::Coincident;
        break;
      case CK::parallel: cs.kind = K::Parallel; break;
      case CK::perpendicular: cs.kind = K::Perpendicular; break;
      case CK::collinear: {
        // Pushed here rather than after the switch because this kind can need two entries. Both
        // carry the same constraint id, so a conflict in either one names the constraint the user
        // knows.
        cs.kind = K::Parallel;
        spec.constraints.push_back(cs);
        // Parallel alone keeps lines that share an end on one line; lines apart also need a
        // point of the second on the first.
        const doc::SketchLine* first = findLine(c.entity);
        const doc::SketchLine* second = findLine(c.entity2);
        if (first && second) {
          const bool share = first->a == second->a || first->a == second->b || first->b == second->a ||
                             first->b == second->b;
          // The start of the second line is enough: parallel already fixes the direction, so one
          // point on the first line puts the whole second line there.
          if (!share && second->a != kNoId) spec.constraints.push_back({c.id, K::PointOnLine, second->a, c.entity, 0});
        }
        continue;
      }
      case CK::midpoint: cs.kind = K::Midpoint; break;
      case CK::symmetric:
        // A symmetric constraint always names its line; 0 is never read as an axis.
        if (c.entity3 != kNoId && c.entity3 == sketch.xAxis) {
          cs.kind = K::SymmetricX;
        } else if (c.entity3 != kNoId && c.entity3 == sketch.yAxis) {
          cs.kind = K::SymmetricY;
        } else {
          cs.kind = K::SymmetricLine;
          cs.c = c.entity3;
        }
        break;
      case CK::fixed:
        // A fix adds no equation. For a circle it holds the radius here, while the position of
        // whatever is fixed is held through anchorPins; hence the `continue` instead of a push.
        if (circleIndex.contains(c.entity))
          for (solver::CircleSpec& circle : spec.circles)
            if (circle.id == c.entity) circle.radiusFixed = true;
        continue;
      default:
        return fail(ErrorCode::SolverUnsupported, "a constraint of an unknown kind cannot be solved");
    }
    spec.constraints.push_back(cs);
  }

  for (const doc::SketchDistance& d : sketch.distances) {
    auto q = symbols.valueOf(d.dimension);
    if (!q.ok()) return *q.error;
    double value = q->value;
    if (!std::isfinite(value)) return fail(ErrorCode::SolverDegenerate, "a distance dimension must be finite");
    if (value <= 0) return fail(ErrorCode::SolverDegenerate, "a distance dimension must be positive");
    if (!sizeInRange(value)) return outOfRange(sizeOutOfRange("a distance dimension", value));
    // What `b` names decides the form: if it is a line the distance runs from point to line,
    // otherwise from point to point. The result is also passed on as the last field of the entry.
    const doc::SketchLine* line = findLine(d.b);
    if (line) {
      const doc::SketchPoint* p = lookup(sketch.points, pointIndex, d.a);
      const doc::SketchPoint* a = lookup(sketch.points, pointIndex, line->a);
      const doc::SketchPoint* b = lookup(sketch.points, pointIndex, line->b);
      // The library's point-to-line distance is signed: left of the line's direction is negative.
      if (p && a && b && (b->u - a->u) * (p->v - a->v) - (b->v - a->v) * (p->u - a->u) > 0) value = -value;
    }
    spec.distances.push_back({d.dimension, d.a, d.b, value, line != nullptr});
  }
  // Out of range the solver's tolerances lose the shape before the kernel ever sees it. Points
  // come after the sizes: a command draws its points from the sizes it was given.
  for (const doc::SketchPoint& p : sketch.points) {
    if (!positionInRange(p.u)) return outOfRange(positionOutOfRange("a sketch point", p.u));
    if (!positionInRange(p.v)) return outOfRange(positionOutOfRange("a sketch point", p.v));
  }

  for (const doc::SketchAngle& g : sketch.angles) {
    auto q = symbols.valueOf(g.dimension);
    if (!q.ok()) return *q.error;
    const double v = q->value;
    // Written so that a value that is not a number fails the range too.
    if (g.b == kNoId) {
      if (!(v > 0 && v < 360))
        return fail(ErrorCode::SolverDegenerate, "an arc's sweep runs between 0 and 360 degrees");
    } else if (!(v > 0 && v < 180)) {
      return fail(ErrorCode::SolverDegenerate, "an angle between two lines runs between 0 and 180 degrees");
    }
    spec.angles.push_back({g.dimension, g.a, g.b, v});
  }
  return Done{};
}

// Lists each held point once: datum points first in sketch order, then the targets of fixes. The
// order must stay repeatable because freedomSignature folds the pins in sequence.
std::vector<Id> anchorPins(const doc::Sketch& sketch) {
  std::vector<Id> pins;
  IdIndex seen;
  auto add = [&](Id id) {
    if (seen.emplace(id, 0)) pins.push_back(id);
  };
  for (const doc::SketchPoint& p : sketch.points)
    if (p.datum) add(p.id);
  const auto circleIndex = indexOf(sketch.circles);
  for (const doc::SketchConstraint& c : sketch.constraints) {
    if (c.kind != doc::ConstraintKind::fixed) continue;
    const doc::SketchCircle* circle = lookup(sketch.circles, circleIndex, c.entity);
    // A circle has no position of its own, so fixing it pins its centre; other entities are pinned
    // by their own id.
    add(circle ? circle->centre : c.entity);
  }
  return pins;
}

// Covers the ids, the references, the kinds and the pins, but no coordinates, radii or dimension
// values. Changing a distance from 10 to 12 thus keeps the signature, and solve can keep the known
// free list; adding a constraint or another pin changes it. A new field that alters which
// equations arise has to be folded here too.
std::uint64_t freedomSignature(const SystemSpec& spec) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // The multiplication after each step makes the result depend on order, so the same ids in
  // another sequence give another value.
  auto fold = [&](std::uint64_t x) { h = (h ^ x) * 0x100000001b3ull; };
  for (const auto& p : spec.points) fold(p.id);
  for (const auto& l : spec.lines) fold(l.id), fold(l.a), fold(l.b);
  for (const auto& c : spec.circles) fold(c.id), fold(c.centre), fold(c.radiusFixed ? 1 : 0);
  for (const auto& a : spec.arcs) fold(a.id), fold(a.centre), fold(a.start), fold(a.end);
  for (const auto& c : spec.cubics) fold(c.id), fold(c.start), fold(c.control1), fold(c.control2), fold(c.end);
  for (const auto& c : spec.constraints) fold(c.id), fold(static_cast<std::uint64_t>(c.kind)), fold(c.a), fold(c.b), fold(c.c);
  for (const auto& d : spec.distances) fold(d.id), fold(d.a), fold(d.b), fold(d.toLine ? 1 : 0);
  for (const auto& g : spec.angles) fold(g.id), fold(g.a), fold(g.b);
  for (Id id : spec.pinned) fold(id);
  // 0 is reserved on the sketch for "no free list recorded", so a hash that comes out as 0 is
  // moved to 1.
  return h == 0 ? 1 : h;
}

// Indexes the whole description for a single answer; code with many ids to ask about should keep
// one Rides, as seedRigid does.
int rideOf(const SystemSpec& spec, const std::vector<Id>& pins, Id id) { return Rides(spec, pins).of(id); }

bool nothingToSolve(const doc::Sketch& sketch) {
  for (const auto& p : sketch.points)
    if (!p.datum) return false;
  for (const auto& l : sketch.lines)
    if (!l.datum) return false;
  return sketch.arcs.empty() && sketch.circles.empty() && sketch.cubics.empty() && sketch.texts.empty();
}

// True when no equation ties the points together, so that each can be placed on its own. Arcs
// count as a tie because both ends must stay at one radius from the centre. Pins do not count: a
// held point restricts no other point.
bool unconstrained(const SystemSpec& spec) {
  for (const auto& c : spec.circles)
    if (c.radiusFixed) return false;
  return spec.constraints.empty() && spec.distances.empty() && spec.angles.empty() && spec.arcs.empty();
}

}  // namespace detail

namespace {

using namespace detail;

template <class Item>
Item* byIdMut(std::vector<Item>& items, Id id) {
  for (Item& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

template <class Item>
const Item* findId(const std::vector<Item>& items, Id id) {
  for (const Item& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

// Counter-clockwise sweep from the start direction to the end direction, in (0, 360].
double sweepDegrees(double cu, double cv, double su, double sv, double eu, double ev) {
  const double a0 = std::atan2(sv - cv, su - cu);
  const double a1 = std::atan2(ev - cv, eu - cu);
  // The raw difference lies between -360 and 360 and is brought into range by whole turns. A start
  // at 90 and an end at 0 degrees give -90, which becomes 270; equal directions give 0, which
  // becomes a full 360.
  double s = (a1 - a0) * 180.0 / kPi;
  while (s <= 0) s += 360;
  while (s > 360) s -= 360;
  return s;
}

// Moves the whole free part of the sketch by the mean offset of its coincidences with pinned
// points, when the free part is rigidly tied to the pins in no other way: it then starts where
// it will end up, and the solver only has to close the gap.
void seedRigid(SystemSpec& spec) {
  if (spec.pinned.empty()) return;
  // Only a coincidence moves anything: a sketch without one is spared the indexes.
  if (std::none_of(spec.constraints.begin(), spec.constraints.end(),
                   [](const ConstraintSpec& c) { return c.kind == K::Coincident; }))
    return;
  const Rides rides(spec, spec.pinned);
  double su = 0, sv = 0;
  int pairs = 0;
  for (const ConstraintSpec& c : spec.constraints) {
    const int ra = rides.of(c.a);
    const int rb = rides.of(c.b);
    if (c.kind == K::Coincident && ((ra == 0 && rb == 1) || (ra == 1 && rb == 0))) {
      const solver::PointSpec* a = rides.point(c.a);
      const solver::PointSpec* b = rides.point(c.b);
      if (!a || !b) return;
      const solver::PointSpec* freePt = ra == 0 ? a : b;
      const solver::PointSpec* pinned = ra == 0 ? b : a;
      // Each pair adds the step from the free point to its pinned partner. Offsets of 4 and 6 in u
      // give a shift of 5, which leaves 1 to close on either side.
      su += pinned->u - freePt->u;
      sv += pinned->v - freePt->v;
      ++pairs;
      continue;
    }
    // Any constraint between a free and a pinned entity, or on something partly pinned, means a
    // plain shift could break a relation that already holds, so nothing is moved. An absent second
    // entity is not compared, since its ride would be 2.
    if ((c.b != kNoId && ra != rb) || ra == 2) return;
  }
  for (const solver::DistanceSpec& d : spec.distances) {
    const int ra = rides.of(d.a);
    const int rb = rides.of(d.b);
    if (ra != rb || ra == 2) return;
  }
  if (pairs == 0) return;
  const double mu = su / pairs, mv = sv / pairs;
  // A part that already sits in place keeps its coordinates bit for bit instead of picking up
  // rounding from a tiny shift.
  if (std::hypot(mu, mv) < 1e-9) return;
  for (solver::PointSpec& p : spec.points) {
    if (rides.pinned(p.id)) continue;
    p.u += mu;
    p.v += mv;
  }
}

// Whether anything in the system description but arc `self` (the swept one) names point `id`.
bool namedElsewhere(const SystemSpec& spec, std::size_t self, Id id) {
  for (const auto& l : spec.lines)
    if (l.a == id || l.b == id) return true;
  for (const auto& c : spec.circles)
    if (c.centre == id) return true;
  for (std::size_t i = 0; i < spec.arcs.size(); i++) {
    if (i == self) continue;
    const auto& a = spec.arcs[i];
    if (a.centre == id || a.start == id || a.end == id) return true;
  }
  for (const auto& c : spec.cubics)
    if (c.start == id || c.control1 == id || c.control2 == id || c.end == id) return true;
  for (const auto& c : spec.constraints)
    if (c.a == id || c.b == id) return true;
  // For a point-to-line distance `b` is a line's id, so only `a` can name the point.
  for (const auto& d : spec.distances)
    if (d.a == id || (!d.toLine && d.b == id)) return true;
  return false;
}

// The library's angle holds only the cosine, so a sweep can settle the other way round; an end
// point that nothing else holds starts just inside the asked sweep instead.
void seedSweeps(const doc::Sketch& sketch, const expr::SymbolTable& symbols, SystemSpec& spec) {
  for (const solver::AngleSpec& g : spec.angles) {
    if (g.b != kNoId) continue;
    const doc::SketchArc* arc = findId(sketch.arcs, g.a);
    if (!arc) continue;
    // The swept arc's own entry is the last of its id, the one the adapter keeps.
    std::size_t self = spec.arcs.size();
    for (std::size_t i = 0; i < spec.arcs.size(); i++)
      if (spec.arcs[i].id == arc->id) self = i;
    // The end point may be moved only if nothing else depends on it; otherwise the better start
    // for this arc would disturb another relation.
    if (contains(spec.pinned, arc->end) || namedElsewhere(spec, self, arc->end)) continue;
    auto q = symbols.valueOf(g.id);
    if (!q.ok()) continue;
    const double v = q->value;
    const solver::PointSpec* c = findId(spec.points, arc->centre);
    const solver::PointSpec* s = findId(spec.points, arc->start);
    solver::PointSpec* e = byIdMut(spec.points, arc->end);
    if (!c || !s || !e) continue;
    const double r = std::hypot(s->u - c->u, s->v - c->v);
    // With the start point on the centre there is no direction to measure the sweep from. The
    // negated test also skips a radius that is not a number.
    if (!(r > 1e-9)) continue;
    const double sweep = sweepDegrees(c->u, c->v, s->u, s->v, e->u, e->v);
    const double d = v - sweep;
    if (std::abs(d) < 2) continue;
    // Aims two degrees short of the asked sweep, on the side the arc comes from. Asked 270 and now
    // at 90, the end goes to 268; asked 90 and now at 270, it goes to 92. Smaller gaps were
    // skipped above, so the target never passes the current sweep. The start direction is added
    // because the sweep is measured from it.
    const double target = (d > 0 ? v - 2 : v + 2) * kPi / 180.0 + std::atan2(s->v - c->v, s->u - c->u);
    // Changes the description only; the sketch keeps its old end point until the solve has
    // succeeded and writeBack runs.
    e->u = c->u + r * std::cos(target);
    e->v = c->v + r * std::sin(target);
  }
}

// The report lists the sketch's points and circles in the sketch's own order, which spares the
// lookups; an id found elsewhere is looked up.
void writeBack(doc::Sketch& sketch, const solver::SolveReport& report) {
  for (std::size_t i = 0; i < report.points.size(); i++) {
    const solver::SolvedPoint& p = report.points[i];
    doc::SketchPoint* sp = i < sketch.points.size() && sketch.points[i].id == p.id ? &sketch.points[i]
                                                                                   : byIdMut(sketch.points, p.id);
    if (sp) {
      sp->u = p.u;
      sp->v = p.v;
    }
  }
  for (std::size_t i = 0; i < report.circles.size(); i++) {
    const solver::SolvedCircle& c = report.circles[i];
    doc::SketchCircle* sc = i < sketch.circles.size() && sketch.circles[i].id == c.id ? &sketch.circles[i]
                                                                                      : byIdMut(sketch.circles, c.id);
    if (sc) sc->radiusMm = c.radius;
  }
}

// A solve may carry points or free radii out of range from values that were in it; such a result
// is refused as its inputs would be, and the sketch keeps its positions.
Result<Done, Error> solvedInRange(const solver::SolveReport& report) {
  for (const solver::SolvedPoint& p : report.points) {
    if (!positionInRange(p.u)) return outOfRange(positionOutOfRange("a solved sketch point", p.u));
    if (!positionInRange(p.v)) return outOfRange(positionOutOfRange("a solved sketch point", p.v));
  }
  for (const solver::SolvedCircle& c : report.circles) {
    if (!sizeInRange(c.radius)) return outOfRange(sizeOutOfRange("a solved circle's radius", c.radius));
  }
  return Done{};
}

// The notice for the first arc sweep that settled away from its dimension.
void sweepNotice(doc::Sketch& sketch, const expr::SymbolTable& symbols) {
  // Has to run after writeBack, since it measures the sweep from the sketch's own points.
  for (const doc::SketchAngle& g : sketch.angles) {
    if (g.b != kNoId) continue;
    const doc::SketchArc* arc = findId(sketch.arcs, g.a);
    if (!arc) continue;
    auto q = symbols.valueOf(g.dimension);
    if (!q.ok()) continue;
    const doc::SketchPoint* c = findId(sketch.points, arc->centre);
    const doc::SketchPoint* s = findId(sketch.points, arc->start);
    const doc::SketchPoint* e = findId(sketch.points, arc->end);
    if (!c || !s || !e) continue;
    const double v = q->value;
    const double settled = sweepDegrees(c->u, c->v, s->u, s->v, e->u, e->v);
    // A difference under one degree counts as met. An arc asked for 270 that settled at 90 has the
    // same cosine and satisfies the solver, yet is 180 off and gets the notice.
    if (std::abs(settled - v) < 1) continue;
    const long long n = static_cast<long long>(v + 0.5);
    const long long m = static_cast<long long>(settled + 0.5);
    std::string notice = "'";
    notice.append(symbols.nameOf(g.dimension));
    notice.append("' asks for ");
    notice.append(std::to_string(n));
    notice.append("\u00b0 and the arc settled at ");
    notice.append(std::to_string(m));
    notice.append("\u00b0 the other way round \u2014 drag an endpoint back across to flip it");
    sketch.solveMessage = std::move(notice);
    return;
  }
}

}  // namespace

void forgetSolve(doc::Sketch& sketch) {
  sketch.dof = -1;
  sketch.conflicts.clear();
  sketch.solveMessage.clear();
  sketch.freeEntities.clear();
  sketch.freedomSignature = 0;
}

Result<Done, Error> solve(doc::Sketch& sketch, const expr::SymbolTable& symbols) {
  // Taken out before forgetSolve empties the fields, so the list can be put back below if the
  // structure turns out unchanged. A solve that fails in between loses it.
  std::vector<Id> keptFree = std::move(sketch.freeEntities);
  const std::uint64_t keptSignature = sketch.freedomSignature;
  forgetSolve(sketch);

  if (nothingToSolve(sketch)) {
    sketch.dof = 0;
    return Done{};
  }

  SystemSpec spec;
  if (auto built = buildSpec(sketch, symbols, spec); !built.ok()) return built;
  spec.pinned = anchorPins(sketch);

  if (unconstrained(spec)) {
    std::vector<Id> freeList;
    const IdIndex pinned = idSet(spec.pinned);
    int points = 0, circles = 0;
    for (const doc::SketchPoint& p : sketch.points) {
      if (p.datum || pinned.contains(p.id)) continue;
      freeList.push_back(p.id);
      ++points;
    }
    for (const doc::SketchCircle& c : sketch.circles) {
      if (c.radius != kNoId) continue;
      freeList.push_back(c.id);
      ++circles;
    }
    sketch.freeEntities = std::move(freeList);
    // Each free point can move in u and v, and each free circle adds its radius: three free points
    // and one free circle give 2 * 3 + 1 = 7. Centres are already counted among the points.
    sketch.dof = 2 * points + circles;
    // Recording the signature marks the list as complete, so a later solveFreedom returns at once.
    sketch.freedomSignature = freedomSignature(spec);
    return Done{};
  }

  // Both seeding steps need the pins set above. They change coordinates only, which the signature
  // leaves out, so it matches the one solveFreedom computes without seeding.
  seedRigid(spec);
  seedSweeps(sketch, symbols, spec);
  const std::uint64_t signature = freedomSignature(spec);

  // An inconsistent part is solved again with the free-parameter analysis on, which finds some
  // redundancies the quicker first solve does not.
  auto outcome = solver::solveByParts(spec, /*retryInconsistent=*/true);
  // There are two layers of failure: a call without an outcome passes its error on, and an outcome
  // may still carry a status other than Solved.
  if (!outcome.ok()) return *outcome.error;
  const solver::SolveReport& report = *outcome;

  switch (report.status) {
    case solver::SolveStatus::Solved: break;
    case solver::SolveStatus::Inconsistent: {
      std::string message = "constraints conflict:";
      for (Id id : report.failed) {
        // One constraint can stand behind several equations, as collinear does, and so be reported
        // more than once. Failed ids 7, 7 and 9 give "constraints conflict: 7 9".
        if (contains(sketch.conflicts, id)) continue;
        sketch.conflicts.push_back(id);
        message.push_back(' ');
        message.append(std::to_string(id));
      }
      // A redundancy among the curves themselves names no constraint: name what it lies in.
      if (sketch.conflicts.empty() && !report.unnamedConflict.empty()) {
        message.append(" entities");
        for (Id id : report.unnamedConflict) {
          message.push_back(' ');
          message.append(std::to_string(id));
        }
      }
      return makeError(ErrorCode::SolverInconsistent, std::move(message));
    }
    case solver::SolveStatus::DidNotConverge:
      return makeError(ErrorCode::SolverFailed, "the sketch did not converge from this position");
    default:
      return makeError(ErrorCode::SolverFailed, "the sketch is too large to solve");
  }

  // Must come before dof and geometry are written, so that a refused result leaves dof at -1 and
  // the positions untouched.
  if (auto inRange = solvedInRange(report); !inRange.ok()) return inRange;
  sketch.dof = report.dof;
  // With the same structure as at the last analysis the old free list is kept and need not be
  // worked out again. Otherwise both fields stay cleared and solveFreedom fills them when called.
  if (keptSignature != 0 && keptSignature == signature) {
    sketch.freeEntities = std::move(keptFree);
    sketch.freedomSignature = keptSignature;
  }
  writeBack(sketch, report);
  sweepNotice(sketch, symbols);
  return Done{};
}

Result<Done, Error> dragSolve(doc::Sketch& sketch, const expr::SymbolTable& symbols, Id point, double u, double v) {
  doc::SketchPoint* target = byIdMut(sketch.points, point);
  if (!target) return makeError(ErrorCode::NotFound, "no such point in this sketch");
  if (target->datum) return makeError(ErrorCode::SolverUnsupported, "datum geometry does not move");
  // Unlike solve, the pins are needed before the description exists, because a held point has to
  // be refused first.
  const std::vector<Id> pins = anchorPins(sketch);
  if (contains(pins, point))
    return makeError(ErrorCode::SolverUnsupported, "fixed geometry does not move \u2014 delete its fix to drag it");
  if (!std::isfinite(u) || !std::isfinite(v))
    return makeError(ErrorCode::SolverDegenerate, "a point can only be dragged to a finite position");
  if (!positionInRange(u)) return outOfRange(positionOutOfRange("a point dragged", u));
  if (!positionInRange(v)) return outOfRange(positionOutOfRange("a point dragged", v));

  SystemSpec spec;
  if (auto built = buildSpec(sketch, symbols, spec); !built.ok()) return built;
  // With nothing tying the points together the dragged one simply takes the new position and no
  // other point moves.
  if (unconstrained(spec)) {
    target->u = u;
    target->v = v;
    return Done{};
  }
  spec.pinned = pins;
  // The description keeps the old position as the starting point, and the wanted one travels
  // separately as the drag target. The seeding steps are left out here.
  spec.dragged = {{point, u, v}};
  auto outcome = solver::solveByParts(spec);
  if (!outcome.ok()) return *outcome.error;
  if (outcome->status != solver::SolveStatus::Solved)
    return makeError(ErrorCode::SolverFailed, "the sketch cannot re-solve from here");
  if (auto inRange = solvedInRange(*outcome); !inRange.ok()) return inRange;
  writeBack(sketch, *outcome);
  return Done{};
}

Result<Done, Error> solveFreedom(doc::Sketch& sketch, const expr::SymbolTable& symbols) {
  // A non-zero signature means the list is already recorded, and a negative dof means there is no
  // solved sketch to analyse.
  if (sketch.freedomSignature != 0 || sketch.dof < 0) return Done{};
  if (nothingToSolve(sketch)) return Done{};
  SystemSpec spec;
  if (auto built = buildSpec(sketch, symbols, spec); !built.ok()) return built;
  if (unconstrained(spec)) return Done{};
  spec.pinned = anchorPins(sketch);
  // Asks the solver for the free points and circles as well. The first solve goes without this
  // extra work, which is why the analysis has its own entry point.
  spec.diagnostics = true;
  auto outcome = solver::solveByParts(spec);
  if (!outcome.ok()) return *outcome.error;
  // A sketch that does not solve here is no error for the caller: the free list simply stays
  // unrecorded, and the geometry is not written in either case.
  if (outcome->status != solver::SolveStatus::Solved) return Done{};
  std::vector<Id> freeList = outcome->freePoints;
  freeList.insert(freeList.end(), outcome->freeCircles.begin(), outcome->freeCircles.end());
  sketch.freeEntities = std::move(freeList);
  // Taken with the pins set, as in solve; without them the two signatures would differ for a
  // sketch with pins and the list would never be reused.
  sketch.freedomSignature = freedomSignature(spec);
  return Done{};
}

}  // namespace dulko::sketch
