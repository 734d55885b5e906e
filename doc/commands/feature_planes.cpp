// Datum planes: placed from another plane, riding a sketch curve, or midway between two sides.
// The three kinds share one name counter.
#include "doc/commands/feature_kinds.h"

namespace dulko::doc::feature_kinds {

// Creates datum planes of three kinds, told apart by PlanePayload::kind, under one feature kind.
// Each function settles its references before NewFeature draws anything: a parent plane, the
// sketch that holds a path, or two checked sides. The offset kind then makes six dimensions, the
// path kind one and the midplane none, and the undo list given to finish matches.
Result<Done, Error> plane(Document& d, const Command& c, Out& out) {
  if (!isDatumPlane(d, c.plane)) {
    return makeError(ErrorCode::InvalidPlane, "a plane is placed from an origin plane or another datum plane");
  }
  if (auto inPart = d.checkPlaneInActivePart(c.plane, "that plane"); !inPart) return inPart;
  if (c.expressions.size() != 6) return invalid("a plane takes six placement expressions");

  PlanePayload p;
  p.kind = PlaneKind::offset;
  p.parent = c.plane;
  NewFeature made(d, out);
  if (auto placed = placementDimensions(made, c.expressions, p); !placed) return *placed.error;
  if (auto id = made.id(); !id) return *id.error;
  made.finish(FeatureKind::plane, std::move(p), made.dimensionsLatestFirst());
  return Done{};
}

Result<Done, Error> planeAlongPath(Document& d, const Command& c, Out& out) {
  auto holder = d.checkPlanePath(c.path);
  if (!holder) return *holder.error;
  // Only the id is kept, so nothing below relies on the pointer once a feature has been appended.
  const Id pathSketch = (*holder)->id;

  NewFeature made(d, out);
  // A fraction of the path; whether it lies within 0 to 1 is the regeneration's to judge.
  auto position = made.dimension(c.expression, expr::Unit::Number);
  if (!position) return *position.error;
  if (auto id = made.id(); !id) return *id.error;
  PlanePayload p;
  p.kind = PlaneKind::alongPath;
  p.path = c.path;
  // c.flag means the direction along the path here, unlike in the patterns, where it selects body
  // seeds.
  p.reversed = c.flag;
  p.position = *position;
  p.pathSketch = pathSketch;
  made.finish(FeatureKind::plane, std::move(p), made.dimensionsLatestFirst());
  return Done{};
}

Result<Done, Error> planeBetween(Document& d, const Command& c, Out& out) {
  if (c.refs.size() != 2) return invalid("a midplane stands between exactly two things");
  const Ref& a = c.refs[0];
  const Ref& b = c.refs[1];
  // All four fields must agree to be refused: face 2 and face 3 of one body pass, face 2 twice
  // does not.
  if (a.anchorKind == b.anchorKind && a.anchor == b.anchor && a.selector == b.selector &&
      a.selectorIndex == b.selectorIndex) {
    return invalid("the same reference is on both sides of the midplane");
  }
  PlanePayload p;
  p.kind = PlaneKind::between;
  p.parent = kNoId;
  for (std::size_t k = 0; k < 2; ++k) {
    auto side = d.checkPlaneSide(c.refs[k], Document::PlaneSideUse::MidplaneSide);
    if (!side) return *side.error;
    // Stores the reference checkPlaneSide returned, not the raw one from the command; sides keep
    // the command's order.
    p.between[k] = std::move(*side);
  }

  NewFeature made(d, out);
  if (auto id = made.id(); !id) return *id.error;
  made.finish(FeatureKind::plane, std::move(p), {});
  return Done{};
}

}  // namespace dulko::doc::feature_kinds
