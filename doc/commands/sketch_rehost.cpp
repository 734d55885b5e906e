// Re-hosting a sketch: onto a plane or onto a planar face of a body built before it. The items
// keep their sketch coordinates; only the frame they are placed in changes.
#include <utility>

#include "doc/commands/part_kinds.h"

namespace dulko::doc {

Inverse Document::savedHostOf(const Feature& sketchFeature, const Sketch& sketch) {
  Inverse inverse;
  inverse.kind = InverseKind::RestoreHost;
  inverse.subject = sketchFeature.id;
  inverse.plane = sketch.plane;
  inverse.refs = {sketch.face};
  return inverse;
}

namespace part_kinds {
namespace {

// The sketch to move, checked for its kind before its part.
Result<Feature*, Error> hostedSketch(Document& d, Id subject) {
  Feature* f = d.findFeature(subject);
  if (f == nullptr) return Document::notFound("feature");
  if (f->sketch() == nullptr) return makeError(ErrorCode::WrongFeatureKind, "only a sketch has a host");
  if (auto inPart = d.checkFeatureInActivePart(*f); !inPart) return *inPart.error;
  return f;
}

}  // namespace

Result<Done, Error> setSketchPlane(Document& d, const Command& c, Out& out) {
  auto found = hostedSketch(d, c.subject);
  if (!found) return *found.error;
  const Feature& sketchFeature = **found;
  const Id plane = c.plane;
  // Origin planes stand before every feature; a datum plane must come before the sketch.
  if (plane == kNoId || d.partOwningPlane(plane) == nullptr) {
    const Feature* datum = plane != kNoId ? d.feature(plane) : nullptr;
    if (datum == nullptr || datum->kind != FeatureKind::plane) return d.notADatumPlane(plane);
    if (auto precedes = d.checkHostPrecedes(*datum, sketchFeature); !precedes) return precedes;
  }
  if (auto inPart = d.checkPlaneInActivePart(plane, "that plane"); !inPart) return inPart;
  Sketch& sketch = *(*found)->sketch();
  if (sketch.face.anchor == kNoId && sketch.plane == plane) return invalid("this sketch is already on that plane");

  out.inverse = Document::savedHostOf(sketchFeature, sketch);
  sketch.plane = plane;
  sketch.face = Ref{};
  out.subject = sketchFeature.id;
  return Done{};
}

Result<Done, Error> setSketchFace(Document& d, const Command& c, Out& out) {
  auto found = hostedSketch(d, c.subject);
  if (!found) return *found.error;
  const Feature& sketchFeature = **found;
  if (c.refs.size() != 1 || c.refs.front().selector != Selector::faceIndex) return invalid("a sketch sits on one face");
  const Ref& pick = c.refs.front();
  const Feature* body = d.feature(pick.anchor);
  if (body == nullptr) return Document::notFound("body");
  if (!body->bodyOperation()) return makeError(ErrorCode::WrongFeatureKind, "'" + body->name + "' is not a body");
  if (auto inPart = d.checkFeatureInActivePart(*body); !inPart) return inPart;
  if (auto precedes = d.checkHostPrecedes(*body, sketchFeature); !precedes) return precedes;
  auto stamped = d.stampFace(pick.anchor, d.featureIndexOf(sketchFeature.id), pick.selectorIndex, true);
  if (!stamped) return *stamped.error;

  Sketch& sketch = *(*found)->sketch();
  out.inverse = Document::savedHostOf(sketchFeature, sketch);
  sketch.plane = kNoId;
  sketch.face = std::move(*stamped);
  out.subject = sketchFeature.id;
  return Done{};
}

}  // namespace part_kinds

}  // namespace dulko::doc
