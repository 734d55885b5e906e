/*
 * Answers questions about a feature from the payload it holds: which body operation it stands for,
 * which references it reads, which bodies it touches and which dimensions it owns. Each method
 * hands a set of lambdas, one overload per payload type, to a shared visiting helper that does
 * nothing for an empty payload. The methods change nothing in the feature; the collectors only
 * append to the caller's vector, so results from several features can be gathered in one list. The
 * feature's kind is read only where move and copy share a payload type.
 */
#include "doc/model/feature.h"

#include <type_traits>

namespace dulko::doc {
namespace {

// Merges several lambdas into one callable by inheriting their call operators. Overload resolution
// then picks the lambda for the payload type; an exact non-template match beats a generic `const
// auto&` one, so the generic lambda serves as the fallback.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the lambda types be deduced from the braces, since closure types cannot be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Visits the payload; an empty payload (left by a failed assignment) visits nothing.
template <class Visitor>
void visitPayload(const Payload& payload, Visitor&& visitor) {
  // std::visit throws bad_variant_access on a valueless variant, so the check has to come first.
  if (payload.valueless_by_exception()) return;
  std::visit(std::forward<Visitor>(visitor), payload);
}

void appendAll(std::vector<Ref>& out, const std::vector<Ref>& refs) { out.insert(out.end(), refs.begin(), refs.end()); }

// Reduces references to their anchor ids, keeping order and duplicates.
void appendAnchors(std::vector<Id>& out, const std::vector<Ref>& refs) {
  for (const Ref& r : refs) out.push_back(r.anchor);
}

// Appends the ids that are set, in the order given: {7, kNoId} adds only 7.
void appendSet(std::vector<Id>& out, std::initializer_list<Id> ids) {
  for (Id id : ids) {
    if (id != kNoId) out.push_back(id);
  }
}

}  // namespace

// The result borrows the payload's own vector rather than copying it, so assigning a new payload
// leaves the pointer dangling. Payload types caught by the generic lambda give nullopt.
std::optional<Feature::BodyOperation> Feature::bodyOperation() const {
  std::optional<BodyOperation> result;
  visitPayload(payload, Overloaded{
      [&](const ExtrudePayload& p) { result = BodyOperation{p.op, &p.targets}; },
      [&](const RevolvePayload& p) { result = BodyOperation{p.op, &p.targets}; },
      [&](const SweepPayload& p) { result = BodyOperation{p.op, &p.targets}; },
      [&](const CombinePayload& p) { result = BodyOperation{p.op, &p.bodies}; },
      [&](const TransformPayload& p) {
        // Move and copy share this payload, so the kind decides: a copy makes a new body, while a
        // move yields no operation.
        if (kind == FeatureKind::copy) result = BodyOperation{ExtrudeOp::newBody, &p.targets};
      },
      [&](const PatternPayload& p) {
        // Without a minted body the copies land in existing targets, and no operation is reported.
        if (p.mintsBody) result = BodyOperation{ExtrudeOp::newBody, &p.targets};
      },
      [&](const MirrorPayload& p) {
        if (p.mintsBody) result = BodyOperation{ExtrudeOp::newBody, &p.targets};
      },
      [&](const ImportPayload& p) { result = BodyOperation{ExtrudeOp::newBody, &p.targets}; },
      [](const auto&) {},
  });
  return result;
}

// There is no generic fallback here, so a payload type added to the variant fails to compile until
// its references are listed.
void Feature::collectRefs(std::vector<Ref>& out) const {
  visitPayload(payload, Overloaded{
      [&](const SketchPayload& p) { out.push_back(p.face.anchor != kNoId ? p.face : planeRef(p.plane)); },
      [&](const ExtrudePayload& p) {
        appendAll(out, p.profiles);
        appendAll(out, p.targets);
        // The target object counts only while its side ends at an object; the two sides are tested
        // separately.
        if (p.extent == ExtrudeExtent::toObject) out.push_back(p.to);
        if (p.extent2 == ExtrudeExtent::toObject) out.push_back(p.to2);
      },
      [&](const PlanePayload& p) {
        // Only the inputs of the current placement are reported, so a path left in the payload of
        // an offset plane is not a reference.
        switch (p.kind) {
          case PlaneKind::alongPath:
            out.push_back(p.path);
            // The curve's sketch is listed as a whole besides the curve itself.
            out.push_back(wholeFeatureRef(p.pathSketch));
            break;
          case PlaneKind::between:
            out.push_back(p.between[0]);
            out.push_back(p.between[1]);
            break;
          default:  // offset, and any value a file or caller made up
            out.push_back(planeRef(p.parent));
            break;
        }
      },
      [&](const RevolvePayload& p) {
        appendAll(out, p.profiles);
        out.push_back(p.axis);
        appendAll(out, p.targets);
      },
      [&](const BevelPayload& p) { appendAll(out, p.edges); },
      [&](const CombinePayload& p) { appendAll(out, p.bodies); },
      [&](const ShellPayload& p) { appendAll(out, p.faces); },
      [&](const TransformPayload& p) { appendAll(out, p.bodies); },
      [&](const PatternPayload& p) {
        appendAll(out, p.seeds);
        appendAll(out, p.targets);
        // An axis without an anchor means a grid pattern, which has no axis to report.
        if (p.axis.anchor != kNoId) out.push_back(p.axis);
      },
      [](const ImportPayload&) {},
      [&](const SweepPayload& p) {
        appendAll(out, p.profiles);
        out.push_back(p.path);
        appendAll(out, p.targets);
      },
      [&](const ThreadPayload& p) { appendAll(out, p.faces); },
      [&](const MirrorPayload& p) {
        appendAll(out, p.seeds);
        appendAll(out, p.targets);
        out.push_back(p.plane);
      },
      [&](const CanvasPayload& p) { out.push_back(p.face.anchor != kNoId ? p.face : planeRef(p.plane)); },
      [&](const RemovePayload& p) { appendAll(out, p.bodies); },
  });
}

// The output mixes the feature's own id, which is also the id of a body it makes, with the anchors
// of its inputs. Order differs by payload and duplicates stay.
void Feature::collectTouchedBodies(std::vector<Id>& out) const {
  // The own id goes in whatever the operation is, even for a join or cut. Feature 12 with targets
  // 5 and 7 appends 12, 5, 7.
  auto madeAndTargets = [&](const std::vector<Ref>& targets) {
    out.push_back(id);
    appendAnchors(out, targets);
  };
  // One anchor is enough where the picks share a body; an empty list adds nothing.
  auto firstAnchor = [&](const std::vector<Ref>& refs) {
    if (!refs.empty()) out.push_back(refs.front().anchor);
  };
  visitPayload(payload, Overloaded{
      [&](const ExtrudePayload& p) { madeAndTargets(p.targets); },
      [&](const RevolvePayload& p) { madeAndTargets(p.targets); },
      [&](const SweepPayload& p) { madeAndTargets(p.targets); },
      [&](const ImportPayload& p) { madeAndTargets(p.targets); },
      [&](const CombinePayload& p) { appendAnchors(out, p.bodies); },
      [&](const TransformPayload& p) {
        // A copy touches the body it makes as well as its source; a move touches the source alone.
        if (kind == FeatureKind::copy) out.push_back(id);
        firstAnchor(p.bodies);
      },
      [&](const PatternPayload& p) {
        if (p.mintsBody) out.push_back(id);
        appendAnchors(out, p.targets);
        // Seeds may be features instead of bodies, and their anchors are appended either way.
        appendAnchors(out, p.seeds);
      },
      [&](const MirrorPayload& p) {
        if (p.mintsBody) out.push_back(id);
        appendAnchors(out, p.targets);
        appendAnchors(out, p.seeds);
        // The mirror plane adds an id only when it is anchored to a feature; other anchor kinds
        // are passed over.
        if (p.plane.anchorKind == AnchorKind::feature) out.push_back(p.plane.anchor);
      },
      // Every edge or face of these lies on one body.
      [&](const BevelPayload& p) { firstAnchor(p.edges); },
      [&](const ShellPayload& p) { firstAnchor(p.faces); },
      [&](const ThreadPayload& p) { firstAnchor(p.faces); },
      [&](const RemovePayload& p) { appendAnchors(out, p.bodies); },
      [](const auto&) {},
  });
}

// Unset dimensions are left out through appendSet, except for sketch distances and angles.
// Payloads without dimensions of their own fall to the generic lambda.
void Feature::collectOwnedDimensions(std::vector<Id>& out) const {
  visitPayload(payload, Overloaded{
      [&](const SketchPayload& p) {
        // Distances and angles are dimensions themselves: listed even when 0.
        for (const SketchDistance& d : p.distances) out.push_back(d.dimension);
        for (const SketchAngle& a : p.angles) out.push_back(a.dimension);
        // A circle's radius dimension is optional, so an unset one is skipped.
        for (const SketchCircle& c : p.circles) appendSet(out, {c.radius});
        for (const SketchText& t : p.texts) appendSet(out, {t.height, t.angle});
      },
      [&](const ExtrudePayload& p) { appendSet(out, {p.distance, p.distance2}); },
      [&](const PlanePayload& p) {
        appendSet(out, {p.offsetX, p.offsetY, p.offsetZ, p.rotateX, p.rotateY, p.rotateZ, p.position});
      },
      [&](const RevolvePayload& p) { appendSet(out, {p.angle}); },
      [&](const BevelPayload& p) { appendSet(out, {p.size}); },
      [&](const ShellPayload& p) { appendSet(out, {p.thickness}); },
      [&](const TransformPayload& p) {
        appendSet(out, {p.offsetX, p.offsetY, p.offsetZ, p.rotateX, p.rotateY, p.rotateZ});
      },
      [&](const PatternPayload& p) {
        // Grid and circular dimensions are listed together; those the pattern does not use drop
        // out when they are unset.
        appendSet(out, {p.count, p.stepX, p.stepY, p.stepZ, p.countV, p.stepVX, p.stepVY, p.stepVZ, p.angle});
      },
      [&](const ThreadPayload& p) { appendSet(out, {p.pitch, p.length, p.offset}); },
      [&](const CanvasPayload& p) { appendSet(out, {p.offsetU, p.offsetV, p.angle, p.width, p.opacity}); },
      [](const auto&) {},
  });
}

}  // namespace dulko::doc
