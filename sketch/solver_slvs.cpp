/*
 * Solves a 2D sketch description by translating it into the solver library's flat tables of
 * parameters, entities and constraints, running a solve on them, and translating the outcome back
 * to the description's IDs. A builder first lays down a fixed workplane, then adds points, the
 * curves on them, and last the constraints and dimensions, so each stage can look up what earlier
 * ones made. A handle is a table index plus one, which is how results find their way back. Bad
 * references and non-finite numbers are refused while building, before a solver runs. Checking
 * alone stops after the build; solving goes on to the numeric step, the library, or both in turn.
 */
#include "sketch/solver_slvs.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "sketch/slvs_numeric.h"
#include "sketch/slvs_solve.h"

// Exported by the solver library; declared here because its published header cannot sit next
// to our entry point's declaration.
extern "C" void Slvs_MakeQuaternion(double ux, double uy, double uz, double vx, double vy, double vz,
                                    double* qw, double* qx, double* qy, double* qz);

namespace dulko::solver {
namespace {

namespace S = dulko::slvs;

// Only the second group is solved for; parameters placed in the first keep the value they were
// given. Pinning a point or holding a radius therefore comes down to the choice of group.
constexpr S::hGroup kFixedGroup = 1;
constexpr S::hGroup kSolvedGroup = 2;
// These three handles are not looked up but assumed: they hold because frame() creates the origin,
// normal and workplane first and in this order. An entity made before them would shift all three.
constexpr S::hEntity kOriginEntity = 1;
constexpr S::hEntity kNormalEntity = 2;
constexpr S::hEntity kWorkplane = 3;

// The library's tables are process-wide: one solve at a time in the whole process.
std::mutex gSolveMutex;

// Used for references that don't resolve, and also for null or duplicate point IDs and for a point
// both pinned and dragged. Numbers that are not finite go through degenerate() instead, so callers
// can tell the two apart by code.
Error refuse(std::string message) { return makeError(ErrorCode::NotFound, std::move(message)); }
Error degenerate(std::string message) { return makeError(ErrorCode::SolverDegenerate, std::move(message)); }

bool finite(double x) { return std::isfinite(x); }

// The point's u is at firstParam and its v at the handle right after it, since points() creates
// the two back to back; run() relies on that when it reads firstParam + 1.
struct PointRef {
  S::hEntity entity = 0;
  S::hParam firstParam = 0;
};
struct CircleRef {
  S::hEntity entity = 0;
  S::hParam radiusParam = 0;
};
// The ends are kept as point IDs of the description, not entity handles, so that tangent() can
// tell which end two curves share. The cubic flag picks the library's constraint type for a
// tangent to a line.
struct CurveRef {
  S::hEntity entity = 0;
  Id start = kNoId;
  Id end = kNoId;
  bool cubic = false;
};

// Turns a system description into the library's records, in creation order.
class Builder {
 public:
  explicit Builder(const SystemSpec& spec) : spec_(spec) {}

  // The order matters: curves look up points, and constraints and dimensions look up both. The
  // first refusal ends the build and leaves the tables half filled, so run() may follow only a
  // build that succeeded.
  Result<Done, Error> build() {
    if (auto r = checkPinsAndDrags(); !r.ok()) return r;
    const SystemSpec& s = spec_;
    // Seven parameters for the frame, two for each point and one for each circle's radius: two
    // points and one circle need 7 + 4 + 1 = 12.
    params_.reserve(7 + 2 * s.points.size() + s.circles.size());
    // A circle takes two entities, its radius distance and itself. An angle takes two only when it
    // is an arc's sweep, so for angles between lines this is an upper bound.
    entities_.reserve(3 + s.points.size() + s.lines.size() + 2 * s.circles.size() + s.arcs.size() + s.cubics.size() +
                      2 * s.angles.size());
    const std::size_t handles = s.constraints.size() + s.distances.size() + s.angles.size();
    constraints_.reserve(handles);
    specOfHandle_.reserve(handles);
    frame();
    if (auto r = points(); !r.ok()) return r;
    if (auto r = lines(); !r.ok()) return r;
    if (auto r = circles(); !r.ok()) return r;
    if (auto r = arcs(); !r.ok()) return r;
    if (auto r = cubics(); !r.ok()) return r;
    if (auto r = constraints(); !r.ok()) return r;
    if (auto r = distances(); !r.ok()) return r;
    if (auto r = angles(); !r.ok()) return r;
    return Done{};
  }

  enum class Step { Library, NumericFirst, NumericOnly };
  // Solves the built system: numerically when asked and the numeric step vouches for the
  // outcome, else through the library under the process-wide lock (never for NumericOnly).
  std::optional<SolveReport> run(Step step);

 private:
  // Handles start at 1, so the first parameter gets 1 and is stored at index 0. That leaves 0 free
  // to mean "none", as in the unused slots of dragged_.
  S::hParam param(S::hGroup group, double value) {
    S::Param p{};
    p.h = static_cast<S::hParam>(params_.size() + 1);
    p.group = group;
    p.val = value;
    params_.push_back(p);
    return p.h;
  }

  S::hEntity entity(S::Entity e) {
    e.h = static_cast<S::hEntity>(entities_.size() + 1);
    entities_.push_back(e);
    return e.h;
  }

  // Starts an entity in the solved group on the workplane; callers that want it held overwrite the
  // group afterwards.
  S::Entity planar(int type) const {
    S::Entity e{};
    e.type = type;
    e.group = kSolvedGroup;
    e.wrkpl = kWorkplane;
    return e;
  }

  // Adds the library record and the description's ID together, so both vectors stay the same
  // length and a failed handle can be turned back into an ID. The reference points into the
  // vector, so fill in the record before adding another constraint.
  S::Constraint& constraint(Id specId, int type) {
    S::Constraint c{};
    c.h = static_cast<S::hConstraint>(constraints_.size() + 1);
    c.group = kSolvedGroup;
    c.type = type;
    c.wrkpl = kWorkplane;
    constraints_.push_back(c);
    specOfHandle_.push_back(specId);
    return constraints_.back();
  }

  bool isPinned(Id id) const { return std::find(spec_.pinned.begin(), spec_.pinned.end(), id) != spec_.pinned.end(); }

  const PointSpec* draggedEntry(Id id) const {
    for (const PointSpec& d : spec_.dragged)
      if (d.id == id) return &d;
    return nullptr;
  }

  const PointRef* point(Id id) const {
    auto it = points_.find(id);
    return it == points_.end() ? nullptr : &it->second;
  }
  // Goes back to the description through the stored index, because the tangent check needs the
  // line's end points by ID, which the entity handle doesn't give.
  const LineSpec* lineSpec(Id id) const {
    auto it = lines_.find(id);
    return it == lines_.end() ? nullptr : &spec_.lines[it->second.second];
  }
  // Returns 0 for an unknown line, which can't be mistaken for a real entity because handles start
  // at 1. round() follows the same rule.
  S::hEntity line(Id id) const {
    auto it = lines_.find(id);
    return it == lines_.end() ? 0 : it->second.first;
  }
  // Arcs are looked up before cubics.
  const CurveRef* curve(Id id) const {
    if (auto it = arcs_.find(id); it != arcs_.end()) return &it->second;
    if (auto it = cubics_.find(id); it != cubics_.end()) return &it->second;
    return nullptr;
  }
  // A circle or an arc: their entity for equal-radius and point-on-circle.
  S::hEntity round(Id id) const {
    if (auto it = circles_.find(id); it != circles_.end()) return it->second.entity;
    if (auto it = arcs_.find(id); it != arcs_.end()) return it->second.entity;
    return 0;
  }

  Result<Done, Error> checkPinsAndDrags() const {
    for (Id id : spec_.pinned) {
      // Searches the description itself, since this check runs before points() has filled points_.
      bool known = std::any_of(spec_.points.begin(), spec_.points.end(), [&](const PointSpec& p) { return p.id == id; });
      if (!known) return refuse("solver: pinned point is unknown");
      if (draggedEntry(id)) return refuse("solver: a point cannot be pinned and dragged");
    }
    // The library takes four dragged parameters, which is two points at u and v each. This limit
    // also keeps the writes to dragged_ in points() within its four slots.
    if (spec_.dragged.size() > 2)
      return makeError(ErrorCode::SolverUnsupported, "solver: at most two points can be dragged");
    return Done{};
  }

  // Must run before anything else is created, as the parameter handles 1 to 7 below and the entity
  // constants are fixed numbers. The axes (1,0,0) and (0,1,0) make the workplane the xy plane, so
  // a point's u and v are plain x and y.
  void frame() {
    for (int i = 0; i < 3; i++) param(kFixedGroup, 0);
    double qw = 1, qx = 0, qy = 0, qz = 0;
    Slvs_MakeQuaternion(1, 0, 0, 0, 1, 0, &qw, &qx, &qy, &qz);
    param(kFixedGroup, qw);
    param(kFixedGroup, qx);
    param(kFixedGroup, qy);
    param(kFixedGroup, qz);

    S::Entity origin{};
    origin.type = S::kPointIn3d;
    origin.group = kFixedGroup;
    origin.param[0] = 1, origin.param[1] = 2, origin.param[2] = 3;
    entity(origin);
    S::Entity normal{};
    normal.type = S::kNormalIn3d;
    normal.group = kFixedGroup;
    normal.param[0] = 4, normal.param[1] = 5, normal.param[2] = 6, normal.param[3] = 7;
    entity(normal);
    S::Entity wp{};
    wp.type = S::kWorkplane;
    wp.group = kFixedGroup;
    wp.point[0] = kOriginEntity;
    wp.normal = kNormalEntity;
    entity(wp);
  }

  Result<Done, Error> points() {
    int slot = 0;
    for (const PointSpec& p : spec_.points) {
      // Refusing the null ID here means that a reference left at kNoId never finds a point later.
      // Refusing duplicates keeps one pair of parameters for each ID.
      if (p.id == kNoId || points_.count(p.id)) return refuse("solver: duplicate or null point ID");
      const PointSpec* drag = draggedEntry(p.id);
      // A dragged point starts from its drag target instead of its own position, and its
      // parameters are listed in dragged_, which asks the library to move them as little as it
      // can.
      const double u = drag ? drag->u : p.u;
      const double v = drag ? drag->v : p.v;
      if (!finite(u) || !finite(v))
        return degenerate(drag ? "solver: a dragged point's target must be a finite position"
                               : "solver: a point's position must be finite");
      const S::hGroup group = isPinned(p.id) ? kFixedGroup : kSolvedGroup;
      const S::hParam pu = param(group, u);
      const S::hParam pv = param(group, v);
      if (drag) {
        dragged_[slot++] = pu;
        dragged_[slot++] = pv;
      }
      S::Entity e = planar(S::kPointIn2d);
      e.param[0] = pu;
      e.param[1] = pv;
      points_[p.id] = PointRef{entity(e), pu};
    }
    // Checked only after the loop, when points_ holds all the points; a drag entry naming none of
    // them would otherwise be dropped silently.
    for (const PointSpec& d : spec_.dragged)
      if (!points_.count(d.id)) return refuse("solver: dragged point is unknown");
    return Done{};
  }

  Result<Done, Error> lines() {
    for (std::size_t i = 0; i < spec_.lines.size(); i++) {
      const LineSpec& l = spec_.lines[i];
      const PointRef* a = point(l.a);
      const PointRef* b = point(l.b);
      if (!a || !b) return refuse("solver: line references an unknown point");
      S::Entity e = planar(S::kLineSegment);
      e.point[0] = a->entity;
      e.point[1] = b->entity;
      // The index is stored next to the entity for lineSpec(). If an ID occurs twice, lookups find
      // the later line, though both entities stay in the table.
      lines_[l.id] = {entity(e), i};
    }
    return Done{};
  }

  Result<Done, Error> circles() {
    for (const CircleSpec& c : spec_.circles) {
      const PointRef* centre = point(c.centre);
      if (!centre) return refuse("solver: circle references an unknown point");
      if (!finite(c.radius)) return degenerate("solver: a circle's radius must be finite");
      // A held radius goes into the fixed group, so constraints can use it but the solver can't
      // change it.
      const S::hParam r = param(c.radiusFixed ? kFixedGroup : kSolvedGroup, c.radius);
      S::Entity d = planar(S::kDistance);
      d.param[0] = r;
      const S::hEntity dist = entity(d);
      S::Entity e = planar(S::kCircle);
      e.point[0] = centre->entity;
      e.normal = kNormalEntity;
      e.distance = dist;
      circles_[c.id] = CircleRef{entity(e), r};
      radiusParams_.push_back(r);
    }
    return Done{};
  }

  Result<Done, Error> arcs() {
    // An arc on the centre and the two ends of an earlier one (a circle drawn as two arcs) would
    // give the solver the same implicit equal-radius equation twice, which it reads as a
    // redundancy no constraint can be blamed for; such an arc joins the held group, which
    // writes no equation of its own, and still serves its constraints.
    std::set<std::tuple<Id, Id, Id>> drawn;
    for (const ArcSpec& a : spec_.arcs) {
      const PointRef* c = point(a.centre);
      const PointRef* s = point(a.start);
      const PointRef* t = point(a.end);
      if (!c || !s || !t) return refuse("solver: arc references an unknown point");
      S::Entity e = planar(S::kArcOfCircle);
      // With all three points pinned, the arc's own equal-radius equation would have no unknown
      // left to adjust, so the arc is held as well.
      if (isPinned(a.centre) && isPinned(a.start) && isPinned(a.end)) e.group = kFixedGroup;
      // Sorting the two ends makes the direction of drawing irrelevant: arcs on centre 5 from 7 to
      // 9 and from 9 to 7 both give the key (5, 7, 9), and the second one is held.
      const auto ends = std::minmax(a.start, a.end);
      if (!drawn.insert({a.centre, ends.first, ends.second}).second) e.group = kFixedGroup;
      e.point[0] = c->entity;
      e.point[1] = s->entity;
      e.point[2] = t->entity;
      e.normal = kNormalEntity;
      arcs_[a.id] = CurveRef{entity(e), a.start, a.end, false};
    }
    return Done{};
  }

  Result<Done, Error> cubics() {
    for (const CubicSpec& c : spec_.cubics) {
      const PointRef* p[4] = {point(c.start), point(c.control1), point(c.control2), point(c.end)};
      if (!p[0] || !p[1] || !p[2] || !p[3]) return refuse("solver: cubic references an unknown point");
      S::Entity e = planar(S::kCubic);
      for (int k = 0; k < 4; k++) e.point[k] = p[k]->entity;
      cubics_[c.id] = CurveRef{entity(e), c.start, c.end, true};
    }
    return Done{};
  }

  // Accepts the curve and the line in either order by swapping until the first is a curve. Ends
  // are matched by point ID, not by position, so two curves that merely meet at the same place
  // through separate points are refused.
  Result<Done, Error> tangent(const ConstraintSpec& cs) {
    Id first = cs.a, other = cs.b;
    if (!curve(first)) {
      if (!curve(other)) return refuse("solver: tangent references an unknown curve");
      std::swap(first, other);
    }
    const CurveRef c1 = *curve(first);
    if (const CurveRef* c2 = curve(other)) {
      // For each curve 0 means its start and 1 its end. A curve from point 10 to 11 followed by
      // one from 11 to 12 gives o1 = 1 and o2 = 0. If the curves share both ends, the first match
      // in this order wins, so the first curve's start is preferred.
      int o1 = -1, o2 = -1;
      if (c1.start != kNoId && c1.start == c2->start) o1 = 0, o2 = 0;
      else if (c1.start != kNoId && c1.start == c2->end) o1 = 0, o2 = 1;
      else if (c1.end != kNoId && c1.end == c2->start) o1 = 1, o2 = 0;
      else if (c1.end != kNoId && c1.end == c2->end) o1 = 1, o2 = 1;
      else return refuse("solver: tangent curves share no endpoint");
      S::Constraint& k = constraint(cs.id, S::kCurveCurveTangent);
      k.entityA = c1.entity;
      k.entityB = c2->entity;
      k.other = o1;
      k.other2 = o2;
      return Done{};
    }
    const LineSpec* l = lineSpec(other);
    if (!l) return refuse("solver: tangent references an unknown entity");
    int o = -1;
    if (c1.start == l->a || c1.start == l->b) o = 0;
    else if (c1.end == l->a || c1.end == l->b) o = 1;
    else return refuse("solver: tangent line touches neither curve end");
    S::Constraint& k = constraint(cs.id, c1.cubic ? S::kCubicLineTangent : S::kArcLineTangent);
    k.entityA = c1.entity;
    k.entityB = line(other);
    k.other = o;
    return Done{};
  }

  // Each case resolves its references before calling constraint(), so a refused constraint never
  // leaves a partly filled record behind. What a, b and c refer to depends on the kind: for a
  // midpoint a is the point and b the line, for an equal length both are lines.
  Result<Done, Error> constraints() {
    using K = ConstraintSpecKind;
    for (const ConstraintSpec& cs : spec_.constraints) {
      switch (cs.kind) {
        case K::Horizontal:
        case K::Vertical: {
          const S::hEntity l = line(cs.a);
          if (!l) return refuse("solver: constraint references an unknown line");
          constraint(cs.id, cs.kind == K::Horizontal ? S::kHorizontal : S::kVertical).entityA = l;
          break;
        }
        case K::Tangent:
          if (auto r = tangent(cs); !r.ok()) return r;
          break;
        case K::EqualLength: {
          const S::hEntity a = line(cs.a), b = line(cs.b);
          if (!a || !b) return refuse("solver: equal-length references an unknown line");
          S::Constraint& k = constraint(cs.id, S::kEqualLengthLines);
          k.entityA = a;
          k.entityB = b;
          break;
        }
        // round() takes circles and arcs alike, so a circle can be matched to an arc; cubics are
        // not found and are refused.
        case K::EqualRadius: {
          const S::hEntity a = round(cs.a), b = round(cs.b);
          if (!a || !b) return refuse("solver: equal-radius references an unknown entity");
          S::Constraint& k = constraint(cs.id, S::kEqualRadius);
          k.entityA = a;
          k.entityB = b;
          break;
        }
        case K::Coincident: {
          const PointRef *a = point(cs.a), *b = point(cs.b);
          if (!a || !b) return refuse("solver: coincident references an unknown point");
          S::Constraint& k = constraint(cs.id, S::kPointsCoincident);
          k.ptA = a->entity;
          k.ptB = b->entity;
          break;
        }
        case K::PointOnLine:
        case K::Midpoint: {
          const PointRef* a = point(cs.a);
          const S::hEntity l = line(cs.b);
          if (!a || !l)
            return refuse(cs.kind == K::PointOnLine ? "solver: point-on-line references an unknown point or line"
                                                    : "solver: midpoint references an unknown point or line");
          S::Constraint& k = constraint(cs.id, cs.kind == K::PointOnLine ? S::kPtOnLine : S::kAtMidpoint);
          k.ptA = a->entity;
          k.entityA = l;
          break;
        }
        case K::PointOnCircle: {
          const PointRef* a = point(cs.a);
          const S::hEntity c = round(cs.b);
          if (!a || !c) return refuse("solver: point-on-circle references an unknown point or circle");
          S::Constraint& k = constraint(cs.id, S::kPtOnCircle);
          k.ptA = a->entity;
          k.entityA = c;
          break;
        }
        case K::Parallel:
        case K::Perpendicular: {
          const S::hEntity a = line(cs.a), b = line(cs.b);
          if (!a || !b) return refuse("solver: parallel/perpendicular references an unknown line");
          S::Constraint& k = constraint(cs.id, cs.kind == K::Parallel ? S::kParallel : S::kPerpendicular);
          k.entityA = a;
          k.entityB = b;
          break;
        }
        case K::SymmetricLine: {
          const PointRef *a = point(cs.a), *b = point(cs.b);
          const S::hEntity l = line(cs.c);
          if (!a || !b || !l) return refuse("solver: symmetric references an unknown point or line");
          S::Constraint& k = constraint(cs.id, S::kSymmetricLine);
          k.ptA = a->entity;
          k.ptB = b->entity;
          k.entityA = l;
          break;
        }
        case K::SymmetricX:
        case K::SymmetricY: {
          const PointRef *a = point(cs.a), *b = point(cs.b);
          if (!a || !b) return refuse("solver: symmetric references an unknown point");
          // About the x axis: equal u, opposite v, which the library calls vertical symmetry.
          S::Constraint& k = constraint(cs.id, cs.kind == K::SymmetricX ? S::kSymmetricVert : S::kSymmetricHoriz);
          k.ptA = a->entity;
          k.ptB = b->entity;
          break;
        }
        default:
          return refuse("solver: constraint kind is unknown");
      }
    }
    return Done{};
  }

  // The b field names a line when toLine is set and a point otherwise. The value is handed over
  // unchanged, sign included; only infinities and NaN are refused.
  Result<Done, Error> distances() {
    for (const DistanceSpec& d : spec_.distances) {
      const PointRef* a = point(d.a);
      if (!a) return refuse("solver: distance references an unknown point");
      if (!d.toLine) {
        const PointRef* b = point(d.b);
        if (!b) return refuse("solver: distance references an unknown point");
        if (!finite(d.value)) return degenerate("solver: a distance must be a finite number");
        S::Constraint& k = constraint(d.id, S::kPtPtDistance);
        k.valA = d.value;
        k.ptA = a->entity;
        k.ptB = b->entity;
      } else {
        const S::hEntity l = line(d.b);
        if (!l) return refuse("solver: distance references an unknown line");
        if (!finite(d.value)) return degenerate("solver: a distance must be a finite number");
        S::Constraint& k = constraint(d.id, S::kPtLineDistance);
        k.valA = d.value;
        k.ptA = a->entity;
        k.entityA = l;
      }
    }
    return Done{};
  }

  // With b set, this is the angle between lines a and b; with b null, it is the sweep of arc a.
  Result<Done, Error> angles() {
    for (const AngleSpec& g : spec_.angles) {
      S::hEntity la = 0, lb = 0;
      if (g.b != kNoId) {
        la = line(g.a);
        lb = line(g.b);
        if (!la || !lb) return refuse("solver: angle references an unknown line");
        if (!finite(g.degrees)) return degenerate("solver: an angle must be a finite number");
      } else {
        // Searches from the back so that, if an arc ID occurs twice, it finds the later one, the
        // same one that arcs_ keeps.
        auto it = std::find_if(spec_.arcs.rbegin(), spec_.arcs.rend(), [&](const ArcSpec& a) { return a.id == g.a; });
        if (g.a == kNoId || it == spec_.arcs.rend()) return refuse("solver: sweep references an unknown arc");
        const PointRef *c = point(it->centre), *s = point(it->start), *t = point(it->end);
        if (!c || !s || !t) return refuse("solver: sweep references an unknown point");
        if (!finite(g.degrees)) return degenerate("solver: an angle must be a finite number");
        // The library's angle constraint needs two lines, so a sweep is measured between two
        // helper segments from the centre to the arc's start and end. Both begin at the centre so
        // their directions point outwards. They are not entered in lines_, so no other constraint
        // can name them.
        S::Entity first = planar(S::kLineSegment);
        first.point[0] = c->entity;
        first.point[1] = s->entity;
        la = entity(first);
        S::Entity second = planar(S::kLineSegment);
        second.point[0] = c->entity;
        second.point[1] = t->entity;
        lb = entity(second);
      }
      S::Constraint& k = constraint(g.id, S::kAngle);
      k.valA = g.degrees;
      k.entityA = la;
      k.entityB = lb;
      k.other = 0;
    }
    return Done{};
  }

  // Held by reference, not copied: the description must outlive the builder and stay unchanged
  // between build() and run(), which walks its points and circles again.
  const SystemSpec& spec_;
  std::vector<S::Param> params_;
  std::vector<S::Entity> entities_;
  std::vector<S::Constraint> constraints_;
  std::vector<Id> specOfHandle_;  // by constraint handle - 1
  S::hParam dragged_[4] = {0, 0, 0, 0};
  std::unordered_map<Id, PointRef> points_;
  std::unordered_map<Id, std::pair<S::hEntity, std::size_t>> lines_;  // entity, index in spec
  std::unordered_map<Id, CircleRef> circles_;
  // Kept by position instead of by ID, so each reported circle reads its own radius even if two
  // circles have the same ID.
  std::vector<S::hParam> radiusParams_;  // by circle index
  std::unordered_map<Id, CurveRef> arcs_;
  std::unordered_map<Id, CurveRef> cubics_;
};

std::optional<SolveReport> Builder::run(Step step) {
  // One slot for each constraint, enough room to list them all as failing.
  std::vector<S::hConstraint> failed(constraints_.size(), 0);
  std::vector<S::hParam> freeParams;

  S::System sys{};
  // The solver works directly on the builder's vectors and writes solved values back into params_,
  // so none of them may grow from here until the results are read.
  sys.param = params_.data();
  sys.params = static_cast<int>(params_.size());
  sys.entity = entities_.data();
  sys.entities = static_cast<int>(entities_.size());
  sys.constraint = constraints_.data();
  sys.constraints = static_cast<int>(constraints_.size());
  std::copy(std::begin(dragged_), std::end(dragged_), sys.dragged);
  sys.calculateFaileds = 1;
  sys.failed = failed.data();
  sys.faileds = static_cast<int>(failed.size());
  if (spec_.diagnostics) {
    freeParams.assign(params_.size(), 0);
    sys.calculateFrees = 1;
    sys.freeParam = freeParams.data();
    sys.freeParams = static_cast<int>(freeParams.size());
  }

  // For Step::Library the first test is already true, so the numeric step isn't called. When the
  // numeric step declines, the same tables go on to the library, and the lock is taken only for
  // that call, so numeric solves don't wait for each other.
  if (step == Step::Library || !S::solveNumerically(&sys, kSolvedGroup)) {
    if (step == Step::NumericOnly) return std::nullopt;
    std::lock_guard<std::mutex> lock(gSolveMutex);
    Slvs_Solve(&sys, kSolvedGroup);
  }

  SolveReport report;
  report.dof = sys.dof;
  switch (sys.result) {
    case S::kResultOkay: report.status = SolveStatus::Solved; break;
    case S::kResultInconsistent: report.status = SolveStatus::Inconsistent; break;
    case S::kResultDidntConverge: report.status = SolveStatus::DidNotConverge; break;
    default: report.status = SolveStatus::TooManyUnknowns; break;
  }

  // Without a solution the report carries the status, the degrees of freedom and the failing IDs,
  // but no points or circles, so callers must check the status before reading positions.
  if (report.status != SolveStatus::Solved) {
    // The array's capacity went in through faileds and a count comes back in it; the minimum keeps
    // the loop inside the array if that count is larger.
    const int n = std::min(sys.faileds, static_cast<int>(failed.size()));
    for (int i = 0; i < n; i++) {
      const S::hConstraint h = failed[i];
      if (h == 0 || h > specOfHandle_.size()) continue;  // a handle we did not make
      report.failed.push_back(specOfHandle_[h - 1]);
    }
    return report;
  }

  // Undoes the plus one of param(): the first point's u has handle 8, after the seven of the
  // frame, and is read from index 7.
  auto value = [&](S::hParam h) { return params_[h - 1].val; };
  report.points.reserve(spec_.points.size());
  for (const PointSpec& p : spec_.points) {
    const S::hParam first = points_.at(p.id).firstParam;
    report.points.push_back(SolvedPoint{p.id, value(first), value(first + 1)});
  }
  report.circles.reserve(spec_.circles.size());
  for (std::size_t i = 0; i < spec_.circles.size(); i++)
    report.circles.push_back(SolvedCircle{spec_.circles[i].id, value(radiusParams_[i])});

  if (spec_.diagnostics) {
    // Indexed by handle, with slot 0 unused, hence the extra element.
    std::vector<bool> isFree(params_.size() + 1, false);
    const int n = std::min(sys.freeParams, static_cast<int>(freeParams.size()));
    for (int i = 0; i < n; i++)
      if (freeParams[i] >= 1 && freeParams[i] <= params_.size()) isFree[freeParams[i]] = true;
    for (const PointSpec& p : spec_.points) {
      const S::hParam first = points_.at(p.id).firstParam;
      // One free coordinate is enough: a point that can still slide along u with v settled is
      // listed as free.
      if (isFree[first] || isFree[first + 1]) report.freePoints.push_back(p.id);
    }
    for (std::size_t i = 0; i < spec_.circles.size(); i++)
      if (isFree[radiusParams_[i]]) report.freeCircles.push_back(spec_.circles[i].id);
  }
  return report;
}

}  // namespace

// Gives the refusal that solve() would give for the same description, since both run the same
// build, but does no solving and takes no lock.
Result<Done, Error> check(const SystemSpec& spec) { return Builder(spec).build(); }

Result<SolveReport, Error> solve(const SystemSpec& spec, bool numericFirst) {
  Builder builder(spec);
  if (auto built = builder.build(); !built.ok()) return *built.error;
  // The optional can be dereferenced because run() returns nothing only for NumericOnly, which is
  // not passed here.
  return *builder.run(numericFirst ? Builder::Step::NumericFirst : Builder::Step::Library);
}

// Returns nothing both when the description is refused and when the numeric step declines, so a
// caller who needs the reason must ask check(). The library is not called on this path.
std::optional<SolveReport> detail::solveNumerically(const SystemSpec& spec) {
  Builder builder(spec);
  if (!builder.build().ok()) return std::nullopt;
  return builder.run(Builder::Step::NumericOnly);
}

}  // namespace dulko::solver
