// Rectangles, constraints and driving dimensions of a sketch. A constraint or dimension is
// checked for fit, not for consistency: the regeneration's solve reports conflicts. Only the
// rectangle solves during the command.
#include <cmath>
#include <string>
#include <utility>

#include "doc/model/sketch_items.h"
#include "doc/commands/sketch_kinds.h"
#include "sketch/solve.h"

namespace dulko::doc::sketch_kinds {

namespace {

using K = SketchEntityKind;

// Checks sketch commands against the kinds of the entities they name and appends the resulting
// items to the sketch, with an inverse that lists what was created. addConstraint passes its ids
// through constraintEntities, which refuses a poor fit or returns them in storage order.
// addDimension chooses a role from the entity kinds, mints a symbol for the expression, checks its
// value against the role's range and only then attaches it. addRectangle builds on a copy of the
// sketch and replaces the original once the solve succeeds. Since symbols are minted before the
// last checks, later refusals have to deal with them as well.
Error unsupported(std::string message) { return makeError(ErrorCode::SolverUnsupported, std::move(message)); }

// Kinds with end points another entity can share, as tangent requires; a circle has none.
bool curveWithEnds(K k) { return k == K::arc || k == K::cubic; }
// Kinds with a radius and a rim, which equal can pair and coincident can hold a point on.
bool round(K k) { return k == K::arc || k == K::circle; }

// Null for the other kinds, so a caller must test the result before building a string from it
// unless its kind is one of these three.
const char* twoLineWord(ConstraintKind kind) {
  switch (kind) {
    case ConstraintKind::parallel: return "parallel";
    case ConstraintKind::perpendicular: return "perpendicular";
    case ConstraintKind::collinear: return "collinear";
    default: return nullptr;
  }
}

// Ids in the order the constraint keeps them, which may differ from the order given: points come
// before the line they relate to, and unused slots stay kNoId.
struct Stored {
  Id entity = kNoId;
  Id entity2 = kNoId;
  Id entity3 = kNoId;
};

// Two points and the line they mirror about, in whatever order they are given.
Result<Stored, Error> symmetricEntities(const Sketch& s, Id a, Id b, Id c) {
  Id points[2] = {kNoId, kNoId};
  int nPoints = 0;
  Id axis = kNoId;
  bool collected = true;
  for (Id id : {a, b, c}) {
    const K k = entityKindIn(s, id);
    // Each id goes to a free slot of its kind, so (line, p1, p2) and (p1, line, p2) both end as
    // {p1, p2, line}. A third point or a second line finds its slot taken and stops the
    // collecting.
    if (k == K::point && nPoints < 2) {
      points[nPoints++] = id;
    } else if (k == K::line && axis == kNoId) {
      axis = id;
    } else {
      collected = false;
      break;
    }
  }
  if (!collected || nPoints != 2 || axis == kNoId) {
    return unsupported("symmetric holds two points mirror-image about a line");
  }
  // The loop counts points without comparing them, so the same point given twice gets this far.
  if (points[0] == points[1]) return unsupported("symmetric needs two different points");
  const SketchLine* line = findItem(s.lines, axis);
  for (Id p : points) {
    // An endpoint lies on the axis and is its own mirror image, so it cannot pair with a different
    // point.
    if (p == line->a || p == line->b) return unsupported("a line's own endpoint cannot be symmetric about it");
  }
  return Stored{points[0], points[1], axis};
}

// The entities a constraint of `kind` stores, when they fit it.
Result<Stored, Error> constraintEntities(const Sketch& s, ConstraintKind kind, Id a, Id b, Id c) {
  // Goes first because symmetric is the one kind that takes a third entity; the check below
  // refuses one for the rest.
  if (kind == ConstraintKind::symmetric) return symmetricEntities(s, a, b, c);
  if (c != kNoId) {
    const char* word = kind == ConstraintKind::midpoint ? "midpoint" : twoLineWord(kind);
    return unsupported(std::string(word != nullptr ? word : "this constraint") + " takes no third entity");
  }
  const K ka = entityKindIn(s, a);
  const K kb = entityKindIn(s, b);
  switch (kind) {
    case ConstraintKind::horizontal:
    case ConstraintKind::vertical:
      if (b != kNoId || ka != K::line) return unsupported("horizontal/vertical constrain one line");
      return Stored{a, kNoId, kNoId};
    case ConstraintKind::tangent:
      // Accepts curve with line, curve with curve, and line with curve. Two lines are refused, and
      // so is a circle on either side.
      if (!(curveWithEnds(ka) && (kb == K::line || curveWithEnds(kb))) && !(ka == K::line && curveWithEnds(kb))) {
        return unsupported("tangent joins a line and an arc or cubic, or two arcs or cubics");
      }
      if (!shareAnEndpoint(s, a, b)) return unsupported("tangent entities must share an endpoint");
      return Stored{a, b, kNoId};
    case ConstraintKind::equal:
      if (!(ka == K::line && kb == K::line) && !(round(ka) && round(kb))) {
        return unsupported("equal joins two lines, or two circles/arcs");
      }
      return Stored{a, b, kNoId};
    case ConstraintKind::coincident: {
      // The point must be given first; unlike midpoint, this kind does not swap its arguments.
      if (ka != K::point || !(kb == K::point || kb == K::line || round(kb))) {
        return unsupported(kb == K::cubic
                               ? "coincident cannot hold a point on a cubic's body — share its end point instead"
                               : "coincident ties a point to a point, a line, or a circle/arc");
      }
      if (a == b) return unsupported("a point is already coincident with itself");
      // The lookup gives null unless b is a line, so the endpoint test is skipped for other kinds.
      // The circle and arc checks below work the same way.
      if (const SketchLine* l = kb == K::line ? findItem(s.lines, b) : nullptr; l && (l->a == a || l->b == a)) {
        return unsupported("an endpoint already lies on its line");
      }
      if (const SketchCircle* r = kb == K::circle ? findItem(s.circles, b) : nullptr; r && r->centre == a) {
        return unsupported("a circle's centre is not on its rim");
      }
      if (const SketchArc* r = kb == K::arc ? findItem(s.arcs, b) : nullptr) {
        if (r->centre == a) return unsupported("an arc's centre is not on its rim");
        if (r->start == a || r->end == a) return unsupported("an endpoint already lies on its arc");
      }
      return Stored{a, b, kNoId};
    }
    case ConstraintKind::parallel:
    case ConstraintKind::perpendicular:
    case ConstraintKind::collinear: {
      const std::string word = twoLineWord(kind);
      if (ka != K::line || kb != K::line) return unsupported(word + " joins two lines");
      if (a == b) return unsupported(word + " needs two different lines");
      return Stored{a, b, kNoId};
    }
    case ConstraintKind::midpoint: {
      Id point = kNoId, line = kNoId;
      if (ka == K::point && kb == K::line) {
        point = a;
        line = b;
      } else if (ka == K::line && kb == K::point) {
        point = b;
        line = a;
      } else {
        return unsupported("midpoint holds a point at the middle of a line");
      }
      const SketchLine* l = findItem(s.lines, line);
      // A datum line is refused before its endpoints are compared, as its ends do not mark a drawn
      // length.
      if (l->datum) return unsupported("midpoint takes a drawn line — a datum axis has no meaningful length");
      if (l->a == point || l->b == point) return unsupported("a line's own endpoint cannot be its midpoint");
      return Stored{point, line, kNoId};
    }
    case ConstraintKind::fixed: {
      if (b != kNoId || !(ka == K::point || ka == K::circle)) return unsupported("fixed pins one point or one circle");
      if (const SketchPoint* p = findItem(s.points, a); p && p->datum) {
        return unsupported("datum geometry is already fixed");
      }
      // Scans for an earlier fixed constraint on the same entity, so pinning it twice is refused
      // instead of stored as a duplicate.
      for (const SketchConstraint& existing : s.constraints) {
        if (existing.kind == ConstraintKind::fixed && existing.entity == a) {
          return unsupported("that entity is already fixed");
        }
      }
      return Stored{a, kNoId, kNoId};
    }
    // Listed to complete the switch; breaking out leads to the error below, as does a kind value
    // outside the enum.
    case ConstraintKind::symmetric: break;  // handled above
  }
  return makeError(ErrorCode::InvalidArgument, "unknown constraint kind");
}

}  // namespace

Result<Done, Error> addRectangle(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  if (!std::isfinite(c.x) || !std::isfinite(c.y)) {
    return makeError(ErrorCode::InvalidArgument, "a rectangle needs finite coordinates");
  }
  // Corners p0..p3, sides l0..l3, constraints c0..c3: drawn first, kept drawn on a refusal.
  Id ids[12] = {};
  // Filled by position: 0 to 3 are the corners, 4 to 7 the sides and 8 to 11 the constraints. The
  // offsets used below depend on this layout.
  for (Id& id : ids) {
    auto minted = d.mintNext(out);
    if (!minted) return *minted.error;
    id = *minted;
  }
  // The dimensions are minted unseen: a refusal says which of the two texts it is about.
  auto about = [](const char* which, Error e) {
    e.message = std::string("the ") + which + " " + e.message;
    return e;
  };
  auto width = d.mintDimension(c.expression, expr::Unit::Length, out);
  // The prefix is added only for a unit mismatch; other errors are passed on as they came.
  if (!width) return width.error->code == ErrorCode::ExprUnitMismatch ? about("width", *width.error) : *width.error;
  auto height = d.mintDimension(c.expression2, expr::Unit::Length, out);
  // The width symbol exists by now, so a refused height has to take it out again or it would stay
  // behind unused.
  if (!height) {
    (void)d.symbols.remove(*width);
    return height.error->code == ErrorCode::ExprUnitMismatch ? about("height", *height.error) : *height.error;
  }
  // Only a seed: a value that does not evaluate is left to the solve to refuse.
  auto seed = [&d](Id dimension) {
    // Falls back to 1.0, which gives the solve a rectangle with some extent to start from.
    auto v = d.symbols.valueOf(dimension);
    return v ? v->value : 1.0;
  };
  const double w = seed(*width), h = seed(*height);

  // Everything is added to and solved on a copy, so a failed solve leaves the document's sketch
  // untouched.
  Sketch work = **found;
  // The corners go round in order. Starting at (10, 5) with w = 40 and h = 20 they are (10, 5),
  // (50, 5), (50, 25) and (10, 25).
  const double corners[4][2] = {{c.x, c.y}, {c.x + w, c.y}, {c.x + w, c.y + h}, {c.x, c.y + h}};
  for (int k = 0; k < 4; ++k) work.points.push_back({ids[k], corners[k][0], corners[k][1], false, false});
  // Side k runs from corner k to the next; the remainder closes the loop, so side 3 joins corner 3
  // to corner 0. Sharing corner ids keeps the sides connected without coincident constraints.
  for (int k = 0; k < 4; ++k) work.lines.push_back({ids[4 + k], ids[k], ids[(k + 1) % 4], false, false});
  for (int k = 0; k < 4; ++k) {
    // Sides 0 and 2 run along u and sides 1 and 3 along v, matching the corner order above.
    const auto kind = k % 2 == 0 ? ConstraintKind::horizontal : ConstraintKind::vertical;
    work.constraints.push_back({ids[8 + k], kind, ids[4 + k], kNoId, kNoId});
  }
  // Width drives the first side and height the second; the horizontal and vertical constraints
  // carry both over to the opposite sides.
  work.distances.push_back({*width, ids[0], ids[1]});
  work.distances.push_back({*height, ids[1], ids[2]});
  if (auto solved = sketch::solve(work, d.symbols); !solved) {
    (void)d.symbols.remove(*height);
    (void)d.symbols.remove(*width);
    return solved;
  }
  // Needs both the old and the solved sketch, so it must run before work is moved over the
  // original.
  Document::keepMoved(**found, work, out.inverse);
  **found = std::move(work);

  out.subject = c.subject;
  out.inverse.kind = InverseKind::RemoveSketchItems;
  out.inverse.subject = c.subject;
  out.inverse.createdItems.assign(std::begin(ids), std::end(ids));
  // The two distances carry their symbols' ids, so they are covered here and do not appear among
  // the twelve created items.
  out.inverse.createdSymbols = {*height, *width};
  return Done{};
}

Result<Done, Error> addConstraint(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  Sketch& s = **found;
  auto stored = constraintEntities(s, c.constraint, c.entity, c.entity2, c.entity3);
  if (!stored) return *stored.error;
  // Drawn after the fit check, so a refused constraint uses up no id.
  auto id = d.mintId();
  if (!id) return *id.error;
  // Stores the ordered ids from constraintEntities, not the command's own, so readers can rely on
  // which slot holds the point or the line.
  s.constraints.push_back({*id, c.constraint, stored->entity, stored->entity2, stored->entity3});
  Document::oneItemResult(c.subject, *id, out);
  return Done{};
}

Result<Done, Error> addDimension(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  Sketch& s = **found;
  const Id a = c.entity, b = c.entity2;
  auto invalid = [](const char* message) { return makeError(ErrorCode::InvalidArgument, message); };
  auto degenerate = [](const char* message) { return makeError(ErrorCode::SolverDegenerate, message); };

  // The first entity's kind settles the role, and the role then settles the unit, the permitted
  // range and the list the dimension goes to.
  enum class Role { radius, sweep, angle, distance };
  Role role = Role::distance;
  const K ka = entityKindIn(s, a);
  const K kb = entityKindIn(s, b);
  if (ka == K::circle) {
    role = Role::radius;
    if (b != kNoId) return invalid("a circle takes a radius dimension on its own");
    // A circle holds its driving radius in a single field, so a second one would overwrite the
    // first.
    if (findItem(s.circles, a)->radius != kNoId) return invalid("this circle already has a driving radius");
  } else if (ka == K::arc) {
    role = Role::sweep;
    if (b != kNoId) return invalid("an arc takes a sweep dimension on its own");
    for (const SketchAngle& angle : s.angles) {
      // A sweep is stored as an angle whose second entity is kNoId, which tells it apart from an
      // angle between two lines.
      if (angle.a == a && angle.b == kNoId) return invalid("this arc already has a driving sweep");
    }
  } else if (ka == K::line) {
    role = Role::angle;
    // A line given first always means an angle, so a distance between a point and a line has to
    // name the point first.
    if (kb != K::line) return Document::notFound("line — an angle is measured between two of them");
    if (a == b) return degenerate("a line makes no angle with itself");
    for (const SketchAngle& angle : s.angles) {
      // The angle is the same whichever line comes first, so both orders count as a duplicate.
      if ((angle.a == a && angle.b == b) || (angle.a == b && angle.b == a)) {
        return invalid("these two lines already have a driving angle");
      }
    }
  } else {
    if (ka != K::point) return Document::notFound("point, circle, line or arc — a dimension starts at an existing one");
    if (kb != K::point && kb != K::line) {
      return Document::notFound("point or line — a dimension ends on an existing one");
    }
    if (a == b) return degenerate("a dimension needs two distinct points");
    // An endpoint is always at distance zero from its own line, and no positive value could be
    // met.
    if (const SketchLine* line = kb == K::line ? findItem(s.lines, b) : nullptr; line && (line->a == a || line->b == a)) {
      return degenerate("a point-to-line dimension needs a point off the line");
    }
  }

  const bool angular = role == Role::sweep || role == Role::angle;
  auto dimension = d.mintDimension(c.expression, angular ? expr::Unit::Angle : expr::Unit::Length, out);
  if (!dimension) return *dimension.error;
  // The expression must evaluate now because the range checks need a number; if it does not, the
  // new symbol is removed before returning.
  auto value = d.symbols.valueOf(*dimension);
  if (!value) {
    (void)d.symbols.remove(*dimension);
    return *value.error;
  }
  const double v = value->value;  // a NaN fails every range below
  switch (role) {
    case Role::radius:
      // The symbol already exists here, so range refusals pass its id to refuseDegenerateDimension
      // instead of returning a bare error.
      if (!(v > 0)) return d.refuseDegenerateDimension(*dimension, "a radius dimension must be positive");
      findItem(s.circles, a)->radius = *dimension;
      break;
    case Role::sweep:
      // Both ends are excluded: 359.9 passes, while 0 and 360 are refused because start and end
      // would coincide.
      if (!(v > 0 && v < 360)) {
        return d.refuseDegenerateDimension(*dimension, "an arc's sweep runs between 0 and 360 degrees");
      }
      s.angles.push_back({*dimension, a, kNoId});
      break;
    case Role::angle:
      if (!(v > 0 && v < 180)) {
        return d.refuseDegenerateDimension(
            *dimension, "an angle between two lines runs between 0 and 180 degrees — at either end it is a parallel "
                        "constraint");
      }
      s.angles.push_back({*dimension, a, b});
      break;
    case Role::distance:
      if (!(v > 0)) return d.refuseDegenerateDimension(*dimension, "a distance dimension must be positive");
      s.distances.push_back({*dimension, a, b});
      break;
  }
  out.subject = c.subject;
  out.inverse.kind = InverseKind::RemoveSketchItems;
  out.inverse.subject = c.subject;
  // The symbol id alone identifies the new dimension, so createdItems is left unfilled.
  out.inverse.createdSymbols = {*dimension};
  return Done{};
}

}  // namespace dulko::doc::sketch_kinds
