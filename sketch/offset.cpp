/*
 * Orders lines and arcs into a chain by walking their shared endpoints, then works out where a
 * parallel copy of that chain lies. The chain from the first planner feeds the second, which looks
 * every entity up in the sketch again, picks one side for the whole walk, moves the curves,
 * intersects neighbours for the corners and refuses results that are not finite or that fold. Side
 * is a sign relative to the walk: +1 is left, -1 is right. The planners share no state, and each
 * failure comes back as an error in place of a partial result.
 */
#include "sketch/offset.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dulko::sketch {
namespace {

Error refuse(ErrorCode code, const char* message) { return makeError(code, message, -1); }

const char* const kNotLinesAndArcs = "an offset draws a chain of lines and arcs again — name those";
// Used for every corner that cannot be built: parallel lines whose copies lie apart, a line that
// misses a circle, two circles that miss each other, and concentric circles of different radius.
const char* const kDoubleBack =
    "two neighbours of this chain double back, so their offsets never meet — there is no corner to extend to";
const char* const kPointNotFinite = "a point of this chain sits at a position that is not finite";
const char* const kCopyNotFinite = "that clearance takes the copy beyond finite positions";

// An id that no point carries yields (0, 0), which counts as finite. The finite check in
// planOffsetPlacement relies on this for lines, whose centre id stays 0.
Uv pointAt(const doc::Sketch& sketch, std::uint64_t id) {
  for (const auto& p : sketch.points)
    if (p.id == id) return {p.u, p.v};
  return {};
}

// The pointer leads into the sketch's own vector, so it holds only while that vector is left
// unchanged. The same goes for findArc.
const doc::SketchLine* findLine(const doc::Sketch& sketch, std::uint64_t id) {
  for (const auto& l : sketch.lines)
    if (l.id == id) return &l;
  return nullptr;
}

const doc::SketchArc* findArc(const doc::Sketch& sketch, std::uint64_t id) {
  for (const auto& a : sketch.arcs)
    if (a.id == id) return &a;
  return nullptr;
}

// The kNoId test keeps a line without an id from matching a sketch whose axis ids are unset.
bool isDatumLine(const doc::Sketch& sketch, const doc::SketchLine& line) {
  return line.datum || (line.id != kNoId && (line.id == sketch.xAxis || line.id == sketch.yAxis));
}

// A chain curve with its own two ends: a line's a and b, an arc's start and end.
struct Curve {
  // first and second keep the order stored in the sketch, not the order of the walk;
  // OffsetStep::forward links the two.
  std::uint64_t id = 0;
  bool arc = false;
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::uint64_t centre = 0;  // arc only
};

// The points where the line through `base` along the unit `dir` meets the circle; refuses when
// they clearly miss each other. A near-miss within tolerance counts as touching.
Result<std::pair<Uv, Uv>, Error> lineMeetsCircle(Uv base, Uv dir, Uv centre, double radius) {
  // Putting base + t * dir into the circle's equation gives t² + b t + (r·r - radius²) = 0; the
  // leading 1 holds only because dir is a unit vector. Example: base (0, 0), dir (1, 0), centre
  // (3, 0), radius 1 gives b = -6, disc = 4, t = 2 and 4, so the points are (2, 0) and (4, 0).
  Uv r = base - centre;
  double b = 2.0 * dot(dir, r);
  double disc = b * b - 4.0 * (dot(r, r) - radius * radius);
  if (disc < -1e-9) return refuse(ErrorCode::SolverDegenerate, kDoubleBack);
  double root = disc < 0 ? 0.0 : std::sqrt(disc);
  double t1 = (-b - root) / 2.0;
  double t2 = (root - b) / 2.0;
  return std::pair<Uv, Uv>{base + t1 * dir, base + t2 * dir};
}

// The first candidate unless the second is strictly nearer to `ref`.
Uv nearer(const std::pair<Uv, Uv>& xs, Uv ref) {
  return norm(xs.second - ref) < norm(xs.first - ref) ? xs.second : xs.first;
}

// Moves p along its ray from the centre. A point at the centre has no such ray and comes back
// unchanged.
Uv ontoCircle(Uv p, Uv centre, double radius) {
  Uv d = p - centre;
  double len = norm(d);
  if (len <= 1e-12) return p;
  return centre + (radius / len) * d;
}

// Gives 1 when x is left of from -> to, -1 when it is right and 0 when it is about in line. The
// tolerance applies to the cross product, which is twice a triangle's area, and not to a distance.
int orientation(Uv from, Uv to, Uv x) {
  double c = cross(to - from, x - from);
  if (c > 1e-9) return 1;
  if (c < -1e-9) return -1;
  return 0;
}

}  // namespace

// Counts the curve ends at each point to rule out branches and find a free end, then walks from
// there, taking the unused curve that touches the current point. The steps therefore follow the
// walk and not the order of ids.
Result<OffsetChain, Error> planOffsetChain(const doc::Sketch& sketch, const std::vector<std::uint64_t>& ids) {
  if (ids.empty()) return refuse(ErrorCode::InvalidArgument, "an offset needs a chain to draw again");

  std::vector<Curve> curves;
  curves.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::uint64_t id = ids[i];
    Curve c;
    c.id = id;
    if (const auto* line = findLine(sketch, id)) {
      if (isDatumLine(sketch, *line)) return refuse(ErrorCode::DatumGeometry, "the sketch frame cannot be offset");
      c.first = line->a;
      c.second = line->b;
    } else if (const auto* arc = findArc(sketch, id)) {
      c.arc = true;
      c.first = arc->start;
      c.second = arc->end;
      c.centre = arc->centre;
    } else {
      return refuse(ErrorCode::InvalidArgument, kNotLinesAndArcs);
    }
    // A line listed twice would give both its ends a count of two and so pass for a closed loop.
    if (std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(i), id) != ids.begin() + static_cast<std::ptrdiff_t>(i))
      return refuse(ErrorCode::InvalidArgument, "the same entity is listed twice");
    curves.push_back(c);
  }

  // Such a curve would add two ends to a single point, and the walk could never leave that point
  // through it.
  for (const auto& c : curves)
    if (c.first == c.second)
      return refuse(ErrorCode::SolverDegenerate, "a curve that starts and ends at one point has no direction to offset");

  // Ends per point, points in the order they are first met.
  std::vector<std::pair<std::uint64_t, int>> counts;
  // With at most two ends at a point, the walk never has to choose between ways on, except for the
  // direction in which it starts round a closed chain.
  for (const auto& c : curves) {
    for (std::uint64_t end : {c.first, c.second}) {
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == end; });
      if (it == counts.end()) {
        counts.emplace_back(end, 1);
      } else if (++it->second >= 3) {
        return refuse(ErrorCode::InvalidArgument,
                      "an offset takes one chain, and this one branches — a point is shared by more than two of the "
                      "curves named");
      }
    }
  }

  OffsetChain chain;
  auto freeEnd = std::find_if(counts.begin(), counts.end(), [](const auto& e) { return e.second == 1; });
  chain.closed = freeEnd == counts.end();
  // A closed chain starts at the first listed curve and walks it forward, since that curve is also
  // the first one the search below tries.
  std::uint64_t current = chain.closed ? curves.front().first : freeEnd->first;

  std::vector<bool> used(curves.size(), false);
  for (std::size_t n = 0; n < curves.size(); ++n) {
    std::size_t pick = curves.size();
    for (std::size_t i = 0; i < curves.size(); ++i) {
      if (!used[i] && (curves[i].first == current || curves[i].second == current)) {
        pick = i;
        break;
      }
    }
    // Two separate loops, or a path beside a loop, pass the end counts; they are caught here, when
    // curves remain but none touches the current point.
    if (pick == curves.size())
      return refuse(ErrorCode::InvalidArgument,
                    "an offset takes one chain, and these do not join into one — every curve after the first must "
                    "share an endpoint with the one before it");
    used[pick] = true;
    const Curve& c = curves[pick];
    OffsetStep step;
    step.entity = c.id;
    step.arc = c.arc;
    step.forward = c.first == current;
    step.from = current;
    step.to = step.forward ? c.second : c.first;
    chain.steps.push_back(step);
    current = step.to;
  }

  // An arc's copy keeps its centre while the corners move, so a point that is both would need two
  // positions at once.
  for (const auto& step : chain.steps) {
    if (!step.arc) continue;
    const std::uint64_t centre = findArc(sketch, step.entity)->centre;
    for (const auto& other : chain.steps)
      if (other.from == centre || other.to == centre)
        return refuse(ErrorCode::InvalidArgument, "an arc of this chain is centred on one of its own corners");
  }
  return chain;
}

// Turns the witness into one sign for the whole walk, moves each curve by it, then joins the moved
// curves. The checks at the end need all corners and free ends to be placed first.
Result<OffsetPlacement, Error> planOffsetPlacement(const doc::Sketch& sketch, const OffsetChain& chain,
                                                   double clearance, const Uv& witness) {
  if (!std::isfinite(clearance) || clearance <= 0)
    return refuse(ErrorCode::SolverDegenerate, "an offset's clearance must be positive");
  if (!finite(witness)) return refuse(ErrorCode::SolverDegenerate, "an offset needs a finite witness point");

  // The chain's curves as the sketch holds them now; a chain from another sketch names nothing here.
  std::vector<Curve> curves;
  // curves, chain.steps and later placement.curves run in parallel: one index means the same curve
  // in all three.
  curves.reserve(chain.steps.size());
  for (const auto& step : chain.steps) {
    Curve c;
    c.id = step.entity;
    c.arc = step.arc;
    if (step.arc) {
      const auto* arc = findArc(sketch, step.entity);
      if (!arc) return refuse(ErrorCode::InvalidArgument, kNotLinesAndArcs);
      c.first = arc->start;
      c.second = arc->end;
      c.centre = arc->centre;
    } else {
      const auto* line = findLine(sketch, step.entity);
      if (!line) return refuse(ErrorCode::InvalidArgument, kNotLinesAndArcs);
      c.first = line->a;
      c.second = line->b;
    }
    for (std::uint64_t id : {c.first, c.second, c.centre, step.from, step.to})
      if (!finite(pointAt(sketch, id))) return refuse(ErrorCode::SolverDegenerate, kPointNotFinite);
    curves.push_back(c);
  }

  // Side: that of the curve nearest to the witness; the first of equally near curves wins.
  bool haveBest = false;
  double bestDistance = 0;
  int side = 0;
  for (std::size_t i = 0; i < chain.steps.size(); ++i) {
    const OffsetStep& step = chain.steps[i];
    double distance = 0;
    int s = 0;
    if (!step.arc) {
      Uv p = pointAt(sketch, step.from);
      Uv q = pointAt(sketch, step.to);
      Uv d = q - p;
      double len2 = dot(d, d);
      // A line this short has no direction to measure a side against, and dividing by len2 would
      // fail. Its step is passed over here, and the length check further down refuses it.
      if (std::sqrt(len2) <= 1e-12) continue;
      // Clamping t measures to the segment and not to its endless line. For a walk from (0, 0) to
      // (4, 0) and a witness at (1, 2), t is 0.25, the distance 2 and the cross product 8, so the
      // side is +1.
      double t = std::clamp(dot(witness - p, d) / len2, 0.0, 1.0);
      distance = norm(witness - (p + t * d));
      double c = cross(d, witness - p);
      s = c > 0 ? 1 : (c < 0 ? -1 : 0);
    } else {
      Uv c = pointAt(sketch, curves[i].centre);
      Uv st = pointAt(sketch, curves[i].first);
      Uv en = pointAt(sketch, curves[i].second);
      double r = norm(st - c);
      double rw = norm(witness - c);
      // Both angles count from the arc's start, so at <= sweep means the witness faces the arc
      // itself; otherwise the nearer end gives the distance. Arcs run counter-clockwise from start
      // to end, which puts the centre on the left, and a backward walk flips the sign.
      double a0 = angleOf(st - c);
      double sweep = reduceAngle(angleOf(en - c) - a0);
      double at = reduceAngle(angleOf(witness - c) - a0);
      distance = at <= sweep ? std::fabs(rw - r) : std::min(norm(witness - st), norm(witness - en));
      s = rw < r ? 1 : (rw > r ? -1 : 0);
      if (!step.forward) s = -s;
    }
    if (!haveBest || distance < bestDistance) {
      haveBest = true;
      bestDistance = distance;
      side = s;
    }
  }
  // The side is zero when the witness lies on the nearest curve, on the extension of a nearest
  // line or on the circle of a nearest arc. Curves further away are not asked instead.
  if (!haveBest || side == 0)
    return refuse(ErrorCode::SolverDegenerate,
                  "the witness must sit to one side of the chain — it says which side the copy goes");

  OffsetPlacement placement;
  placement.curves.reserve(curves.size());
  for (std::size_t i = 0; i < curves.size(); ++i) {
    // The side is relative to the walk, but direction and shift follow the curve's own ends, hence
    // the flip for a backward step. With clearance 2 and side +1, a line from (0, 0) to (4, 0)
    // shifts by (0, 2) when walked forward and by (0, -2) when walked backward.
    const int s = chain.steps[i].forward ? side : -side;
    OffsetCurve copy;
    copy.arc = curves[i].arc;
    if (!copy.arc) {
      Uv a = pointAt(sketch, curves[i].first);
      Uv b = pointAt(sketch, curves[i].second);
      double len = norm(b - a);
      // Written as a negated comparison so that a NaN length is refused too.
      if (!(len > 1e-9)) return refuse(ErrorCode::SolverDegenerate, "a line of this chain has no length");
      copy.direction = (1.0 / len) * (b - a);
      copy.shift = (s * clearance) * Uv{-copy.direction.v, copy.direction.u};
    } else {
      copy.centre = pointAt(sketch, curves[i].centre);
      copy.originalRadius = norm(pointAt(sketch, curves[i].first) - copy.centre);
      // Left of an arc's own direction is its centre side. With radius 5 and clearance 2 the copy
      // has radius 3 on that side and 7 on the other; clearance 5 toward the centre leaves 0 and
      // is refused.
      copy.towardCentre = s > 0;
      copy.radius = copy.towardCentre ? copy.originalRadius - clearance : copy.originalRadius + clearance;
      if (!(copy.radius > 1e-6))
        return refuse(ErrorCode::SolverDegenerate, "that clearance would take an arc's radius to zero or through it");
    }
    placement.curves.push_back(copy);
  }

  // Corners: where the copies of neighbouring steps meet.
  const std::size_t n = chain.steps.size();
  // n is at least 1 here, because an empty chain has no nearest curve and was refused above, so n
  // - 1 cannot wrap.
  const std::size_t corners = chain.closed ? n : n - 1;
  // Corner k joins steps k - 1 and k. In a closed chain of four, k = 4 wraps round and joins the
  // last step to the first.
  for (std::size_t k = 1; k <= corners; ++k) {
    const Uv p = pointAt(sketch, chain.steps[k - 1].to);
    const OffsetCurve& a = placement.curves[k - 1];
    const OffsetCurve& b = placement.curves[k % n];
    Uv corner;
    if (!a.arc && !b.arc) {
      Uv pa = p + a.shift;
      Uv pb = p + b.shift;
      // The cross product of two unit vectors is the sine of their angle, so near zero means
      // parallel. Example: directions (1, 0) and (0, 1) at corner (4, 0) with shifts (0, 1) and
      // (-1, 0) give pa = (4, 1), pb = (3, 0), and the corner (3, 1).
      double c = cross(a.direction, b.direction);
      if (std::fabs(c) >= 1e-9) {
        corner = pa + (cross(pb - pa, b.direction) / c) * a.direction;
      } else if (norm(pb - pa) <= 1e-9) {
        corner = pa;  // straight continuation
      } else {
        return refuse(ErrorCode::SolverDegenerate, kDoubleBack);
      }
    } else if (!a.arc) {
      Uv pa = p + a.shift;
      auto xs = lineMeetsCircle(pa, a.direction, b.centre, b.radius);
      if (!xs.ok()) return *xs.error;
      corner = nearer(*xs, pa);
    } else {
      // A circle can be crossed at two points. The old corner, carried onto the first curve's
      // copy, serves as the reference that picks the crossing belonging to this corner.
      Uv ref = ontoCircle(p, a.centre, a.radius);
      if (!b.arc) {
        auto xs = lineMeetsCircle(p + b.shift, b.direction, a.centre, a.radius);
        if (!xs.ok()) return *xs.error;
        corner = nearer(*xs, ref);
      } else {
        Uv d = b.centre - a.centre;
        double dist = norm(d);
        // Concentric arcs meet only if their copies share one radius, and then everywhere, so the
        // carried corner itself is the answer.
        if (dist <= 1e-9) {
          if (std::fabs(a.radius - b.radius) > 1e-9) return refuse(ErrorCode::SolverDegenerate, kDoubleBack);
          corner = ref;
        } else {
          // along is the distance from a's centre to the line through both crossings, and h is
          // half the distance between them. Radii 5 and 5 with centres 6 apart give along = 3 and
          // h = 4.
          double along = (dist * dist + a.radius * a.radius - b.radius * b.radius) / (2.0 * dist);
          double h2 = a.radius * a.radius - along * along;
          if (h2 < -1e-12) return refuse(ErrorCode::SolverDegenerate, kDoubleBack);
          double h = h2 < 0 ? 0.0 : std::sqrt(h2);
          Uv m = a.centre + (along / dist) * d;
          Uv x1 = m + (h / dist) * Uv{d.v, -d.u};
          Uv x2 = m + (h / dist) * Uv{-d.v, d.u};
          corner = nearer({x1, x2}, ref);
        }
      }
    }
    placement.points.emplace_back(chain.steps[k - 1].to, corner);
  }

  if (!chain.closed) {
    // A free end has no neighbour to meet, so it just moves with its curve: by the shift for a
    // line, along the radius for an arc.
    auto placeEnd = [&](std::uint64_t id, const OffsetCurve& c) {
      Uv p = pointAt(sketch, id);
      return c.arc ? ontoCircle(p, c.centre, c.radius) : p + c.shift;
    };
    placement.points.emplace_back(chain.steps.front().from, placeEnd(chain.steps.front().from, placement.curves.front()));
    placement.points.emplace_back(chain.steps.back().to, placeEnd(chain.steps.back().to, placement.curves.back()));
  }

  // Finite input can still overflow in the products above. This has to come before the fold
  // checks, whose comparisons mean nothing on NaN.
  for (const auto& [id, at] : placement.points)
    if (!finite(at)) return refuse(ErrorCode::SolverDegenerate, kCopyNotFinite);
  for (const auto& c : placement.curves)
    if (!finite(c.shift) || !std::isfinite(c.radius)) return refuse(ErrorCode::SolverDegenerate, kCopyNotFinite);

  // Straight runs must keep their direction, and no two of them may cross.
  struct Run {
    Uv from;
    Uv to;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < n; ++i) {
    const OffsetStep& step = chain.steps[i];
    if (step.arc) continue;
    Uv f = placedPoint(placement, step.from);
    Uv t = placedPoint(placement, step.to);
    // The copy's ends are compared along the walk of the original. A square of side 4 with inward
    // clearance 2.5 has a side running from 2.5 back to 1.5, so the product is -1 and the plan is
    // refused.
    Uv walk = step.forward ? placement.curves[i].direction : -1.0 * placement.curves[i].direction;
    if (!(dot(t - f, walk) > 1e-9))
      return refuse(ErrorCode::SolverDegenerate,
                    "that clearance folds the chain through itself — a straight run of the copy turns back on itself");
    runs.push_back({f, t});
  }
  // Two runs cross when each has its ends strictly on opposite sides of the other. Neighbours that
  // share a corner give an orientation of 0 there, so they do not count as crossing.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    for (std::size_t j = i + 1; j < runs.size(); ++j) {
      const Run& ri = runs[i];
      const Run& rj = runs[j];
      if (orientation(ri.from, ri.to, rj.from) * orientation(ri.from, ri.to, rj.to) == -1 &&
          orientation(rj.from, rj.to, ri.from) * orientation(rj.from, rj.to, ri.to) == -1)
        return refuse(ErrorCode::SolverDegenerate, "that clearance folds the chain through itself — two runs of the copy cross");
    }
  }
  return placement;
}

// planOffsetPlacement calls this itself once the corners and free ends are in, when both ends of
// every step have an entry.
Uv placedPoint(const OffsetPlacement& placement, std::uint64_t pointId) {
  for (const auto& [id, at] : placement.points)
    if (id == pointId) return at;
  return {};
}

}  // namespace dulko::sketch
