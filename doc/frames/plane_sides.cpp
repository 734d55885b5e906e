// Plane sides: a flat thing given as a plane or as a planar face of a body, checked for what a
// feature takes it for and returned in the form the feature stores.
#include "doc/model/document.h"
#include "doc/frames/frame_session.h"

namespace dulko::doc {

// Tests the shape of the reference first, then that it names something of the right kind, then the
// active part, and returns the first failure. The use changes only the wording of errors, with the
// midplane's as the default.
Result<Ref> Document::checkPlaneSide(const Ref& side, PlaneSideUse use) const {
  const char* shape = "a midplane stands between two planes or planar faces — pick a plane or a flat face for each side";
  const char* prefix = "a midplane stands between ";
  if (use == PlaneSideUse::MirrorPlane) {
    shape = "a mirror stands about a plane or a planar face — pick a plane or a flat face";
    prefix = "a mirror stands about ";
  } else if (use == PlaneSideUse::ExtrudeObject) {
    shape = "an extrude stops at a plane or a planar face — pick a plane or a flat face";
    prefix = "an extrude stops at ";
  }
  const bool planeSide = side.anchorKind == AnchorKind::plane && side.selector == Selector::whole;
  const bool faceSide = side.anchorKind == AnchorKind::feature && side.selector == Selector::faceIndex;
  if (!planeSide && !faceSide) return invalidArgument(shape);

  if (planeSide) {
    const Id c = side.anchor;
    const Feature* f = feature(c);
    // An origin plane is recognized by the part that owns it, a datum plane by its feature kind.
    const bool isPlane = (c != kNoId && partOwningPlane(c)) || (f && f->kind == FeatureKind::plane);
    if (!isPlane) {
      return makeError(ErrorCode::InvalidPlane, std::string(prefix) + "origin planes, datum planes and planar faces");
    }
    auto active = checkPlaneInActivePart(c, "that plane");
    if (!active) return *active.error;
    // Builds a fresh reference from the id alone, so nothing else the caller put in side is kept.
    return planeRef(c);
  }

  const Feature* body = feature(side.anchor);
  if (!body) return notFound("body");
  if (!body->bodyOperation()) return makeError(ErrorCode::WrongFeatureKind, "'" + body->name + "' is not a body");
  auto active = checkFeatureInActivePart(*body);
  if (!active) return *active.error;
  // The position is one past the last feature, where a new feature would stand, so the face is
  // taken from the body as the whole timeline leaves it.
  return stampFace(side.anchor, features.size(), side.selectorIndex, true);
}

Result<Ref> Document::checkExtrudeObject(const Ref& side) const {
  return checkPlaneSide(side, PlaneSideUse::ExtrudeObject);
}

}  // namespace dulko::doc
