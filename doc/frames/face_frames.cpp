// The planes of faces, computed from their stable names: the maker's recipe gives the face's
// plane where the maker built it, and the name's steps and later moves carry it to where it
// stands now. Only imported faces ask the built geometry.
#include <algorithm>
#include <cmath>
#include <limits>

#include "doc/model/document.h"
#include "doc/frames/frame_session.h"
#include "doc/frames/frames.h"
#include "doc/model/vec3.h"

namespace dulko::doc {

namespace {

// A shell step with no feature id does not count, so such a name is treated by its maker instead.
bool stepsAreOneShell(const FaceIdentity& face) {
  return face.steps.size() == 1 && face.steps[0].kind == NameStepKind::shell && face.steps[0].feature != kNoId;
}

// Works on a copy, since the caller still needs the steps of the full name.
FaceIdentity withoutSteps(const FaceIdentity& face) {
  FaceIdentity base = face;
  base.steps.clear();
  return base;
}

struct SweptLine {
  Vec3 start;
  Vec3 direction;  // unit
  double length = 0;
};

// The sketch line a wall was swept from, in world coordinates through the sketch frame.
Result<SweptLine> sweptEdgeLine(const FaceIdentity& face, const Sketch& sketch, const Frame& sf) {
  if (face.entities.size() != 1) return lostReference("a wall face names exactly one swept edge");
  const SketchLine* line = sketchLine(sketch, face.entities[0]);
  const SketchPoint* a = line ? sketchPoint(sketch, line->a) : nullptr;
  const SketchPoint* b = line ? sketchPoint(sketch, line->b) : nullptr;
  // A missing line leaves both points null, so this one test covers the line and its ends.
  if (!a || !b) return lostReference("the edge this face was swept from is gone");
  SweptLine r;
  r.start = planePoint(sf, a->u, a->v);
  double d[3];
  store(planePoint(sf, b->u, b->v) - r.start, d);
  // The length has to be read before normalize3 overwrites d with the unit direction.
  r.length = length(vec(d));
  if (!normalize3(d)) return degenerate("the swept edge has no length");
  r.direction = vec(d);
  return r;
}

Error noStableIdentity() { return lostReference("that face has no stable identity"); }

}  // namespace

namespace {

// The face frame seen from the reference: its flip, v rebuilt right-handed and up where it can.
[[gnu::noinline]] void orientFace(const Entry& raw, const Ref& ref, Result<Frame>& out) {
  Vec3 origin = vec(raw.frame->origin);
  // The flip comes first because v and the depth offset below both follow the flipped normal.
  const Vec3 n = ref.faceFlipped ? -vec(raw.frame->normal) : vec(raw.frame->normal);
  Vec3 u = vec(raw.frame->u);
  Vec3 v = cross(n, u);
  // v points up the lineage's z wherever it can; the origin stays at the end u runs from.
  if (dot(v, vec(raw.lineage.normal)) < 0) {
    // Negating u and v together is a half turn about n, which keeps the frame right-handed. The
    // origin moves to the other end of the edge so that u still runs along it: with a span of 8
    // and u = +x from (0,0,0), the new frame starts at (8,0,0) with u = -x.
    origin = origin + raw.span * u;
    u = -u;
    v = -v;
  }
  // The raw frame of a hollowed face is still the outer face's plane; the wall thickness is
  // applied here, along the normal as the reference sees it.
  if (raw.depth != 0) origin = origin + raw.depth * n;
  setFrame(out, makeFrame(origin, n, u, v));
}

}  // namespace

void faceFrameInto(const Document& doc, FrameSession& s, const Ref& ref, std::uint64_t asOf, Result<Frame>& out) {
  // Asks for the depth because orientFace applies it; a hollowed face would be refused otherwise.
  const Entry& raw = rawFaceEntry(doc, s, ref.face, asOf, true);
  if (raw.frame) {
    orientFace(raw, ref, out);
  } else {
    setError(out, *raw.frame.error);
  }
}

Result<Frame> Document::faceFrame(const Ref& ref, std::uint64_t asOf) const {
  SessionScope scope(*this);
  Result<Frame> out = Frame{};
  faceFrameInto(*this, scope.session(), ref, asOf, out);
  return out;
}

namespace {

// The steps of a raw face frame, each its own function: a chain of faces nests one raw frame
// per level, and each level should hold only the locals of the step it is in.

[[gnu::noinline]] Result<Frame> hollowedFaceFrame(const Document& doc, FrameSession& s, const FaceIdentity& identity,
                                                  std::uint64_t asOf, bool depthWanted, Entry& out) {
  // The frame returned below lies on the outer face, one thickness away from the hollowed one, so
  // a caller that does not take the depth would get the wrong plane.
  if (!depthWanted) {
    return invalidArgument("that face was hollowed, so its plane can only be read through the reference that named it");
  }
  const Feature* shell = s.feature(identity.steps[0].feature);
  if (!shell) return lostReference("the feature that hollowed this face is gone");
  const ShellPayload* payload = payloadOf<ShellPayload>(*shell);
  if (!payload) return lostReference("'" + shell->name + "' did not hollow that face");
  auto thickness = dimensionValue(doc, payload->thickness);
  if (!thickness) return *thickness.error;
  // The stripped name is the face before hollowing. Having no steps, it cannot come back to this
  // function for the same face.
  const Entry& inner = rawFaceEntry(doc, s, withoutSteps(identity), asOf, false);
  if (!inner.frame) return inner.frame;
  out.span = inner.span;
  out.depth = *thickness;
  // This frame has already been carried by its own lineage, so the caller must not place it again.
  // The thickness travels separately in out.depth.
  return inner.frame;
}

[[gnu::noinline]] Result<Frame> importedFaceFrame(const Document& doc, const Feature& maker,
                                                  const ImportPayload& imported, const FaceIdentity& identity,
                                                  const Frame& lineage) {
  if (identity.entities.size() != 1) return lostReference("an imported face names exactly one ordinal");
  if (!doc.faceOracle) return invalidArgument("no geometry is available to read that face's plane");
  // An ordinal beyond the oracle's range names no face; it must not wrap onto one.
  const auto ordinal = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(identity.entities[0], std::numeric_limits<std::uint32_t>::max()));
  auto f = doc.faceOracle->assetFaceFrame(imported.shape, ordinal);
  if (!f) return f;
  auto p = doc.partFrame(maker.part);
  if (!p) return p;
  // Applied from the inside out: the face within the imported shape, then the maker's part frame,
  // then the lineage.
  return placedFrame(lineage, placedFrame(*p, *f));
}

// Gives the face where the extrude built it; solidRecipeFrame carries it on by the lineage. Caps
// come from the extrude's span, walls from the swept sketch line, and only a wall reports a span.
Result<Frame> extrudeFaceFrame(const Document& doc, FrameSession& s, const Feature& maker,
                               const ExtrudePayload& extrude, const Sketch& sketch, const Frame& sf,
                               const FaceIdentity& identity, Entry& out) {
  if (identity.role == FaceRole::startCap || identity.role == FaceRole::endCap) {
    // Evaluated as of the maker's own position rather than the caller's asOf, so an extent up to
    // an object does not depend on how late the face is read. No reach is passed, so a cap set by
    // an extent of all is refused.
    auto extent = doc.extrudeSpan(extrude, s.position(maker.id));
    if (!extent) return *extent.error;
    // Keeps both cap normals pointing out of the solid when the length is negative. With start 0
    // and length -5 the start cap at 0 faces along the sketch normal and the end cap at -5 faces
    // against it.
    const double y = extent->length < 0 ? -1 : 1;
    const Vec3 n = vec(sf.normal);
    if (identity.role == FaceRole::startCap) {
      return makeFrame(vec(sf.origin) + extent->start * n, -y * n, vec(sf.u), vec(sf.v));
    }
    return makeFrame(vec(sf.origin) + (extent->start + extent->length) * n, y * n, vec(sf.u), vec(sf.v));
  }
  if (identity.role != FaceRole::wall) return noStableIdentity();
  auto line = sweptEdgeLine(identity, sketch, sf);
  if (!line) return *line.error;
  out.span = line->length;
  double n[3];
  // The sign depends on which way the line was drawn: a line along +x on a sketch facing +z gives
  // -y, the reverse line +y. The reference's faceFlipped settles the side later.
  store(cross(line->direction, vec(sf.normal)), n);
  if (!normalize3(n)) return degenerate("the wall has no normal");
  // The sketch's v only fills the slot; orientFace ignores it and rebuilds v from the normal and
  // u.
  return makeFrame(line->start, vec(n), line->direction, vec(sf.v));
}

// Gives the face where the revolve built it, before the lineage. The axis is resolved first, so a
// lost or zero-length axis fails each face of the revolve, even the start cap, which is simply the
// sketch frame.
Result<Frame> revolveFaceFrame(const Document& doc, const RevolvePayload& revolve, const Sketch& sketch,
                               const Frame& sf, const FaceIdentity& identity, Entry& out) {
  const SketchLine* axis = sketchLine(sketch, revolve.axis.anchor);
  const SketchPoint* a = axis ? sketchPoint(sketch, axis->a) : nullptr;
  const SketchPoint* b = axis ? sketchPoint(sketch, axis->b) : nullptr;
  if (!a || !b) return lostReference("the revolve's axis line is gone");
  const Vec3 start = planePoint(sf, a->u, a->v);
  double dir[3];
  store(planePoint(sf, b->u, b->v) - start, dir);
  if (!normalize3(dir)) return degenerate("the axis has no direction");
  if (identity.role == FaceRole::startCap) return sf;
  if (identity.role == FaceRole::endCap) {
    auto angle = dimensionValue(doc, revolve.angle);
    if (!angle) return *angle.error;
    const double theta = -*angle * kDegree;
    Frame local = sf;
    double o[3];
    // The axis need not pass through the world origin, so the origin is turned as an offset from a
    // point on the axis and then shifted back. The three directions turn without a shift.
    store(vec(sf.origin) - start, o);
    rotate3(dir, theta, o);
    store(start + vec(o), local.origin);
    rotate3(dir, theta, local.u);
    rotate3(dir, theta, local.v);
    rotate3(dir, theta, local.normal);
    return local;
  }
  if (identity.role != FaceRole::wall) return noStableIdentity();
  auto line = sweptEdgeLine(identity, sketch, sf);
  if (!line) return *line.error;
  out.span = line->length;
  // Only a line at right angles to the axis sweeps a flat face.
  if (std::fabs(dot(line->direction, vec(dir))) > 1e-6) return lostReference("that revolved face is not planar");
  // A line square to the axis stays in one plane square to that axis as it turns, so the axis
  // direction is the face's normal.
  return makeFrame(line->start, vec(dir), line->direction, vec(sf.v));
}

// The recipe's face frame on the sketch plane, carried by the lineage into out.
[[gnu::noinline]] void solidRecipeFrame(const Document& doc, FrameSession& s, const Feature& maker,
                                        const Sketch& sketch, const Frame& sf, const FaceIdentity& identity,
                                        Entry& out) {
  Result<Frame> local = Frame{};
  if (const ExtrudePayload* extrude = payloadOf<ExtrudePayload>(maker)) {
    local = extrudeFaceFrame(doc, s, maker, *extrude, sketch, sf, identity, out);
  } else if (const RevolvePayload* revolve = payloadOf<RevolvePayload>(maker)) {
    local = revolveFaceFrame(doc, *revolve, sketch, sf, identity, out);
  } else {
    local = invalidArgument("a swept face cannot host a sketch or seat a mate yet");
  }
  if (local) {
    // The recipe functions return unplaced frames; this is the one place where the lineage is
    // applied to them.
    setFrame(out.frame, placedFrame(out.lineage, *local));
  } else {
    setError(out.frame, *local.error);
  }
}

// Faces of extrudes, revolves and sweeps: the sketch frame, then the recipe.
[[gnu::noinline]] void solidFaceFrame(const Document& doc, FrameSession& s, const Feature& maker,
                                      const FaceIdentity& identity, Entry& out) {
  const ExtrudePayload* extrude = payloadOf<ExtrudePayload>(maker);
  const RevolvePayload* revolve = payloadOf<RevolvePayload>(maker);
  // Sweeps are let through here although solidRecipeFrame refuses their faces, so a lost sketch is
  // reported ahead of that refusal.
  const SweepPayload* sweep = payloadOf<SweepPayload>(maker);
  const std::vector<Ref>* profiles = extrude ? &extrude->profiles
                                     : revolve ? &revolve->profiles
                                     : sweep   ? &sweep->profiles
                                               : nullptr;
  if (!profiles || profiles->empty()) {
    return setError(out.frame, ErrorCode::LostReference, "the face's maker is not a solid maker");
  }
  // The first profile alone names the sketch whose lines and frame are used for the face.
  const Feature* sketchFeature = s.feature(profiles->front().anchor);
  const Sketch* sketch = sketchFeature ? sketchOf(*sketchFeature) : nullptr;
  if (!sketch) return setError(out.frame, ErrorCode::LostReference, "the face's own sketch is gone");
  const Entry& sf = sketchEntry(doc, s, sketchFeature->id);
  if (!sf.frame) return setError(out.frame, *sf.frame.error);
  solidRecipeFrame(doc, s, maker, *sketch, *sf.frame, identity, out);
}

// The lineage into out.lineage; false with the error in out.frame when it fails.
[[gnu::noinline]] bool lineageInto(const Document& doc, const FaceIdentity& identity, std::uint64_t asOf, Entry& out) {
  auto lineage = doc.lineagePlacement(identity, asOf);
  if (!lineage) {
    setError(out.frame, *lineage.error);
    return false;
  }
  out.lineage = *lineage;
  return true;
}

// The raw frames that do not come from a sketch: hollowed, bevelled and imported faces.
[[gnu::noinline]] void otherRawFace(const Document& doc, FrameSession& s, const Feature* maker,
                                    const FaceIdentity& identity, std::uint64_t asOf, bool depthWanted, Entry& out) {
  // Has to be tested before the maker, because computeRawFace passes a null maker for a hollowed
  // face.
  if (stepsAreOneShell(identity)) {
    out.frame = hollowedFaceFrame(doc, s, identity, asOf, depthWanted, out);
  } else if (!maker) {
    setError(out.frame, ErrorCode::LostReference, "the feature that made this face is gone");
  } else if (const BevelPayload* bevel = payloadOf<BevelPayload>(*maker)) {
    // A bevel's flat is built from neighbouring faces that already stand in their final place, so
    // out.lineage is not applied to it.
    out.frame = doc.bevelFlatFrame(*maker, *bevel, identity, asOf);
  } else {
    // The payload is dereferenced unchecked: computeRawFace sends only a null, bevel or import
    // maker here, and the first two are handled above. A new kind of maker needs its own branch
    // before this one.
    out.frame = importedFaceFrame(doc, *maker, *payloadOf<ImportPayload>(*maker), identity, out.lineage);
  }
}

void computeRawFace(const Document& doc, FrameSession& s, const FaceIdentity& identity, std::uint64_t asOf,
                    bool depthWanted, Entry& out) {
  // The lineage comes first because the solid and import paths place their frames with it, and
  // orientFace later reads its normal to decide which way is up.
  if (!lineageInto(doc, identity, asOf, out)) return;
  const Feature* maker = stepsAreOneShell(identity) ? nullptr : s.feature(identity.maker);
  if (!maker || payloadOf<BevelPayload>(*maker) || payloadOf<ImportPayload>(*maker)) {
    return otherRawFace(doc, s, maker, identity, asOf, depthWanted, out);
  }
  solidFaceFrame(doc, s, *maker, identity, out);
}

}  // namespace

const Entry& rawFaceEntry(const Document& doc, FrameSession& s, const FaceIdentity& identity, std::uint64_t asOf,
                          bool depthWanted) {
  // Both asOf and depthWanted are part of the lookup: the same face can stand elsewhere at another
  // time, and a hollowed face succeeds with the depth but is refused without it.
  return remembered(s, findSlot(doc, s, FrameOp::faceRaw, identity.maker, asOf, depthWanted, &identity), true,
                    [&](Entry& e) { computeRawFace(doc, s, identity, asOf, depthWanted, e); });
}

Result<Frame> Document::faceFrameRaw(const FaceIdentity& identity, std::uint64_t asOf, double* span, double* depth,
                                     Frame* lineage) const {
  SessionScope scope(*this);
  // Passing a depth pointer is what permits reading a hollowed face. The caller must then move the
  // frame by that depth itself: for a shell of thickness 2 the frame is the outer plane and depth
  // is 2.
  const Entry& r = rawFaceEntry(*this, scope.session(), identity, asOf, depth != nullptr);
  // On failure the outputs are reset to zero or a default frame, so no stale value from the caller
  // survives.
  if (span) *span = r.frame ? r.span : 0;
  if (depth) *depth = r.frame ? r.depth : 0;
  if (lineage) *lineage = r.frame ? r.lineage : Frame{};
  return r.frame;
}

// Returns a placement, not the face's own plane: the frame that carries the maker's recipe to
// where the face stands as of asOf. A copy, mirror or pattern step is peeled off and the bare name
// is resolved by recursion, which then ends in the search for a body below.
Result<Frame> Document::lineagePlacement(const FaceIdentity& identity, std::uint64_t asOf) const {
  SessionScope scope(*this);
  FrameSession& s = scope.session();
  if (identity.steps.size() == 1 && identity.steps[0].kind != NameStepKind::shell) {
    const NameStep& step = identity.steps[0];
    const FaceIdentity base = withoutSteps(identity);
    const Feature* f = s.feature(step.feature);
    const std::uint64_t k = s.position(step.feature);
    if (step.kind == NameStepKind::copy) {
      const TransformPayload* copy = f ? payloadOf<TransformPayload>(*f) : nullptr;
      if (!copy) return lostReference("the feature that copied this face is gone");
      // The source as it stood when copied, the copy's placement, then what moved the copy.
      auto b = lineagePlacement(base, std::min(k, asOf));
      if (!b) return b;
      auto t = transformPlacement(*copy, f->part);
      if (!t) return t;
      // Starts after the copy so that its own placement is not applied twice. For a copy at
      // position 4 read as of 9, the source is followed as of 4 and the copy from 5 to 9, so later
      // moves of the source leave the copy alone.
      auto w = forwardPlacement(f->id, k + 1, asOf);
      if (!w) return w;
      return placedFrame(*w, placedFrame(*t, *b));
    }
    if (step.kind == NameStepKind::mirror) {
      const MirrorPayload* mirror = f ? payloadOf<MirrorPayload>(*f) : nullptr;
      if (!mirror) return lostReference("the feature that mirrored this face is gone");
      // Unlike a copy, the source is read at asOf, so a later move of the source also shifts its
      // mirrored face.
      auto b = lineagePlacement(base, asOf);
      if (!b) return b;
      auto m = mirrorPlacement(*mirror, k);
      if (!m) return m;
      return placedFrame(*m, *b);
    }
    const PatternPayload* pattern = f ? payloadOf<PatternPayload>(*f) : nullptr;
    if (!pattern) return lostReference("the feature that patterned this face is gone");
    auto b = lineagePlacement(base, asOf);
    if (!b) return b;
    // The two slots pick the pattern instance; the source is again read at asOf, so instances
    // follow it.
    auto p = patternPlacement(*pattern, f->part, step.slot, step.slotV);
    if (!p) return p;
    return placedFrame(*p, *b);
  }

  // The face lives on a body: its maker's, the hollowed body's, or the bevelled body's.
  Id body = identity.maker;
  if (identity.steps.size() == 1) {
    if (stepsAreOneShell(identity)) {
      const Feature* shell = s.feature(identity.steps[0].feature);
      const ShellPayload* payload = shell ? payloadOf<ShellPayload>(*shell) : nullptr;
      // If the shell is gone or lists no faces, the maker's body is followed instead, and the
      // missing shell is reported by hollowedFaceFrame.
      if (payload && !payload->faces.empty()) body = payload->faces.front().anchor;
    }
  } else if (const Feature* maker = s.feature(identity.maker)) {
    const BevelPayload* bevel = payloadOf<BevelPayload>(*maker);
    // The first edge alone decides which body the bevel is taken to belong to.
    if (bevel && !bevel->edges.empty()) body = bevel->edges.front().anchor;
  }
  // With no body to follow there are no moves to look up, so the default frame stands in.
  if (body == kNoId) return Frame{};
  return forwardPlacement(body, 0, asOf);
}

// Rebuilds a chamfer's flat from the planes of the two faces that met at the edge. It finds the
// edge line, steps back by the bevel size on each face, and takes the normal halfway between the
// two face normals. Because it starts from placed faces, the result is already in place; the
// lineage only orients it.
Result<Frame> Document::bevelFlatFrame(const Feature& maker, const BevelPayload& bevel, const FaceIdentity& identity,
                                       std::uint64_t asOf) const {
  SessionScope scope(*this);
  FrameSession& s = scope.session();
  const std::string quoted = "'" + maker.name + "'";
  if (maker.kind == FeatureKind::fillet) {
    return lostReference(quoted + " rounded that surface, so it is curved and has no plane");
  }
  if (identity.entities.size() != 1) return lostReference("a bevelled face names exactly one edge");
  std::size_t i = 0;
  if (!bevel.flats.empty()) {
    // A position in flats doubles as an index into edges, so the two lists must keep the same
    // order and length; a miss then lands one past the end and is refused below. With no flats
    // recorded, the first edge is used.
    i = std::find(bevel.flats.begin(), bevel.flats.end(), identity.entities[0]) - bevel.flats.begin();
  }
  if (i >= bevel.edges.size()) {
    return lostReference(quoted + " no longer bevels the edge that face came from");
  }
  const Ref& edge = bevel.edges[i];
  if (!edge.hasEdgeFlips) {
    return lostReference(quoted +
                         " was made before its faces recorded which way they stood; accept its edges before "
                         "sketching on it");
  }
  FaceIdentity a = edge.edge.a;
  FaceIdentity b = edge.edge.b;
  // A chamfer face of a pattern or mirror instance reads its edge's faces in the same instance.
  if (identity.steps.size() == 1) {
    if (const Feature* carrier = s.feature(identity.steps[0].feature)) {
      const std::vector<Ref>* seeds = nullptr;
      if (const PatternPayload* p = payloadOf<PatternPayload>(*carrier)) seeds = &p->seeds;
      if (const MirrorPayload* m = payloadOf<MirrorPayload>(*carrier)) seeds = &m->seeds;
      if (seeds) {
        auto seeded = [&](Id maker) {
          return std::any_of(seeds->begin(), seeds->end(), [&](const Ref& seed) { return seed.anchor == maker; });
        };
        // Only a face made by a seed exists again in the instance. When a patterned boss stands on
        // a plate, the boss wall takes the step while the plate's top keeps its own name.
        if (seeded(a.maker)) a.steps = identity.steps;
        if (seeded(b.maker)) b.steps = identity.steps;
      }
    }
  }
  // No depth is asked for, so an edge with a hollowed face on one side is refused here.
  const Entry& ea = rawFaceEntry(*this, s, a, asOf, false);
  if (!ea.frame) return ea.frame;
  const Entry& eb = rawFaceEntry(*this, s, b, asOf, false);
  if (!eb.frame) return eb.frame;
  // Both pointers reach into the stored entries, the first of which is held while the second is
  // computed, so entries must not move when others are added.
  const Frame* ra = &*ea.frame;
  const Frame* rb = &*eb.frame;
  auto size = dimensionValue(*this, bevel.size);
  if (!size) return *size.error;

  // The recorded flips turn the raw normals to the way the faces stood when the edge was picked;
  // the bisector and both setback directions depend on them.
  const Vec3 na = edge.edgeFlippedA ? -vec(ra->normal) : vec(ra->normal);
  const Vec3 nb = edge.edgeFlippedB ? -vec(rb->normal) : vec(rb->normal);
  const Error noAngle = lostReference(quoted + " bevels an edge whose two faces no longer meet at an angle");
  double c[3];
  store(cross(na, nb), c);
  // For unit normals D is the sine of the angle between them, so the test below refuses faces
  // within about 1e-6 of parallel. It is read before c is normalised because the edge-line formula
  // still needs it.
  const double D = length(vec(c));
  if (D * D < 1e-12 || !normalize3(c)) return noAngle;
  const Vec3 d = vec(c);
  Vec3 ta = cross(d, na);
  // Each setback direction lies in its own face, square to the edge, and is turned away from the
  // other face's normal. With na = +z and nb = +x, d is +y and ta starts as +x, so it flips to -x;
  // tb likewise becomes -z.
  if (dot(ta, nb) > 0) ta = -ta;
  Vec3 tb = cross(nb, d);
  if (dot(tb, na) > 0) tb = -tb;
  double n[3];
  // The plain sum bisects the normals, which matches a flat set back equally on both faces. For +z
  // and +x it gives a normal tilted 45 degrees between them.
  store(na + nb, n);
  if (!normalize3(n)) return noAngle;

  auto placement = lineagePlacement(identity, asOf);
  if (!placement) return placement;
  double u[3];
  store(cross(vec(placement->normal), vec(n)), u);
  // When the flat already faces along the lineage's z, no level direction follows from the cross
  // product, so the edge direction serves as u.
  if (!normalize3(u)) store(d, u);
  const Vec3 v = cross(vec(n), vec(u));

  // The edge: the line on both face planes, and on it the foot of a's origin.
  const double da = dot(na, vec(ra->origin));
  const double db = dot(nb, vec(rb->origin));
  // This is the point shared by both planes that lies nearest the world origin. For the planes z =
  // 10 and x = 4 it is (4, 0, 10); the next line then slides it along the edge.
  const Vec3 p0 = (1 / D) * (da * cross(nb, d) + db * cross(d, na));
  const Vec3 e = p0 + dot(vec(ra->origin) - p0, d) * d;
  const Vec3 pa = e + *size * ta;
  const Vec3 pb = e + *size * tb;
  const Vec3 diagonal = vec(u) + v;
  // Takes whichever setback point is lower along u + v. Continuing the example with size 2, the
  // candidates are x = 2, z = 10 and x = 4, z = 8; v climbs towards -x and +z, so the second
  // becomes the origin.
  const Vec3 origin = dot(pb, diagonal) >= dot(pa, diagonal) ? pa : pb;
  return makeFrame(origin, vec(n), vec(u), v);
}

Result<Frame> Document::faceWitnessFrame(const Ref& face, std::uint64_t asOf) const { return faceFrame(face, asOf); }

// Measures from the face on the side the edge recorded as its witness. No depth pointer is passed,
// so a hollowed witness face is refused.
Result<Frame> Document::edgeWitnessFrame(const Ref& edge, std::uint64_t asOf) const {
  const FaceIdentity* face = nullptr;
  switch (edge.edgeWitness) {
    case EdgeWitnessSide::a: face = &edge.edge.a; break;
    case EdgeWitnessSide::b: face = &edge.edge.b; break;
    case EdgeWitnessSide::none: break;
  }
  if (face == nullptr) return lostReference("this edge carries no witness");
  auto raw = faceFrameRaw(*face, asOf);
  // Witnesses of documents saved before version 45 were measured in the raw frame itself.
  if (!raw || edge.edgeWitnessRaw) return raw;
  return edgeWitnessPlane(*raw);
}

// The use changes only the wording of the errors, not the frame. A face goes through faceFrame, so
// its flip and any hollowing depth are already applied; asOf has no part in the case of a plane.
Result<Frame> Document::planeSideFrame(const Ref& side, std::uint64_t asOf, PlaneSideUse use) const {
  SessionScope scope(*this);
  const char* prefix = "the midplane's";
  const char* object = " side";
  if (use == PlaneSideUse::MirrorPlane) {
    prefix = "the mirror's";
    object = " plane";
  } else if (use == PlaneSideUse::ExtrudeObject) {
    prefix = "the extrude's";
    object = " object";
  }
  if (side.anchorKind == AnchorKind::plane) return planeFrame(side.anchor);
  if (side.anchorKind == AnchorKind::feature && side.selector == Selector::faceIndex) {
    // The face itself is found through the reference's stable name, so the loss of the anchor
    // feature has to be checked separately.
    if (!scope.session().feature(side.anchor)) return lostReference(std::string(prefix) + " face is gone");
    return faceFrame(side, asOf);
  }
  return lostReference(std::string(prefix) + object + " is not a plane or a face");
}

}  // namespace dulko::doc
