/*
 * Works out which piece of a line, arc or circle a pick would remove, leaving the sketch
 * untouched. planTrim finds the curve by id and sends it to planLine or planRound. Both gather
 * crossing points through crossingsWith, turn each into one parameter along the curve (fraction of
 * length, or angle from the start), merge near-equal ones and take the neighbours on either side
 * of the pick's own parameter. crossingsWith may return points beyond the target's extent, so the
 * planners filter them. crossersFinite has to run first, because crossingsWith silently drops
 * points that are not finite.
 */
#include "sketch/trim.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace dulko::sketch {
namespace {

// The picked curve as the crossing search sees it.
struct TargetShape {
  // The crossing search only tells 0 from the rest: an arc is searched as its full circle, and
  // planRound discards what falls outside the sweep.
  int kind = 0;  // 0 line, 1 arc, 2 circle
  Uv p;  // line start
  Uv q;  // line end
  Uv centre;
  double radius = 0;
  double startAngle = 0;  // arc only, radians
};

Error refuse(ErrorCode code, const char* message) { return makeError(code, message, -1); }

// An id no point carries reads as the origin.
Uv pointAt(const doc::Sketch& sketch, std::uint64_t id) {
  for (const auto& p : sketch.points)
    if (p.id == id) return {p.u, p.v};
  return {};
}

// The kNoId test keeps a line without an id from matching an axis field that is itself kNoId.
bool isDatumLine(const doc::Sketch& sketch, const doc::SketchLine& line) {
  return line.datum || (line.id != kNoId && (line.id == sketch.xAxis || line.id == sketch.yAxis));
}

// The segment a -> b against a full circle.
void lineCircle(Uv a, Uv b, Uv centre, double radius, std::vector<Uv>& out) {
  // Putting a + t * d into the circle equation gives a quadratic in t, with t = 0 at a and 1 at b.
  // From (-5, 0) to (5, 0) against radius 3 at the origin: h = 100, k = -100, disc = 3600, so t is
  // 0.2 and 0.8, the points (-3, 0) and (3, 0).
  Uv d = b - a;
  double h = dot(d, d);
  // Below 1e-9 mm the segment has no usable direction, and h would be a near-zero divisor.
  if (h < 1e-18) return;
  Uv ac = a - centre;
  double k = 2.0 * dot(d, ac);
  double disc = k * k - 4.0 * h * (dot(ac, ac) - radius * radius);
  if (disc < 0) return;
  double len = std::sqrt(h);
  // A slack of 1e-6 mm expressed in t, so a segment that ends just on the circle still counts as
  // crossing it.
  double eps = len < 1e-6 ? 1.0 : 1e-6 / len;
  double root = std::sqrt(disc);
  double t1 = (-k - root) / (2.0 * h);
  double t2 = (-k + root) / (2.0 * h);
  if (t1 >= -eps && t1 <= 1.0 + eps) {
    out.push_back(a + t1 * d);
    if (disc < 1e-18) return;  // tangent: one point only
  }
  if (t2 >= -eps && t2 <= 1.0 + eps) out.push_back(a + t2 * d);
}

// m is the distance from c1 to the common chord and h is half that chord. Two circles of radius 5
// with centres 6 apart along u give m = 3 and h = 4, so the crossings lie at (3, -4) and (3, 4)
// from c1.
void circleCircle(Uv c1, double r1, Uv c2, double r2, std::vector<Uv>& out) {
  Uv d = c2 - c1;
  double g = norm(d);
  // Concentric circles, circles too far apart and one inside the other have no crossing; circles
  // that just touch pass, since the comparisons are strict.
  if (g < 1e-12 || g > r1 + r2 || g < std::fabs(r1 - r2)) return;
  double m = (r1 * r1 - r2 * r2 + g * g) / (2.0 * g);
  double hh = r1 * r1 - m * m;
  // At a touch, rounding can leave hh slightly negative, and its square root would be NaN.
  double h = hh <= 0 ? 0.0 : std::sqrt(hh);
  Uv mid = c1 + (m / g) * d;
  Uv n = (h / g) * Uv{d.v, -d.u};
  out.push_back(mid + n);
  if (h > 1e-12) out.push_back(mid - n);
}

// Each value is compared with the last one kept, not with its direct neighbour: with tolerance 1,
// the values 0, 0.6 and 1.2 keep 0 and 1.2. Without the merge, two curves meeting the target at
// one spot would count as two cuts.
std::vector<double> dedupeSorted(std::vector<double> values, double tolerance) {
  std::sort(values.begin(), values.end());
  std::vector<double> kept;
  for (double v : values)
    if (kept.empty() || v - kept.back() > tolerance) kept.push_back(v);
  return kept;
}

// Every curve that takes part in the crossing search must sit at finite positions, or crossings
// with it could silently go missing.
bool crossersFinite(const doc::Sketch& sketch, std::uint64_t curve) {
  for (const auto& l : sketch.lines) {
    // Skips the same lines as crossingsWith, so a bad position on a line that is never searched
    // cannot cause a refusal.
    if (l.id == curve || isDatumLine(sketch, l)) continue;
    if (!finite(pointAt(sketch, l.a)) || !finite(pointAt(sketch, l.b))) return false;
  }
  for (const auto& a : sketch.arcs) {
    if (a.id == curve) continue;
    if (!finite(pointAt(sketch, a.centre)) || !finite(pointAt(sketch, a.start)) || !finite(pointAt(sketch, a.end)))
      return false;
  }
  for (const auto& c : sketch.circles) {
    if (c.id == curve) continue;
    if (!finite(pointAt(sketch, c.centre)) || !std::isfinite(c.radiusMm)) return false;
  }
  return true;
}

// Crossings of the target with the other lines, arcs and circles, in that order, each in sketch
// order. Points that overflowed are dropped.
std::vector<Uv> crossingsWith(const doc::Sketch& sketch, std::uint64_t curve, const TargetShape& target) {
  std::vector<Uv> out;
  const bool lineTarget = target.kind == 0;

  for (const auto& l : sketch.lines) {
    if (l.id == curve || isDatumLine(sketch, l)) continue;
    Uv a = pointAt(sketch, l.a);
    Uv b = pointAt(sketch, l.b);
    if (lineTarget) {
      Uv r = target.q - target.p;
      Uv e = b - a;
      double c = cross(r, e);
      if (std::fabs(c) < 1e-12) continue;  // parallel
      // s runs along the target and t along the other line. Target (0, 0) to (10, 0) against (4,
      // -5) to (4, 5) gives c = 100, s = 0.4 and t = 0.5, the point (4, 0).
      Uv ap = a - target.p;
      double s = cross(ap, e) / c;
      double t = cross(ap, r) / c;
      double elen = norm(e);
      double eps = elen < 1e-6 ? 1.0 : 1e-6 / elen;
      // Only t is limited here; planLine rejects an s at or beyond the target's ends.
      if (t >= -eps && t <= 1.0 + eps) out.push_back(target.p + s * r);
    } else {
      lineCircle(a, b, target.centre, target.radius, out);
    }
  }

  if (!sketch.points.empty()) {
    for (const auto& arc : sketch.arcs) {
      if (arc.id == curve) continue;
      Uv ca = pointAt(sketch, arc.centre);
      Uv sa = pointAt(sketch, arc.start);
      Uv ea = pointAt(sketch, arc.end);
      double ra = norm(sa - ca);
      if (ra < 1e-12) continue;
      double alpha = angleOf(sa - ca);
      double sweep = reduceAngle(angleOf(ea - ca) - alpha);
      std::vector<Uv> candidates;
      if (lineTarget)
        lineCircle(target.p, target.q, ca, ra, candidates);
      else
        circleCircle(target.centre, target.radius, ca, ra, candidates);
      double delta = 1e-6 / std::max(1e-6, ra);
      for (Uv x : candidates) {
        double at = reduceAngle(angleOf(x - ca) - alpha);
        // A point a hair before the arc's start wraps to almost a full turn in reduceAngle, so the
        // second test is what keeps it.
        if (at <= sweep + delta || at >= kTwoPi - delta) out.push_back(x);
      }
    }
  }

  for (const auto& c : sketch.circles) {
    if (c.id == curve) continue;
    Uv centre = pointAt(sketch, c.centre);
    if (lineTarget)
      lineCircle(target.p, target.q, centre, c.radiusMm, out);
    else
      circleCircle(target.centre, target.radius, centre, c.radiusMm, out);
  }

  out.erase(std::remove_if(out.begin(), out.end(), [](Uv x) { return !finite(x); }), out.end());
  return out;
}

// Finite input can still overflow in the arithmetic, so the finished plan is checked again.
bool planFinite(const TrimPlan& p) {
  for (Uv x : {p.before, p.after, p.from, p.to, p.centre})
    if (!std::isfinite(x.u) || !std::isfinite(x.v)) return false;
  return true;
}

const char* const kNotACurve = "trim takes a line, an arc or a circle of this sketch";
const char* const kDatum = "the sketch frame is not ink to trim";
const char* const kLineDegenerate = "the line has no length to trim";
const char* const kArcDegenerate = "the arc has no radius to trim";
const char* const kCircleDegenerate = "the circle has no radius to trim";
const char* const kPickNotFinite = "a trim needs a finite pick point";
const char* const kCrosserNotFinite = "a curve of this sketch sits at a position that is not finite";

Result<TrimPlan, Error> planLine(const doc::Sketch& sketch, const doc::SketchLine& line, Uv pick) {
  Uv a = pointAt(sketch, line.a);
  Uv b = pointAt(sketch, line.b);
  Uv d = b - a;
  double len = norm(d);
  if (sketch.points.empty() || !finite(a) || !finite(b) || !std::isfinite(len) || len < 1e-9)
    return refuse(ErrorCode::SolverDegenerate, kLineDegenerate);
  if (!finite(pick)) return refuse(ErrorCode::SolverDegenerate, kPickNotFinite);
  if (!crossersFinite(sketch, line.id)) return refuse(ErrorCode::SolverDegenerate, kCrosserNotFinite);

  TargetShape target;
  target.kind = 0;
  target.p = a;
  target.q = b;
  double len2 = len * len;
  std::vector<double> params;
  for (Uv x : crossingsWith(sketch, line.id, target)) {
    double s = dot(x - a, d) / len2;
    // Crossings within 1e-6 mm of an end are dropped, or a neighbour sharing the end point would
    // count as a cut and leave a piece of no length.
    if (len * s > 1e-6 && (1.0 - s) * len > 1e-6) params.push_back(s);
  }
  params = dedupeSorted(std::move(params), 1e-6 / len);
  // The pick is projected onto the line, and one past an end counts as that end.
  double p = std::clamp(dot(pick - a, d) / len2, 0.0, 1.0);
  if (params.empty()) return refuse(ErrorCode::InvalidArgument, "nothing crosses this line — delete removes a whole curve");

  std::optional<double> before;
  std::optional<double> after;
  // The values ascend, so before ends up as the last one at or below the pick and after as the
  // first above it. With cuts at 0.2, 0.5 and 0.8 and a pick at 0.6, the piece runs from 0.5 to
  // 0.8. A pick exactly on a cut takes the piece that follows it.
  for (double s : params) {
    if (s <= p) before = s;
    else if (!after) after = s;
  }
  TrimPlan plan;
  plan.shape = TrimShape::line;
  plan.pieceKind = 0;
  if (before) {
    plan.cutBefore = true;
    plan.before = a + *before * d;
  }
  if (after) {
    plan.cutAfter = true;
    plan.after = a + *after * d;
  }
  // A side without a cut runs to the line's own end. At least one side has a cut, since empty
  // params were refused above.
  plan.from = before ? plan.before : a;
  plan.to = after ? plan.after : b;
  if (!planFinite(plan)) return refuse(ErrorCode::SolverDegenerate, kLineDegenerate);
  return plan;
}

// Arcs and circles alike: crossing angles measured counter-clockwise from the start angle.
struct Round {
  Uv centre;
  double radius = 0;
  // Circles leave this at 0, so their angles count from the +u direction.
  double a0 = 0;
  double sweep = kTwoPi;
};

Result<TrimPlan, Error> planRound(const doc::Sketch& sketch, std::uint64_t curve, const Round& round, bool circle,
                                  Uv pick, const char* degenerate) {
  if (!finite(pick)) return refuse(ErrorCode::SolverDegenerate, kPickNotFinite);
  if (!crossersFinite(sketch, curve)) return refuse(ErrorCode::SolverDegenerate, kCrosserNotFinite);

  const Uv c = round.centre;
  const double r = round.radius;
  TargetShape target;
  target.kind = circle ? 2 : 1;
  target.centre = c;
  target.radius = r;
  target.startAngle = round.a0;
  std::vector<double> angles;
  for (Uv x : crossingsWith(sketch, curve, target)) {
    double theta = reduceAngle(angleOf(x - c) - round.a0);
    // A circle has no ends, so each crossing counts; an arc drops those at its ends or outside its
    // sweep. Both callers refuse radii below 1e-9, which keeps the division by r sound.
    if (circle || (theta > 1e-6 / r && theta < round.sweep - 1e-6 / r)) angles.push_back(theta);
  }
  angles = dedupeSorted(std::move(angles), 1e-6 / r);
  // Only the pick's direction from the centre matters, not its distance.
  double phi = reduceAngle(angleOf(pick - c) - round.a0);
  auto at = [&](double angle) { return c + r * Uv{std::cos(round.a0 + angle), std::sin(round.a0 + angle)}; };

  TrimPlan plan;
  plan.pieceKind = 1;
  plan.centre = c;
  if (circle) {
    if (angles.empty()) return refuse(ErrorCode::InvalidArgument, "nothing crosses this circle — delete removes a whole curve");
    if (angles.size() == 1)
      return refuse(ErrorCode::InvalidArgument, "a circle needs two crossings to have a piece between them");
    std::optional<double> before;
    std::optional<double> after;
    for (double t : angles) {
      if (t <= phi) before = t;
      else if (!after) after = t;
    }
    // With no cut on one side, the piece passes the zero angle and borrows the cut at the far end
    // of the list, one turn away. Cuts at 90 and 180 degrees with a pick at 300 give from = 180
    // and to = 450, which is the point at 90.
    double from = before ? *before : angles.back() - kTwoPi;
    double to = after ? *after : angles.front() + kTwoPi;
    plan.shape = TrimShape::circle;
    plan.cutBefore = true;
    plan.cutAfter = true;
    plan.before = at(from);
    plan.after = at(to);
    plan.from = plan.before;
    plan.to = plan.after;
  } else {
    if (angles.empty()) return refuse(ErrorCode::InvalidArgument, "nothing crosses this arc — delete removes a whole curve");
    phi = std::min(phi, round.sweep);  // a pick beyond the sweep counts as the arc's end
    std::optional<double> before;
    std::optional<double> after;
    for (double t : angles) {
      if (t <= phi) before = t;
      else if (!after) after = t;
    }
    plan.shape = TrimShape::arc;
    if (before) {
      plan.cutBefore = true;
      plan.before = at(*before);
    }
    if (after) {
      plan.cutAfter = true;
      plan.after = at(*after);
    }
    plan.from = before ? plan.before : at(0.0);
    plan.to = after ? plan.after : at(round.sweep);
  }
  if (!planFinite(plan)) return refuse(ErrorCode::SolverDegenerate, degenerate);
  return plan;
}

}  // namespace

Result<TrimPlan, Error> planTrim(const doc::Sketch& sketch, std::uint64_t curve, double u, double v) {
  const Uv pick{u, v};
  for (const auto& line : sketch.lines) {
    if (line.id != curve) continue;
    // Checked here because planLine does not test for frame lines itself.
    if (isDatumLine(sketch, line)) return refuse(ErrorCode::DatumGeometry, kDatum);
    return planLine(sketch, line, pick);
  }
  for (const auto& arc : sketch.arcs) {
    if (arc.id != curve) continue;
    Uv c = pointAt(sketch, arc.centre);
    Uv s = pointAt(sketch, arc.start);
    Uv e = pointAt(sketch, arc.end);
    Round round;
    round.centre = c;
    round.radius = norm(s - c);  // the end point only gives the direction
    if (sketch.points.empty() || !finite(c) || !finite(s) || !finite(e) || !std::isfinite(round.radius) ||
        round.radius < 1e-9)
      return refuse(ErrorCode::SolverDegenerate, kArcDegenerate);
    round.a0 = angleOf(s - c);
    round.sweep = reduceAngle(angleOf(e - c) - round.a0);
    // A sweep of 0 would make planRound discard every crossing.
    if (round.sweep < 1e-9) round.sweep = kTwoPi;  // start on end: a full turn
    return planRound(sketch, curve, round, false, pick, kArcDegenerate);
  }
  for (const auto& circle : sketch.circles) {
    if (circle.id != curve) continue;
    Round round;
    round.centre = pointAt(sketch, circle.centre);
    round.radius = circle.radiusMm;
    if (!finite(round.centre) || !std::isfinite(round.radius) || round.radius < 1e-9)
      return refuse(ErrorCode::SolverDegenerate, kCircleDegenerate);
    return planRound(sketch, curve, round, true, pick, kCircleDegenerate);
  }
  return refuse(ErrorCode::NotFound, kNotACurve);
}

}  // namespace dulko::sketch
