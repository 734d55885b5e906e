// Stamping picks: what a picked face, edge or profile is, recorded next to its ordinal so that
// it can be found again after the model changes.
#include "doc/model/document.h"
#include "doc/frames/frame_session.h"
#include "doc/frames/frames.h"
#include "doc/model/vec3.h"
#include "sketch/regions.h"

namespace dulko::doc {

namespace {

bool stable(const FaceIdentity& face) { return face.maker != kNoId && face.role != FaceRole::none; }

bool isCap(const FaceIdentity& face) { return face.role == FaceRole::startCap || face.role == FaceRole::endCap; }

// Where a world point lies in a frame's (u, v).
void planeCoordinates(const Frame& f, const double point[3], double& u, double& v) {
  const Vec3 d = vec(point) - vec(f.origin);
  u = dot(d, vec(f.u));
  v = dot(d, vec(f.v));
}

}  // namespace

Result<Ref> Document::stampFace(Id body, std::uint64_t asOf, std::uint32_t face, bool forSketch) const {
  SessionScope scope(*this);
  if (!faceOracle) return invalidArgument("no geometry is available to pick a face from");
  auto picked = faceOracle->face(body, asOf, face);
  if (!picked) return *picked.error;
  if (forSketch) {
    if (!picked->planar) return invalidArgument("a sketch needs a planar face — that one is curved");
    if (!stable(picked->identity)) return invalidArgument("that face has no stable identity to sketch on");
  } else if (!stable(picked->identity)) {
    return invalidArgument("that face has no stable identity to remove");
  }
  Ref ref;
  ref.anchorKind = AnchorKind::feature;
  ref.anchor = body;
  ref.selector = Selector::faceIndex;
  ref.selectorIndex = face;
  ref.face = picked->identity;
  // The depth is asked for only so that a face named through a hollowing can be read.
  double depth = 0;
  auto raw = faceFrameRaw(ref.face, asOf, nullptr, &depth);
  if (!raw) {
    if (forSketch) return *raw.error;
    return ref;
  }
  ref.faceFlipped = dot(vec(picked->normal), vec(raw->normal)) < 0;
  auto frame = faceFrame(ref, asOf);
  if (!frame) {
    if (forSketch) return *frame.error;
    return ref;
  }
  ref.hasFaceWitness = true;
  planeCoordinates(*frame, picked->point, ref.faceU, ref.faceV);
  return ref;
}

Result<Ref> Document::stampEdge(Id body, std::uint64_t asOf, std::uint32_t edge, bool chamfer) const {
  SessionScope scope(*this);
  if (!faceOracle) return invalidArgument("no geometry is available to pick an edge from");
  auto picked = faceOracle->edge(body, asOf, edge);
  if (!picked) return *picked.error;
  const FaceIdentity& a = picked->identity.a;
  const FaceIdentity& b = picked->identity.b;
  // Two pieces of one face, split by a join, meet flat along a seam that no blend can take.
  if (stable(a) && a == b && picked->hasNormals && dot(vec(picked->normalA), vec(picked->normalB)) > 1 - 1e-9) {
    return invalidArgument(
        "that edge is a seam between two pieces of one flat face, not an edge of the solid: there is nothing to "
        "round or bevel there; pick an edge where two faces meet at an angle");
  }
  if (!stable(a) || !stable(b) || a == b) {
    return invalidArgument(chamfer ? "that edge has no stable identity to bevel"
                                   : "that edge has no stable identity to round");
  }
  Ref ref;
  ref.anchorKind = AnchorKind::feature;
  ref.anchor = body;
  ref.selector = Selector::edgeIndex;
  ref.selectorIndex = edge;
  ref.edge = picked->identity;
  // Frame failures never refuse an edge; they only leave flips or witness unset.
  if (picked->hasNormals) {
    auto ra = faceFrameRaw(a, asOf);
    auto rb = ra ? faceFrameRaw(b, asOf) : ra;
    if (ra && rb) {
      ref.hasEdgeFlips = true;
      ref.edgeFlippedA = dot(vec(picked->normalA), vec(ra->normal)) < 0;
      ref.edgeFlippedB = dot(vec(picked->normalB), vec(rb->normal)) < 0;
    }
  }
  // The witness goes on a cap when there is one, as caps have frames more often than walls.
  struct Attempt {
    const FaceIdentity* face;
    EdgeWitnessSide side;
    bool wanted;
  };
  const Attempt attempts[] = {
      {&a, EdgeWitnessSide::a, isCap(a)},
      {&b, EdgeWitnessSide::b, isCap(b)},
      {&a, EdgeWitnessSide::a, !isCap(a)},
      {&b, EdgeWitnessSide::b, !isCap(b)},
  };
  for (const Attempt& attempt : attempts) {
    if (!attempt.wanted) continue;
    auto frame = faceFrameRaw(*attempt.face, asOf);
    if (!frame) continue;
    ref.edgeWitness = attempt.side;
    // Measured in the face's plane, so that the point rebuilds on the edge where it was picked.
    planeCoordinates(edgeWitnessPlane(*frame), picked->point, ref.edgeU, ref.edgeV);
    break;
  }
  return ref;
}

void Document::stampProfile(Ref& ref) const {
  if (ref.selector != Selector::profileIndex) return;
  const Feature* f = feature(ref.anchor);
  const Sketch* sketch = f ? sketchOf(*f) : nullptr;
  if (!sketch) return;
  ref.profileEntities = sketch::regionEntities(*sketch, ref.selectorIndex);
}

}  // namespace dulko::doc
