// Where parts, origin and datum planes, sketches and canvases stand in the world.
#include <algorithm>
#include <cmath>

#include "doc/model/document.h"
#include "doc/frames/frame_session.h"
#include "doc/frames/frames.h"
#include "doc/model/vec3.h"

namespace dulko::doc {

namespace {

// In radians. pathPoint adds it to an arc's raw sweep until the sweep is positive.
constexpr double kFullTurn = 6.283185307179586;

// Out of line: a chain of mates nests part frames, which should hold few locals.
[[gnu::noinline]] bool matePlacementInto(const Document& doc, const Relation& mate, Result<Frame>& out) {
  out = doc.matePlacement(mate);
  // On failure out already holds the mate's error, so the caller has to overwrite it before the
  // entry is used; partEntry does that with the part's own frame.
  return out.ok();
}

// A part's own frame from its six dimensions; the identity without them.
Result<Frame> ownPartFrame(const Document& doc, const Part& part) {
  if (part.offsetX == kNoId) return Frame{};
  // Only offsetX tells whether the part has a frame, so it is read even when the others are unset.
  const Id ids[6] = {part.offsetX, part.offsetY, part.offsetZ, part.rotateX, part.rotateY, part.rotateZ};
  double values[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    // Any of the other five may be unset and then keeps its zero: a part with only offsetX at 10
    // gives 10, 0, 0 and no rotation.
    if (i > 0 && ids[i] == kNoId) continue;
    auto v = i < 3 ? offsetValue(doc, ids[i], "a part's offset") : dimensionValue(doc, ids[i]);
    if (!v) return *v.error;
    values[i] = *v;
  }
  // The two pointers split one array: the first three values are the offsets, the last three the
  // rotations.
  return composedFrame(Frame{}, values, values + 3);
}

// Holds ownPartFrame's arrays in a call of its own, for the same reason as matePlacementInto:
// partEntry stays on the stack while a chain of mates is followed.
[[gnu::noinline]] void ownPartFrameInto(const Document& doc, const Part& part, Result<Frame>& out) {
  out = ownPartFrame(doc, part);
}

// The plane in its part's coordinates, not yet placed in the world. An id that is neither XZ nor
// YZ is taken for XY, so the caller must already know that the part owns the plane.
Frame originPlane(const Part& part, Id plane) {
  // The normal is -Y because the frames are right-handed, u cross v giving the normal: X cross Z
  // is -Y.
  if (plane == part.planeXZ) return makeFrame({0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1});
  if (plane == part.planeYZ) return makeFrame({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  return Frame{};
}

// The tangent t is the derivative of p by the fraction f along the direction of travel. It is not
// of unit length and can be zero; pathPlaneFrameOf normalizes it and reports the zero case.
struct PathPoint {
  double p[2];
  double t[2];
};

Error curveGone() { return lostReference("the plane's path curve is gone"); }

// Point and tangent at fraction f along a sketch line, arc or cubic, in sketch coordinates.
Result<PathPoint> pathPoint(const Sketch& sketch, Id curve, double f, bool reversed) {
  auto pt = [&](Id id) { return sketchPoint(sketch, id); };
  PathPoint r{};
  if (const SketchLine* line = sketchLine(sketch, curve)) {
    const SketchPoint* a = pt(line->a);
    const SketchPoint* b = pt(line->b);
    if (!a || !b) return curveGone();
    // Swapping the ends turns both point and tangent: from (0, 0) to (10, 0), reversed at f =
    // 0.25, the point is (7.5, 0) and the tangent (-10, 0).
    if (reversed) std::swap(a, b);
    r.p[0] = a->u + f * (b->u - a->u);
    r.p[1] = a->v + f * (b->v - a->v);
    r.t[0] = b->u - a->u;
    r.t[1] = b->v - a->v;
    return r;
  }
  auto arc = std::find_if(sketch.arcs.begin(), sketch.arcs.end(), [&](const SketchArc& a) { return a.id == curve; });
  if (arc != sketch.arcs.end()) {
    const SketchPoint* c = pt(arc->centre);
    const SketchPoint* s = pt(arc->start);
    const SketchPoint* e = pt(arc->end);
    if (!c || !s || !e) return curveGone();
    const double a0 = std::atan2(s->v - c->v, s->u - c->u);
    const double a1 = std::atan2(e->v - c->v, e->u - c->u);
    // An arc runs from start to end with growing angle, but atan2 jumps at half a turn, so the
    // difference can come out negative. A start at 3 and an end at -3 give -6, which one full turn
    // raises to about 0.283.
    double sweep = a1 - a0;
    // Coincident ends make a full turn. A NaN ends the loop too and later has no direction.
    while (sweep <= 0) sweep += kFullTurn;
    // The radius comes from the start point alone; the end point only sets the angle. If the end
    // is off that circle, f = 1 still lands on the circle, in the end's direction.
    const double radius = std::hypot(s->u - c->u, s->v - c->v);
    const double angle = reversed ? a1 - f * sweep : a0 + f * sweep;
    const double sigma = reversed ? -1 : 1;
    r.p[0] = c->u + radius * std::cos(angle);
    r.p[1] = c->v + radius * std::sin(angle);
    // Derivative of the point by f, with sigma turning it to the direction of travel. A zero
    // radius makes it zero, which pathPlaneFrameOf rejects.
    r.t[0] = -sigma * radius * sweep * std::sin(angle);
    r.t[1] = sigma * radius * sweep * std::cos(angle);
    return r;
  }
  auto cubic =
      std::find_if(sketch.cubics.begin(), sketch.cubics.end(), [&](const SketchCubic& c) { return c.id == curve; });
  if (cubic != sketch.cubics.end()) {
    const SketchPoint* p0 = pt(cubic->p0);
    const SketchPoint* c0 = pt(cubic->c0);
    const SketchPoint* c1 = pt(cubic->c1);
    const SketchPoint* p1 = pt(cubic->p1);
    if (!p0 || !c0 || !c1 || !p1) return curveGone();
    // Travelling backwards reads the curve at 1 - f, and the chain rule then flips the tangent,
    // hence sign below.
    const double s = reversed ? 1 - f : f;
    const double m = 1 - s;
    const double sign = reversed ? -1 : 1;
    const double p[4][2] = {{p0->u, p0->v}, {c0->u, c0->v}, {c1->u, c1->v}, {p1->u, p1->v}};
    for (int k = 0; k < 2; ++k) {
      r.p[k] = m * m * m * p[0][k] + 3 * m * m * s * p[1][k] + 3 * m * s * s * p[2][k] + s * s * s * p[3][k];
      // At an end whose control point coincides with it the tangent vanishes: with c0 equal to p0,
      // f = 0 gives zero and the plane has no direction there.
      r.t[k] = sign * 3 * (m * m * (p[1][k] - p[0][k]) + 2 * s * m * (p[2][k] - p[1][k]) + s * s * (p[3][k] - p[2][k]));
    }
    return r;
  }
  return curveGone();
}

}  // namespace

// Fills the part's entry from the first mate that moves it, or else from its own six dimensions.
// The part must exist, since it is dereferenced unchecked; partFrame tests that first.
const Entry& partEntry(const Document& doc, FrameSession& s, Id partId) {
  return remembered(s, findSlot(doc, s, FrameOp::part, partId), true, [&](Entry& e) {
    for (const Relation& mate : doc.relations) {
      const Feature* moved = s.feature(mate.moved.anchor);
      if (!moved || moved->part != partId) continue;
      if (!mate.suppressed) {
        // Has to be in force before the mate is placed: with A mated to B and B mated to A,
        // placing A asks for B, which asks for A again, and partFrame then answers with the
        // identity instead of recursing without end.
        PlacingPart placing(doc, partId);
        // A failing mate leaves the part at its own frame; settling reports the failure.
        if (matePlacementInto(doc, mate, e.frame)) return;
      }
      // Only the first mate that moves this part counts. Even when it is suppressed or fails,
      // later ones are not tried.
      break;
    }
    ownPartFrameInto(doc, *doc.part(partId), e.frame);
  });
}

Result<Frame> Document::partFrame(Id partId) const {
  if (!part(partId)) return lostReference("that part does not exist");
  // A part counts as unplaced while its own placement is computed: this breaks cycles of mates.
  if (std::find(placingParts.begin(), placingParts.end(), partId) != placingParts.end()) return Frame{};
  // Opened after the cycle check, so the identity given out during a cycle is returned directly
  // and not written to this part's entry.
  SessionScope scope(*this);
  return partEntry(*this, scope.session(), partId).frame;
}

// Turns a movement f given in the part's axes into one in world coordinates: into the part by the
// inverse frame, through f, and back out. For a part turned 90 degrees about Z, a move of 10 along
// X becomes a move of 10 along world Y.
Result<Frame> Document::partLocalPlacement(Id partId, const Frame& f) const {
  auto p = partFrame(partId);
  if (!p) return p;
  return placedFrame(*p, placedFrame(f, inverseFrame(*p)));
}

namespace {

// Every plane but an offset datum plane, into out; for an offset plane only its payload, so that
// a chain of offset planes nests through few locals.
[[gnu::noinline]] const PlanePayload* planeOrOffset(const Document& doc, FrameSession& s, Id plane,
                                                    Result<Frame>& out) {
  if (const Part* owner = doc.partOwningPlane(plane)) {
    auto p = doc.partFrame(owner->id);
    if (p) {
      setFrame(out, placedFrame(*p, originPlane(*owner, plane)));
    } else {
      setError(out, *p.error);
    }
    // A null return means out is complete, holding a frame or an error, and the caller has nothing
    // to add.
    return nullptr;
  }
  // Ids in the origin plane range are not looked up as features; one that no part owns ends in the
  // error below.
  const Feature* f = plane >= kOriginPlaneXY && plane <= kOriginPlaneYZ ? nullptr : s.feature(plane);
  const PlanePayload* payload = f ? payloadOf<PlanePayload>(*f) : nullptr;
  if (!payload) {
    setError(out, ErrorCode::LostReference, "that plane does not exist");
    return nullptr;
  }
  switch (payload->kind) {
    case PlaneKind::alongPath: out = doc.pathPlaneFrameOf(*payload); return nullptr;
    case PlaneKind::between: out = doc.betweenPlaneFrameOf(*f); return nullptr;
    case PlaneKind::offset: break;
  }
  // Here out has not been written: the caller must resolve the payload's parent and fill it
  // through offsetPlaneFrame.
  return payload;
}

[[gnu::noinline]] void offsetPlaneFrame(const Document& doc, const Entry& parent, const PlanePayload& payload,
                                        Result<Frame>& out) {
  // A parent's error is handed on as it is, so a long chain reports the failure at its root.
  if (!parent.frame) return setError(out, *parent.frame.error);
  const Id ids[6] = {payload.offsetX, payload.offsetY, payload.offsetZ,
                     payload.rotateX, payload.rotateY, payload.rotateZ};
  out = dimensionFrame(doc, *parent.frame, ids, true, "a plane's offset");
}

}  // namespace

// Calls itself once for each offset plane in a chain, down to a plane of another kind, and applies
// the offsets on the way back up. Each plane on the way gets its own entry.
const Entry& planeEntry(const Document& doc, FrameSession& s, Id plane) {
  return remembered(s, findSlot(doc, s, FrameOp::plane, plane), true,
                    [&](Entry& e) {
                      if (const PlanePayload* offset = planeOrOffset(doc, s, plane, e.frame)) {
                        offsetPlaneFrame(doc, planeEntry(doc, s, offset->parent), *offset, e.frame);
                      }
                    });
}

Result<Frame> Document::planeFrame(Id plane) const {
  SessionScope scope(*this);
  return planeEntry(*this, scope.session(), plane).frame;
}

Result<Frame> Document::pathPlaneFrameOf(const PlanePayload& plane) const {
  SessionScope scope(*this);
  const Feature* owner = sketchOwningCurve(plane.path.anchor);
  const Sketch* sketch = owner ? sketchOf(*owner) : nullptr;
  if (!sketch) return curveGone();
  auto f = dimensionValue(*this, plane.position);
  if (!f) return *f.error;
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(*f >= 0 && *f <= 1)) return invalidArgument("a plane's position along its path is a fraction from 0 to 1");
  auto at = pathPoint(*sketch, plane.path.anchor, *f, plane.reversed);
  if (!at) return *at.error;
  auto sf = sketchFrame(owner->id);
  if (!sf) return sf;
  double t[3];
  // Carries the tangent from sketch to world axes. It stays in the sketch plane, so it is
  // perpendicular to the sketch's normal, as the frame below needs.
  store(at->t[0] * vec(sf->u) + at->t[1] * vec(sf->v), t);
  if (!normalize3(t)) return degenerate("the plane's path has no direction");
  const Vec3 n = vec(sf->normal);
  // The plane stands across the path: the tangent is its normal and the sketch's normal its u. For
  // a path along X in a sketch with normal Z, v is X cross Z, which is -Y.
  return makeFrame(planePoint(*sf, at->p[0], at->p[1]), vec(t), n, cross(vec(t), n));
}

Result<Frame> Document::betweenPlaneFrameOf(const Feature& plane) const {
  SessionScope scope(*this);
  const PlanePayload* payload = payloadOf<PlanePayload>(plane);
  if (!payload || payload->kind != PlaneKind::between) {
    return makeError(ErrorCode::WrongFeatureKind, "that plane is not a midplane");
  }
  // Both sides are read at the midplane's own place in the timeline, not at the timeline's end.
  const std::uint64_t k = scope.session().position(plane.id);
  auto a = planeSideFrame(payload->between[0], k, PlaneSideUse::MidplaneSide);
  if (!a) return a;
  auto b = planeSideFrame(payload->between[1], k, PlaneSideUse::MidplaneSide);
  if (!b) return b;
  Frame out;
  if (!betweenFrame(*a, *b, out)) {
    return degenerate("the midplane's two sides are the same plane — there is nothing between them");
  }
  return out;
}

const Entry& sketchEntry(const Document& doc, FrameSession& s, Id sketchId) {
  return remembered(s, findSlot(doc, s, FrameOp::sketch, sketchId), false, [&](Entry& e) {
    const Feature* f = s.feature(sketchId);
    const Sketch* sketch = f ? sketchOf(*f) : nullptr;
    if (!sketch) {
      setError(e.frame, ErrorCode::NotFound, "no such sketch");
    } else if (sketch->face.anchor != kNoId) {
      // The face as the features before the sketch leave it.
      faceFrameInto(doc, s, sketch->face, s.position(sketchId), e.frame);
    } else {
      e.frame = planeEntry(doc, s, sketch->plane).frame;
    }
  });
}

Result<Frame> Document::sketchFrame(Id sketchId) const {
  SessionScope scope(*this);
  return sketchEntry(*this, scope.session(), sketchId).frame;
}

Result<Frame> Document::canvasFrame(Id canvasId) const {
  SessionScope scope(*this);
  FrameSession& s = scope.session();
  const Feature* f = s.feature(canvasId);
  const CanvasPayload* canvas = f ? payloadOf<CanvasPayload>(*f) : nullptr;
  if (!canvas) return notFound("canvas");
  // A face takes precedence over the plane, as in sketchEntry, and is read at the canvas's own
  // position in the timeline.
  auto base = canvas->face.anchor != kNoId ? faceFrame(canvas->face, s.position(canvasId)) : planeFrame(canvas->plane);
  if (!base) return base;
  double values[3];
  const Id ids[3] = {canvas->offsetU, canvas->offsetV, canvas->angle};
  for (int i = 0; i < 3; ++i) {
    auto v = i < 2 ? offsetValue(*this, ids[i], "a canvas's offset") : dimensionValue(*this, ids[i]);
    if (!v) return *v.error;
    values[i] = *v;
  }
  const double c = std::cos(values[2] * kDegree);
  const double sn = std::sin(values[2] * kDegree);
  const Vec3 u = vec(base->u);
  const Vec3 v = vec(base->v);
  // The offsets run along the base's unturned axes and the angle then turns the canvas about the
  // shifted origin. At 90 degrees the new u is the old v and the new v is the old u negated.
  return makeFrame(planePoint(*base, values[0], values[1]), vec(base->normal), c * u + sn * v, c * v - sn * u);
}

}  // namespace dulko::doc
