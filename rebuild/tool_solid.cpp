// Tool solids of extrudes, revolves and sweeps: profile faces taken from the sketches' own builds,
// sweep paths, revolve axes and the fold of the per-profile solids.
#include "rebuild/tool_solid.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "core/length_range.h"
#include "geom/boolean.h"
#include "geom/measure.h"
#include "geom/profile.h"
#include "geom/sweep.h"
#include "geom/transform.h"
#include "rebuild/rebuild.h"
#include "sketch/regions.h"

namespace dulko::rebuild {

namespace {

// Curve ends closer than this in u and in v are one junction of a path.
constexpr double kJoinTolerance = 1e-4;
// Points closer than this to an axis line lie on it and mark neither side.
constexpr double kSideTolerance = 1e-7;

// A junction in the sketch's own coordinates. Curves refer to it by its index in vertices_, so
// entries are only appended and keep their place.
struct Vertex {
  double u = 0;
  double v = 0;
};

// A curve that may belong to the path: its ends as point ids and as junctions.
struct Resolved {
  Id id = kNoId;
  Id from = kNoId;
  Id to = kNoId;
  // With arc and cubic both false the curve is a straight line. The centre is read only for an
  // arc, c0 and c1 only for a cubic.
  bool arc = false;
  Id centre = kNoId;
  bool cubic = false;
  Id c0 = kNoId;
  Id c1 = kNoId;
  // Indices into vertices_. The initial 0 is itself a valid index, so consider sets both before
  // the curve enters curves_.
  std::size_t vFrom = 0;
  std::size_t vTo = 0;
};

Error pathError(ErrorCode code, const char* message) { return makeError(code, message); }

// Finds the open chain through one curve in three steps: gather reduces the candidate curves to
// pairs of junctions, walk follows them outwards from both ends of the chosen curve, and segments
// lays the result out in one direction. An object serves one run, because gather appends to
// curves_ without clearing it. The sketch is held by reference and its points by address, so it
// must outlive the object and stay unchanged.
class PathChain {
 public:
  explicit PathChain(const doc::Sketch& sketch) : sketch_(sketch) {
    points_.reserve(sketch.points.size());
    for (const doc::SketchPoint& p : sketch.points) points_.emplace(p.id, &p);
  }

  Result<std::vector<geom::PathSegment>, Error> run(Id path) {
    std::optional<bool> construction = constructionOf(path);
    if (!construction) return pathError(ErrorCode::LostReference, "the path curve is gone");
    // The chosen curve's own flag picks the candidates: a construction curve is chained with
    // construction curves only, and an ordinary one with ordinary ones.
    gather(*construction);
    auto start = std::find_if(curves_.begin(), curves_.end(), [path](const Resolved& c) { return c.id == path; });
    // The id was found in the sketch, yet consider drops a curve whose two ends fall in one
    // junction, so it can still be absent from curves_.
    if (start == curves_.end()) return pathError(ErrorCode::SolverDegenerate, "the path curve has no length");
    const std::size_t first = static_cast<std::size_t>(start - curves_.begin());

    std::vector<std::size_t> backward, forward;
    if (!walk(first, curves_[first].vFrom, backward) || !walk(first, curves_[first].vTo, forward)) {
      return pathError(ErrorCode::SolverDegenerate, "a sweep's path must be open — this one closes on itself");
    }
    // The backward walk collects curves outwards from the chosen one, so it is reversed to run
    // towards it. With backward {3, 5}, first 1 and forward {4}, the chain is 5, 3, 1, 4.
    std::vector<std::size_t> chain(backward.rbegin(), backward.rend());
    chain.push_back(first);
    chain.insert(chain.end(), forward.begin(), forward.end());
    return segments(chain);
  }

 private:
  const doc::SketchPoint* point(Id id) const {
    auto it = points_.find(id);
    return it != points_.end() ? it->second : nullptr;
  }

  // Empty means that no line, arc or cubic has this id. That differs from a contained false, a
  // curve that exists and is not construction, so run tests for presence before it reads the
  // value.
  std::optional<bool> constructionOf(Id path) const {
    for (const doc::SketchLine& l : sketch_.lines) {
      if (l.id == path) return l.construction;
    }
    for (const doc::SketchArc& a : sketch_.arcs) {
      if (a.id == path) return a.construction;
    }
    for (const doc::SketchCubic& c : sketch_.cubics) {
      if (c.id == path) return c.construction;
    }
    return std::nullopt;
  }

  // Returns the first junction within the tolerance of the point, or opens a new one there. A
  // junction keeps the coordinates of the point that opened it: points at u = 1.0 and u = 1.00005
  // with equal v share the junction at 1.0 if that point came first.
  std::size_t vertexAt(const doc::SketchPoint& p) {
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
      if (std::abs(vertices_[i].u - p.u) <= kJoinTolerance && std::abs(vertices_[i].v - p.v) <= kJoinTolerance) {
        return i;
      }
    }
    vertices_.push_back({p.u, p.v});
    return vertices_.size() - 1;
  }

  void consider(Resolved curve) {
    const doc::SketchPoint* from = point(curve.from);
    std::optional<std::size_t> vFrom, vTo;
    if (from != nullptr) vFrom = vertexAt(*from);
    const doc::SketchPoint* to = point(curve.to);
    if (to != nullptr) vTo = vertexAt(*to);
    // A curve with a lost end point cannot be chained. One that starts and ends in the same
    // junction would count as a neighbour there without leading anywhere.
    if (!vFrom || !vTo || *vFrom == *vTo) return;
    curve.vFrom = *vFrom;
    curve.vTo = *vTo;
    curves_.push_back(curve);
  }

  void gather(bool construction) {
    for (const doc::SketchLine& l : sketch_.lines) {
      // A datum line is left out altogether, so it neither extends a chain nor turns a plain joint
      // into a fork.
      if (!l.datum && l.construction == construction) consider({.id = l.id, .from = l.a, .to = l.b});
    }
    for (const doc::SketchArc& a : sketch_.arcs) {
      if (a.construction == construction) {
        consider({.id = a.id, .from = a.start, .to = a.end, .arc = true, .centre = a.centre});
      }
    }
    for (const doc::SketchCubic& c : sketch_.cubics) {
      if (c.construction == construction) {
        consider({.id = c.id, .from = c.p0, .to = c.p1, .cubic = true, .c0 = c.c0, .c1 = c.c1});
      }
    }
  }

  // Follows the chain from `vertex` away from the start curve while exactly one other curve
  // meets each junction. False when it comes back to the start curve: the path closes.
  bool walk(std::size_t startCurve, std::size_t vertex, std::vector<std::size_t>& found) const {
    // The curve the walk came in by also meets the junction and must not be counted as its own
    // continuation.
    std::size_t arrived = startCurve;
    // Each step takes a new curve, so the walk ends within the number of curves.
    for (std::size_t steps = 0; steps <= curves_.size(); ++steps) {
      std::size_t next = curves_.size();
      int meeting = 0;
      // Counting stops at two, since a second neighbour already makes a fork and the exact number
      // does not matter.
      for (std::size_t i = 0; i < curves_.size() && meeting < 2; ++i) {
        if (i == arrived) continue;
        if (curves_[i].vFrom == vertex || curves_[i].vTo == vertex) {
          next = i;
          ++meeting;
        }
      }
      // Zero neighbours is a free end and two a fork. Both end the chain without an error, and at
      // a fork no branch is taken.
      if (meeting != 1) return true;
      // Two curves are enough to close a path: with A and B both between junctions 0 and 1, the
      // walk from A at 0 takes B, arrives at 1 and finds A as the single neighbour.
      if (next == startCurve) return false;
      found.push_back(next);
      arrived = next;
      // Leave by the end that was not entered. The two ends differ, because consider refuses
      // curves with equal ones.
      vertex = curves_[next].vFrom == vertex ? curves_[next].vTo : curves_[next].vFrom;
    }
    return true;
  }

  Result<std::vector<geom::PathSegment>, Error> segments(const std::vector<std::size_t>& chain) const {
    const Resolved& head = curves_[chain.front()];
    std::size_t at = head.vFrom;
    // The chain starts at the end of the head that the second curve does not touch. For a head
    // from 0 to 1 followed by 1 to 2 that is vFrom, 0; for a head stored from 1 to 0 it is vTo,
    // again 0. A lone curve runs in its stored direction.
    if (chain.size() > 1) {
      const Resolved& second = curves_[chain[1]];
      if (second.vFrom == head.vFrom || second.vTo == head.vFrom) at = head.vTo;
    }
    std::vector<geom::PathSegment> out;
    out.reserve(chain.size());
    for (std::size_t index : chain) {
      const Resolved& c = curves_[index];
      const bool forward = at == c.vFrom;
      const std::size_t next = forward ? c.vTo : c.vFrom;
      geom::PathSegment s;
      // Ends come from the junctions, not from the curves' own points, so neighbouring segments
      // share exactly equal coordinates even where the sketch points differ within the tolerance.
      s.start[0] = vertices_[at].u;
      s.start[1] = vertices_[at].v;
      s.end[0] = vertices_[next].u;
      s.end[1] = vertices_[next].v;
      s.entity = c.id;
      if (c.arc) {
        const doc::SketchPoint* centre = point(c.centre);
        if (centre == nullptr) return pathError(ErrorCode::LostReference, "an arc on the path has lost its centre");
        s.kind = geom::PathSegmentKind::arc;
        s.centre[0] = centre->u;
        s.centre[1] = centre->v;
        // A stored arc runs counter-clockwise from start to end, so following it backwards makes
        // it clockwise.
        s.ccw = forward;
      } else if (c.cubic) {
        const doc::SketchPoint* c0 = point(c.c0);
        const doc::SketchPoint* c1 = point(c.c1);
        if (c0 == nullptr || c1 == nullptr) {
          return pathError(ErrorCode::LostReference, "a curve on the path has lost a control point");
        }
        // control1 belongs to the start of the segment and control2 to its end, so a cubic
        // followed backwards exchanges them. Only the local pointers are swapped.
        if (!forward) std::swap(c0, c1);
        s.kind = geom::PathSegmentKind::cubic;
        s.control1[0] = c0->u;
        s.control1[1] = c0->v;
        s.control2[0] = c1->u;
        s.control2[1] = c1->v;
      }
      out.push_back(s);
      at = next;
    }
    return out;
  }

  const doc::Sketch& sketch_;
  std::unordered_map<Id, const doc::SketchPoint*> points_;
  std::vector<Vertex> vertices_;
  std::vector<Resolved> curves_;
};

// Which sides of the axis line the points seen so far lie on.
class Sides {
 public:
  explicit Sides(const Axis2d& axis) : axis_(axis) {
    du_ = axis.b[0] - axis.a[0];
    dv_ = axis.b[1] - axis.a[1];
    length_ = std::hypot(du_, dv_);
  }

  // The normal divides by the length, so ask this before using normalU or normalV.
  bool hasLength() const { return length_ > 0; }
  // Unit normal of the axis line, towards the positive side.
  double normalU() const { return -dv_ / length_; }
  double normalV() const { return du_ / length_; }

  // Signed distance from the axis line, positive to the left when looking from a to b. For an axis
  // from (0, 0) to (10, 0) the point (3, 2) gives (2 * 10 - 3 * 0) / 10 = 2. An axis without
  // length gives 0, which marks neither side.
  double distance(double u, double v) const {
    if (!hasLength()) return 0;
    return ((v - axis_.a[1]) * du_ - (u - axis_.a[0]) * dv_) / length_;
  }
  void test(double u, double v) {
    const double d = distance(u, v);
    // The marks are only ever set, so the points of several loops add up in one object.
    if (d > kSideTolerance) positive_ = true;
    if (d < -kSideTolerance) negative_ = true;
  }
  void markBoth() { positive_ = negative_ = true; }
  bool both() const { return positive_ && negative_; }

 private:
  // Held by reference: the axis must outlive this object.
  const Axis2d& axis_;
  double du_ = 0, dv_ = 0, length_ = 0;
  bool positive_ = false, negative_ = false;
};

// Whether the direction at angle `phi` about the centre lies within the arc's sweep.
bool arcHolds(const geom::PathSegment& s, double phi) {
  constexpr double kTurn = 2 * std::numbers::pi;
  // Brings an angle into one turn from 0 upwards. fmod keeps the sign of its argument, so -90
  // degrees stays negative and needs a turn added to become 270.
  auto norm = [&](double a) {
    a = std::fmod(a, kTurn);
    return a < 0 ? a + kTurn : a;
  };
  const double a0 = std::atan2(s.start[1] - s.centre[1], s.start[0] - s.centre[0]);
  const double a1 = std::atan2(s.end[1] - s.centre[1], s.end[0] - s.centre[0]);
  double sweep = s.ccw ? norm(a1 - a0) : norm(a0 - a1);
  if (sweep == 0) sweep = kTurn;  // start and end at one place: the whole circle
  // The angle is measured from the start in the arc's own direction. From 0 to 90 degrees
  // counter-clockwise the sweep is 90, so 180 lies outside; clockwise between the same ends the
  // sweep is 270 and 180 lies inside.
  const double along = s.ccw ? norm(phi - a0) : norm(a0 - phi);
  return along <= sweep;
}

// For a straight segment the two ends decide, since everything between them lies between their
// distances. Cubics and arcs can reach further and need more points.
void testSegment(const geom::PathSegment& s, Sides& sides) {
  sides.test(s.start[0], s.start[1]);
  sides.test(s.end[0], s.end[1]);
  if (s.kind == geom::PathSegmentKind::cubic) {
    // The ends are already tested, so the samples run from t = 1/16 to 15/16. At t = 1/2 the
    // weights are 1/8, 3/8, 3/8 and 1/8.
    for (int i = 1; i < 16; ++i) {
      const double t = i / 16.0, r = 1 - t;
      const double b0 = r * r * r, b1 = 3 * r * r * t, b2 = 3 * r * t * t, b3 = t * t * t;
      sides.test(b0 * s.start[0] + b1 * s.control1[0] + b2 * s.control2[0] + b3 * s.end[0],
                 b0 * s.start[1] + b1 * s.control1[1] + b2 * s.control2[1] + b3 * s.end[1]);
    }
  } else if (s.kind == geom::PathSegmentKind::arc && sides.hasLength()) {
    // An arc may bulge across the axis between its ends: its farthest points on each side of
    // the axis line are the circle's points along the line's normal.
    const double r = std::hypot(s.start[0] - s.centre[0], s.start[1] - s.centre[1]);
    // An extreme point counts only if the arc passes through it. With the axis along u, a centre
    // at (0, 1) and radius 2, the lower extreme (0, -1) is across the axis, but matters only when
    // the arc covers the direction of -90 degrees.
    for (double sign : {1.0, -1.0}) {
      const double nu = sign * sides.normalU(), nv = sign * sides.normalV();
      if (arcHolds(s, std::atan2(nv, nu))) sides.test(s.centre[0] + r * nu, s.centre[1] + r * nv);
    }
  }
}

void testLoop(const geom::Loop2d& loop, Sides& sides) {
  switch (loop.kind) {
    case geom::LoopKind::polygon:
      // The points are a flat list of u, v pairs. Polygon edges are straight, so the corners
      // suffice.
      for (std::size_t i = 0; i + 1 < loop.points.size(); i += 2) sides.test(loop.points[i], loop.points[i + 1]);
      break;
    case geom::LoopKind::circle:
      sides.test(loop.centre[0], loop.centre[1]);
      // The centre marks its own side; the circle reaches the other one when the centre is nearer
      // to the line than the radius. Radius 5 at distance 3 crosses, while at distance 5 it is
      // tangent and does not.
      if (std::abs(sides.distance(loop.centre[0], loop.centre[1])) < loop.radius - kSideTolerance) sides.markBoth();
      break;
    case geom::LoopKind::path:
      for (const geom::PathSegment& s : loop.segments) testSegment(s, sides);
      break;
  }
}

bool boxesMeet(const std::array<double, 6>& a, const std::array<double, 6>& b) {
  for (int i = 0; i < 3; ++i) {
    // The comparison is strict, so boxes that merely touch do meet: a maximum of 5 against a
    // minimum of 5 lets two solids with a common face be fused.
    if (a[i + 3] < b[i] || b[i + 3] < a[i]) return false;
  }
  return true;
}

// A missing line and a missing end point give the same error, since neither leaves an axis to turn
// about.
Result<Axis2d, Error> axisIn(const doc::Sketch& sketch, Id line) {
  const Error gone = makeError(ErrorCode::LostReference, "the axis line is gone");
  auto l = std::find_if(sketch.lines.begin(), sketch.lines.end(), [line](const auto& x) { return x.id == line; });
  if (l == sketch.lines.end()) return gone;
  auto find = [&](Id id) -> const doc::SketchPoint* {
    auto p = std::find_if(sketch.points.begin(), sketch.points.end(), [id](const auto& x) { return x.id == id; });
    return p != sketch.points.end() ? &*p : nullptr;
  };
  const doc::SketchPoint* a = find(l->a);
  const doc::SketchPoint* b = find(l->b);
  if (a == nullptr || b == nullptr) return gone;
  return Axis2d{{a->u, a->v}, {b->u, b->v}};
}

geom::Axis3d axisInSpace(const Frame& f, const Axis2d& axis) {
  geom::Axis3d out;
  for (int i = 0; i < 3; ++i) {
    out.origin[i] = f.origin[i] + axis.a[0] * f.u[i] + axis.a[1] * f.v[i];
    // The second point in space minus the first. It is not normalised, which is why sweptArc
    // divides by its length.
    out.direction[i] = f.origin[i] + axis.b[0] * f.u[i] + axis.b[1] * f.v[i] - out.origin[i];
  }
  return out;
}

// How far a turn by `degrees` about the axis carries the profile's farthest point: a sweep
// shorter than the smallest size is taken by the kernel for none or for a whole turn.
Result<double> sweptArc(const geom::ShapePtr& face, const geom::Axis3d& axis, double degrees) {
  auto box = geom::bounds(face);
  if (!box) return *box.error;
  const double* d = axis.direction;
  const double length = std::hypot(d[0], d[1], d[2]);
  // Written as a negation so that a NaN length is caught as well as zero, before the division
  // below.
  if (!(length > 0)) return 0.0;
  double farthest = 0;
  for (int corner = 0; corner < 8; ++corner) {
    double w[3];
    // Each bit of the corner number picks the minimum or maximum along one coordinate: corner 5,
    // binary 101, takes maximum x, minimum y and maximum z.
    for (int k = 0; k < 3; ++k) w[k] = (*box)[(corner >> k) & 1 ? k + 3 : k] - axis.origin[k];
    // The length of the cross product with the axis direction, divided by the direction's length,
    // is the corner's distance from the axis line. Box corners stand in for the face's points, so
    // the result may exceed the face's own reach.
    const double cross[3] = {d[1] * w[2] - d[2] * w[1], d[2] * w[0] - d[0] * w[2], d[0] * w[1] - d[1] * w[0]};
    farthest = std::max(farthest, std::hypot(cross[0], cross[1], cross[2]) / length);
  }
  // Arc length is radius times angle in radians, with the sense of the turn dropped: a corner 10
  // from the axis turned by 90 or -90 degrees travels about 15.7.
  return farthest * std::abs(degrees) * std::numbers::pi / 180;
}

}  // namespace

Result<std::vector<geom::PathSegment>, Error> pathIn(const doc::Sketch& sketch, Id path) {
  return PathChain(sketch).run(path);
}

// One Sides collects the marks of the outer loop and the holes. A region that only touches the
// axis, such as a half disc with its diameter on it, does not straddle.
bool straddles(const geom::Profile2d& region, const Axis2d& axis) {
  Sides sides(axis);
  testLoop(region.outer, sides);
  for (const geom::Loop2d& hole : region.holes) testLoop(hole, sides);
  return sides.both();
}

Result<Done, Error> ToolFold::add(geom::ShapePtr solid) {
  auto box = geom::bounds(solid);
  if (!box) return *box.error;
  geom::ShapePtr current = std::move(solid);
  std::array<double, 6> grown = *box;
  // The lump count stands for "none met yet". The first lump met keeps its slot for the result and
  // later ones are fused in and erased: with lumps A, B, C and a solid that meets A and C, the
  // list becomes the fusion of all three, then B.
  std::size_t kept = lumps_.size();
  for (std::size_t i = 0; i < lumps_.size();) {
    // Tested against the incoming solid's own box, not the union grown so far.
    if (!boxesMeet(lumps_[i].box, *box)) {
      ++i;
      continue;
    }
    auto fused = geom::fuse(lumps_[i].shape, current);
    if (!fused) return *fused.error;
    current = std::move(*fused);
    for (int k = 0; k < 3; ++k) {
      // The box of the result is put together from the known boxes, without measuring the fused
      // shape.
      grown[k] = std::min(grown[k], lumps_[i].box[k]);
      grown[k + 3] = std::max(grown[k + 3], lumps_[i].box[k + 3]);
    }
    if (kept == lumps_.size()) {
      // The index moves on here but not after an erase, because erasing slides the next lump into
      // the current place.
      kept = i++;
    } else {
      lumps_.erase(lumps_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (kept != lumps_.size()) {
    lumps_[kept] = {std::move(current), grown};
  } else {
    lumps_.push_back({std::move(current), grown});
  }
  return Done{};
}

Result<geom::ShapePtr, Error> ToolFold::finish() const {
  if (lumps_.empty()) return geom::ShapePtr{};
  // A single lump is returned as it is, not wrapped in a compound.
  if (lumps_.size() == 1) return lumps_.front().shape;
  std::vector<geom::ShapePtr> shapes;
  shapes.reserve(lumps_.size());
  for (const Lump& lump : lumps_) shapes.push_back(lump.shape);
  return geom::gather(shapes);
}

Result<std::vector<ProfileInput>, Error> resolveProfiles(const doc::Document& document, const Cache& cache,
                                                         const std::vector<doc::Ref>& profiles) {
  std::vector<ProfileInput> out;
  out.reserve(profiles.size());
  for (const doc::Ref& ref : profiles) {
    const doc::Feature* sketch = document.feature(ref.anchor);
    auto built = cache.outputs.find(ref.anchor);
    // Any selector other than profileIndex leaves this at 0, the first shape the sketch built.
    std::uint64_t region = 0;
    if (ref.selector == doc::Selector::profileIndex) {
      // A reference the walk could not resolve never gets here; elsewhere region 0 stands in.
      if (auto resolved = document.resolve(ref)) region = resolved->index;
    }
    // The order matters: the cache entry is read only once it is known to exist, and the shape
    // only once the index is within range.
    if (sketch == nullptr || built == cache.outputs.end() || sketch->sketch() == nullptr ||
        region >= built->second.shapes.size() || !built->second.shapes[region]) {
      return makeError(ErrorCode::LostReference, "the profile has no geometry");
    }
    auto frame = document.sketchFrame(sketch->id);
    if (!frame) return *frame.error;
    // The sketch is passed on as a pointer into the document, so the inputs are usable only while
    // that sketch stays in place.
    out.push_back({sketch->sketch(), built->second.shapes[region], *frame, region});
  }
  return out;
}

Result<geom::ShapePtr, Error> sweepToolShape(const doc::Document& document, const Cache& cache,
                                             const doc::Feature& feature) {
  return sweepToolShape(document, cache, feature, feature.id);
}

// Whatever the profiles share (axis, path, span, angle) is worked out once before the loop, so a
// failure there is reported before any solid is built. The loop then makes one solid per profile
// and hands it to the fold.
Result<geom::ShapePtr, Error> sweepToolShape(const doc::Document& document, const Cache& cache,
                                             const doc::Feature& feature, std::uint64_t maker) {
  const auto* extrude = std::get_if<doc::ExtrudePayload>(&feature.payload);
  const auto* revolve = std::get_if<doc::RevolvePayload>(&feature.payload);
  const auto* sweep = std::get_if<doc::SweepPayload>(&feature.payload);
  if (extrude == nullptr && revolve == nullptr && sweep == nullptr) {
    return makeError(ErrorCode::WrongFeatureKind, "'" + feature.name + "' makes no solid to repeat");
  }
  // The last branch may dereference sweep, because the check above has ruled out all three being
  // null.
  const auto& refs = extrude ? extrude->profiles : revolve ? revolve->profiles : sweep->profiles;
  auto profiles = resolveProfiles(document, cache, refs);
  if (!profiles) return *profiles.error;
  // Without profiles there is nothing to build (and a revolve has no sketch to hold its axis).
  if (profiles->empty()) return geom::ShapePtr{};

  Axis2d axis;
  double angle = 0;
  if (revolve != nullptr) {
    auto found = axisIn(*profiles->front().sketch, revolve->axis.anchor);
    if (!found) return *found.error;
    axis = *found;
  }
  std::vector<geom::PathSegment> path;
  Frame pathFrame;
  if (sweep != nullptr) {
    // The path is looked up by its curve and may lie in another sketch than the profiles, so it
    // carries that sketch's frame.
    const doc::Feature* holder = document.sketchOwningCurve(sweep->path.anchor);
    if (holder == nullptr || holder->sketch() == nullptr) {
      return makeError(ErrorCode::LostReference, "the path curve is gone");
    }
    auto chained = pathIn(*holder->sketch(), sweep->path.anchor);
    if (!chained) return *chained.error;
    path = std::move(*chained);
    auto frame = document.sketchFrame(holder->id);
    if (!frame) return *frame.error;
    pathFrame = *frame;
  }
  doc::Document::ExtrudeSpan span;
  if (extrude != nullptr) {
    const std::uint64_t position = document.featureIndexOf(feature.id);
    std::optional<doc::Document::ExtrudeReach> reach;
    // The reach is measured only when one of the two extents is "all"; otherwise extrudeSpan gets
    // a null pointer in its place.
    if (extrude->extent == doc::ExtrudeExtent::all || extrude->extent2 == doc::ExtrudeExtent::all) {
      auto measured = extrudeReach(document, cache, *extrude, position);
      if (!measured) return *measured.error;
      reach = *measured;
    }
    auto spanned = document.extrudeSpan(*extrude, position, reach ? &*reach : nullptr);
    if (!spanned) return *spanned.error;
    span = *spanned;
  }
  if (revolve != nullptr) {
    auto value = document.symbols.valueOf(revolve->angle);
    if (!value) return *value.error;
    // In degrees, as sweptArc expects it.
    angle = value->value;
  }

  ToolFold fold;
  for (const ProfileInput& profile : *profiles) {
    Result<geom::ShapePtr, Error> solid = geom::ShapePtr{};
    if (extrude != nullptr) {
      solid = geom::extrude(profile.face, profile.frame, span.start, span.length, maker);
    } else if (revolve != nullptr) {
      // The straddle test needs the flat outline in sketch coordinates, so the region is taken
      // from the sketch under the same index that selected the built face.
      auto outline = sketch::regionAt(*profile.sketch, document.symbols, profile.region);
      if (!outline) return *outline.error;
      if (straddles(*outline, axis)) return makeError(ErrorCode::SolverDegenerate, "the profile crosses its axis");
      const geom::Axis3d turn = axisInSpace(profile.frame, axis);
      // A zero angle keeps its own refusal where the revolve is built.
      if (angle != 0 && std::isfinite(angle)) {
        auto arc = sweptArc(profile.face, turn, angle);
        if (!arc) return *arc.error;
        // Checked ahead of the revolve so that too short a turn is refused with its measured size.
        // A tiny angle can still pass if the profile reaches far enough from the axis.
        if (*arc < kMinLength) {
          return makeError(ErrorCode::InvalidArgument,
                           sizeOutOfRange("a revolve's sweep at its profile's farthest point", *arc,
                                          "turn it by a larger angle"));
        }
      }
      solid = geom::revolve(profile.face, turn, angle, maker);
    } else {
      // The frame here places the path; the face is already built in space.
      solid = geom::sweep(profile.face, pathFrame, path, maker);
    }
    if (!solid) return *solid.error;
    // The first failure ends the whole build, and the local fold is dropped with the solids
    // collected so far.
    if (auto added = fold.add(std::move(*solid)); !added) return *added.error;
  }
  return fold.finish();
}

}  // namespace dulko::rebuild
