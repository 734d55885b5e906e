// Copying the outlines of flat faces into a sketch: straight edges become lines, arcs arcs and
// full circles circles, carried onto the sketch plane along its normal and pinned by fixed
// constraints. Nothing ties the copies to the faces afterwards. Every face is checked and its
// outline read before the first item is added.
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "doc/commands/sketch_tool_kinds.h"
#include "doc/model/vec3.h"

namespace dulko::doc::sketch_kinds {

namespace {

Error invalid(const char* message) { return makeError(ErrorCode::InvalidArgument, message); }

// Points closer than this in the sketch plane are one point of the projection, mm.
constexpr double kSamePoint = 0.0001;

}  // namespace

Result<Done, Error> project(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  if (c.refs.empty()) return invalid("projecting needs at least one face to copy");
  if (d.faceOracle == nullptr) return makeError(ErrorCode::NotFound, "no geometry is available to project a face from");
  auto framed = d.sketchFrame(c.subject);
  if (!framed) return *framed.error;
  const Frame& frame = *framed;
  const Vec3 origin = vec(frame.origin), normal = vec(frame.normal), u = vec(frame.u), v = vec(frame.v);
  const std::uint64_t asOf = d.featureIndexOf(c.subject);

  std::vector<OracleOutline> outlines;
  std::set<std::pair<Id, std::uint32_t>> listed;
  for (const Ref& ref : c.refs) {
    if (ref.selector != Selector::faceIndex) {
      return invalid("projecting copies a face's outline — a loose edge is not in v1");
    }
    if (!listed.emplace(ref.anchor, ref.selectorIndex).second) return invalid("the same face is listed twice");
    const Feature* body = d.feature(ref.anchor);
    if (body == nullptr) return Document::notFound("body");
    if (!body->bodyOperation()) return makeError(ErrorCode::WrongFeatureKind, "'" + body->name + "' is not a body");
    if (auto inPart = d.checkFeatureInActivePart(*body); !inPart) return *inPart.error;
    auto face = d.faceOracle->face(ref.anchor, asOf, ref.selectorIndex);
    if (!face) return *face.error;
    if (!face->planar) return invalid("only a flat face can be projected — that one is curved");
    if (std::fabs(dot(vec(face->normal), normal)) < 0.999999) {
      return invalid("that face is tilted to this sketch — a face projects only onto a plane parallel to it");
    }
    auto outline = d.faceOracle->outline(ref.anchor, asOf, ref.selectorIndex);
    if (!outline) return *outline.error;
    outlines.push_back(std::move(*outline));
  }

  Sketch& s = **found;
  const SketchSizes sizes(s);
  std::vector<Id> points, circles;
  // The point at a world position: one made earlier by this command within kSamePoint, else a
  // new one. Points the sketch held before are never taken.
  auto pointAt = [&](const double world[3]) -> Result<Id, Error> {
    const Vec3 offset = vec(world) - origin;
    const double pu = dot(offset, u), pv = dot(offset, v);
    for (std::size_t k = sizes.points; k < s.points.size(); ++k) {
      if (std::hypot(s.points[k].u - pu, s.points[k].v - pv) <= kSamePoint) return s.points[k].id;
    }
    auto id = d.mintNext(out);
    if (!id) return id;
    s.points.push_back({*id, pu, pv, false, false});
    points.push_back(*id);
    return id;
  };
  auto build = [&]() -> Result<Done, Error> {
    for (const OracleOutline& outline : outlines) {
      for (const auto& loop : outline.loops) {
        for (const OracleCurve& curve : loop) {
          if (curve.kind == OracleCurveKind::line) {
            auto a = pointAt(curve.start);
            if (!a) return *a.error;
            auto b = pointAt(curve.end);
            if (!b) return *b.error;
            auto id = d.mintNext(out);
            if (!id) return *id.error;
            s.lines.push_back({*id, *a, *b, false, false});
          } else if (curve.kind == OracleCurveKind::circle) {
            auto centre = pointAt(curve.centre);
            if (!centre) return *centre.error;
            auto id = d.mintNext(out);
            if (!id) return *id.error;
            s.circles.push_back({*id, *centre, kNoId, curve.radius, false});
            circles.push_back(*id);
          } else {
            auto centre = pointAt(curve.centre);
            if (!centre) return *centre.error;
            // Seen from the sketch's side a face turned away runs the other way round.
            const bool reversed = dot(vec(curve.axis), normal) < 0;
            auto start = pointAt(reversed ? curve.end : curve.start);
            if (!start) return *start.error;
            auto end = pointAt(reversed ? curve.start : curve.end);
            if (!end) return *end.error;
            auto id = d.mintNext(out);
            if (!id) return *id.error;
            s.arcs.push_back({*id, *centre, *start, *end, false});
          }
        }
      }
    }
    for (const std::vector<Id>* pinned : {&points, &circles}) {
      for (Id entity : *pinned) {
        auto id = d.mintNext(out);
        if (!id) return *id.error;
        s.constraints.push_back({*id, ConstraintKind::fixed, entity, kNoId, kNoId});
      }
    }
    return Done{};
  };
  if (auto built = build(); !built) {
    sizes.restore(s);
    out.mintedIds.clear();
    return built;
  }
  createdItemsResult(c.subject, out.mintedIds, out);
  return Done{};
}

}  // namespace dulko::doc::sketch_kinds
