// Trimming a sketch curve: the piece between the crossings nearest to the pick goes, and with it
// the end points nothing uses any more, the constraints and dimensions that named what went or
// can no longer hold, and those dimensions' symbols, users before what they use.
#include <algorithm>
#include <utility>
#include <vector>

#include "doc/model/sketch_items.h"
#include "doc/commands/sketch_tool_kinds.h"
#include "sketch/solve.h"
#include "sketch/trim.h"

namespace dulko::doc::sketch_kinds {

namespace {

// Trims one curve of a sketch on a working copy, so a refusal leaves the sketch as it was. The
// plan says which crossings bound the piece to go; the curve is then shortened, split, or turned
// from a circle into an arc. The ids that disappear decide which constraints and dimensions are
// dropped. Only after the dependents check and the solver succeed is the copy moved into the
// sketch and are the dimension symbols removed, while the inverse collects what undoing needs.
bool listed(const std::vector<Id>& ids, Id id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

Result<Done, Error> trim(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  Sketch& s = **found;
  auto planned = sketch::planTrim(s, c.entity, c.x, c.y);
  if (!planned) return *planned.error;
  const sketch::TrimPlan& plan = *planned;
  const Id curve = c.entity;

  auto mint = [&d, &out]() { return d.mintNext(out); };
  Sketch work = s;
  Inverse& inverse = out.inverse;
  std::vector<Id> candidates, doomed;
  auto addPoint = [&work](Id id, const sketch::Uv& at) { work.points.push_back({id, at.u, at.v, false, false}); };

  switch (plan.shape) {
    case sketch::TrimShape::line:
    case sketch::TrimShape::arc: {
      const bool line = plan.shape == sketch::TrimShape::line;
      SketchLine* l = line ? findItem(work.lines, curve) : nullptr;
      SketchArc* a = line ? nullptr : findItem(work.arcs, curve);
      if (l == nullptr && a == nullptr) return Document::notFound("line or arc");  // the plan read it
      inverse.trimmedKind = line ? 1 : 2;
      if (line) {
        inverse.trimmedLine = *l;
      } else {
        inverse.trimmedArc = *a;
      }
      // These refer into the copy's curve, so assigning to them rewires it. They must not be used
      // after a push to the lines or arcs.
      Id& first = line ? l->a : a->start;
      Id& second = line ? l->b : a->end;
      Id nb = kNoId, na = kNoId;
      if (plan.cutBefore) {
        auto id = mint();
        if (!id) return *id.error;
        nb = *id;
      }
      if (plan.cutAfter) {
        auto id = mint();
        if (!id) return *id.error;
        na = *id;
      }
      if (plan.cutBefore && plan.cutAfter) {
        auto id = mint();
        if (!id) return *id.error;
        // The curve keeps its id and first end, and a new curve takes over the old second end. A
        // line from 0 to 10 cut at 4 and 6 becomes 0 to 4 under the old id and 6 to 10 under the
        // new one, so neither end point is a candidate for removal.
        const Id oldSecond = second;
        second = nb;
        addPoint(nb, plan.before);
        addPoint(na, plan.after);
        // From the records saved above: appending may move the trimmed curve.
        if (line) {
          work.lines.push_back({*id, na, oldSecond, inverse.trimmedLine.construction, false});
        } else {
          work.arcs.push_back({*id, inverse.trimmedArc.centre, na, oldSecond, inverse.trimmedArc.construction});
        }
      } else if (plan.cutBefore) {
        // Another curve may still share this end, so it is only a candidate until the copy's
        // curves are final.
        candidates.push_back(second);
        second = nb;
        addPoint(nb, plan.before);
      } else {
        candidates.push_back(first);
        first = na;
        addPoint(na, plan.after);
      }
      break;
    }
    case sketch::TrimShape::circle: {
      auto circle = std::find_if(work.circles.begin(), work.circles.end(),
                                 [curve](const SketchCircle& x) { return x.id == curve; });
      if (circle == work.circles.end()) return Document::notFound("circle");
      Id ids[3] = {};
      for (Id& id : ids) {
        auto minted = mint();
        if (!minted) return *minted.error;
        id = *minted;
      }
      inverse.trimmedKind = 3;
      inverse.trimmedCircle = *circle;
      // Taken before the erase below, which invalidates the iterator.
      inverse.trimmedCircleIndex = static_cast<std::uint64_t>(circle - work.circles.begin());
      addPoint(ids[0], plan.after);
      addPoint(ids[1], plan.before);
      // The arc starts at the crossing after the removed piece and ends at the one before it,
      // which leaves the rest of the circle. It has an id of its own, so the circle's id counts as
      // gone.
      const SketchArc rest{ids[2], circle->centre, ids[0], ids[1], circle->construction};
      work.circles.erase(circle);
      work.arcs.push_back(rest);
      doomed.push_back(curve);
      break;
    }
  }

  for (Id point : candidates) {
    const SketchPoint* p = findItem(work.points, point);
    if (p != nullptr && !p->datum && !onASurvivingCurve(work, doomed, point)) mark(doomed, point);
  }
  const bool trimmedLine = plan.shape == sketch::TrimShape::line;
  std::vector<Id> constraints;
  for (const SketchConstraint& x : work.constraints) {
    const bool onCurve = x.entity == curve || x.entity2 == curve;
    // Tangency survives only while both curves still share an end point. Equality is dropped for a
    // line because trimming changes its length, and kept for an arc, whose radius stays the same.
    if (listed(doomed, x.entity) || listed(doomed, x.entity2) || listed(doomed, x.entity3) ||
        (onCurve && x.kind == ConstraintKind::tangent && !shareAnEndpoint(work, x.entity, x.entity2)) ||
        (onCurve && x.kind == ConstraintKind::equal && trimmedLine)) {
      constraints.push_back(x.id);
    }
  }
  std::vector<Id> dimensions;
  for (const SketchDistance& x : work.distances) {
    if (listed(doomed, x.a) || listed(doomed, x.b)) mark(dimensions, x.dimension);
  }
  for (const SketchAngle& x : work.angles) {
    // An angle naming the arc alone measures its sweep, which the trim has changed.
    const bool sweep = plan.shape == sketch::TrimShape::arc && x.a == curve && x.b == kNoId;
    if (listed(doomed, x.a) || listed(doomed, x.b) || sweep) mark(dimensions, x.dimension);
  }
  if (plan.shape == sketch::TrimShape::circle) mark(dimensions, inverse.trimmedCircle.radius);
  for (Id dimension : dimensions) {
    // A user that is itself being removed does not block the trim.
    for (Id user : d.symbols.dependents(dimension)) {
      if (!listed(dimensions, user)) {
        out.inverse = Inverse{};
        return makeError(ErrorCode::StillReferenced,
                         "'" + d.symbols.nameOf(dimension) + "' is used by another expression");
      }
    }
  }

  SavedSketchItems& saved = inverse.sketchItems;
  removeItems(work.points, saved.points, doomed);
  removeItems(work.constraints, saved.constraints, constraints);
  removeItems(work.distances, saved.distances, dimensions);
  removeItems(work.angles, saved.angles, dimensions);
  // Symbols are removed only after this succeeds, so a failed solve has none to put back.
  if (auto solved = sketch::solve(work, d.symbols); !solved) {
    out.inverse = Inverse{};
    return solved;
  }
  // Needs the old and the solved sketch side by side, so it has to run before the move.
  Document::keepMoved(s, work, inverse);
  s = std::move(work);

  // Users go before what they use; the check above left no user outside the set.
  removeDimensions(d.symbols, dimensions, inverse);
  inverse.kind = InverseKind::UntrimCurve;
  inverse.subject = c.subject;
  inverse.createdItems = out.mintedIds;
  out.subject = c.subject;
  return Done{};
}

}  // namespace dulko::doc::sketch_kinds
