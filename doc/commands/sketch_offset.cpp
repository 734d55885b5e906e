// Drawing a chain of lines and arcs again at a clearance. The sketch engine plans the chain and
// where its copy lies; here the copy becomes sketch items tied to the original, so that it
// follows later edits: copied lines stay parallel, copied arcs concentric, copies that met
// tangentially stay tangent, and dimensions named after the clearance hold the distance.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>
#include <utility>

#include "doc/model/sketch_items.h"
#include "doc/commands/sketch_tool_kinds.h"
#include "sketch/offset.h"
#include "sketch/solve.h"

namespace dulko::doc::sketch_kinds {

namespace {

using sketch::Uv;

struct Corner {
  bool tangentJoint = false;
  bool needsDimension = true;  // an unexamined corner is not smooth
  bool keepParallel = true;
};

Uv positionOf(const Sketch& s, Id point) {
  const SketchPoint* p = findItem(s.points, point);
  return p != nullptr ? Uv{p->u, p->v} : Uv{};
}

Id centreOf(const Sketch& s, Id arc) {
  const SketchArc* a = findItem(s.arcs, arc);
  return a != nullptr ? a->centre : kNoId;
}

// The direction in which a step runs at one of its chain points.
Uv directionAt(const Sketch& s, const sketch::OffsetStep& step, const sketch::OffsetCurve& copy, Id point) {
  const double sense = step.forward ? 1 : -1;
  if (!step.arc) return sense * copy.direction;
  const SketchArc* arc = findItem(s.arcs, step.entity);
  const Uv r = positionOf(s, point) - positionOf(s, arc != nullptr ? arc->centre : kNoId);
  const double length = norm(r);
  if (!(length > 1e-12)) return {};
  return (sense / length) * Uv{-r.v, r.u};
}

// Which corners run on smoothly, and so which copies need their own dimension.
std::vector<Corner> analyseCorners(const Sketch& s, const sketch::OffsetChain& chain,
                                   const sketch::OffsetPlacement& placement) {
  const std::size_t n = chain.steps.size();
  std::vector<Corner> corners(n);
  bool allSmooth = chain.closed;
  for (std::size_t k = chain.closed ? 0 : 1; k < n; ++k) {
    const std::size_t prev = k == 0 ? n - 1 : k - 1;
    const Uv a = directionAt(s, chain.steps[prev], placement.curves[prev], chain.steps[prev].to);
    const Uv b = directionAt(s, chain.steps[k], placement.curves[k], chain.steps[k].from);
    const bool smooth = std::fabs(cross(a, b)) < 1e-6 && dot(a, b) > 0;
    // Copies of two arcs about one centre share its copy and an end, so they meet tangentially
    // already; a tangent constraint on top would be redundant and refused by the solve.
    const bool concentric = chain.steps[prev].arc && chain.steps[k].arc &&
                            centreOf(s, chain.steps[prev].entity) == centreOf(s, chain.steps[k].entity);
    corners[k].tangentJoint = smooth && (chain.steps[prev].arc || chain.steps[k].arc) && !concentric;
    corners[k].needsDimension = !smooth;
    allSmooth = allSmooth && smooth;
  }
  if (allSmooth) {
    for (std::size_t k = 0; k < n; ++k) {
      if (chain.steps[k].arc) continue;
      corners[k].needsDimension = true;
      corners[k].keepParallel = false;
      break;
    }
  }
  return corners;
}

// Six decimals without trailing zeros or point, whatever the process locale: the text is compiled
// as an expression, which reads only a decimal point.
std::string radiusText(double radius) {
  char buffer[400];
  auto [end, failed] = std::to_chars(buffer, buffer + sizeof buffer, radius, std::chars_format::fixed, 6);
  if (failed != std::errc()) return "0";
  std::string text(buffer, end);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace

Result<Done, Error> offset(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  Sketch& s = **found;
  auto chained = sketch::planOffsetChain(s, c.ids);
  if (!chained) return *chained.error;
  const sketch::OffsetChain& chain = *chained;
  auto clearance = d.symbols.evaluateText(c.expression, expr::Unit::Length);
  if (!clearance) return *clearance.error;
  auto placed = sketch::planOffsetPlacement(s, chain, clearance->value, Uv{c.x, c.y});
  if (!placed) return *placed.error;
  const sketch::OffsetPlacement& placement = *placed;
  const std::vector<Corner> corners = analyseCorners(s, chain, placement);
  const bool allArcs = std::all_of(chain.steps.begin(), chain.steps.end(), [](const auto& x) { return x.arc; });
  const bool allSmooth = std::none_of(corners.begin(), corners.end(), [](const Corner& k) { return k.needsDimension; });
  if (chain.closed && allArcs && allSmooth) {
    return makeError(ErrorCode::SolverDegenerate,
                     "a closed chain of nothing but tangent arcs has no straight run to measure the clearance from");
  }
  auto clearanceDimension = d.mintDimension(c.expression, expr::Unit::Length, out);
  if (!clearanceDimension) return *clearanceDimension.error;

  std::vector<Id> made{*clearanceDimension};
  auto fail = [&d, &made, &out](Error e) -> Result<Done, Error> {
    d.dropCreatedDimensions(made);
    out.inverse = Inverse{};
    return e;
  };
  Sketch work = s;
  std::vector<Id>& created = out.inverse.createdItems;
  std::unordered_map<Id, Id> copies;
  Error noIdLeft;
  auto mint = [&](Id& id) -> bool {
    auto minted = d.mintNext(out);
    if (!minted) {
      noIdLeft = *minted.error;
      return false;
    }
    id = *minted;
    return true;
  };
  auto pointCopy = [&](Id original, const Uv& at, bool construction, Id& id) -> bool {
    if (auto it = copies.find(original); it != copies.end()) {
      id = it->second;
      return true;
    }
    if (!mint(id)) return false;
    work.points.push_back({id, at.u, at.v, construction, false});
    created.push_back(id);
    copies.emplace(original, id);
    return true;
  };
  // A distance between two points of the copy, driven by a new dimension.
  auto distance = [&](const std::string& expression, Id a, Id b) -> Result<Done, Error> {
    auto dim = d.mintDimension(expression, expr::Unit::Length, out);
    if (!dim) return *dim.error;
    made.push_back(*dim);
    work.distances.push_back({*dim, a, b});
    return Done{};
  };
  auto noId = [&fail, &noIdLeft]() { return fail(noIdLeft); };
  auto constrain = [&](ConstraintKind kind, Id a, Id b) -> bool {
    Id id = kNoId;
    if (!mint(id)) return false;
    work.constraints.push_back({id, kind, a, b, kNoId});
    created.push_back(id);
    return true;
  };

  std::unordered_map<Id, std::size_t> stepOf;
  for (std::size_t k = 0; k < chain.steps.size(); ++k) stepOf.emplace(chain.steps[k].entity, k);
  std::vector<Id> stepCopy(chain.steps.size(), kNoId);
  // The tangencies between neighbouring copies: their ids are minted in order with the copies,
  // the constraints placed once every copy exists.
  std::vector<std::pair<Id, std::size_t>> joints;
  auto joint = [&](std::size_t k) -> bool {
    Id id = kNoId;
    if (!mint(id)) return false;
    joints.emplace_back(id, k);
    created.push_back(id);
    return true;
  };

  for (Id entity : c.ids) {
    // The planner made every listed id a step, with its curve in the sketch.
    auto step = stepOf.find(entity);
    const SketchLine* line = findItem(s.lines, entity);
    const SketchArc* arc = findItem(s.arcs, entity);
    if (step == stepOf.end() || (line == nullptr && arc == nullptr)) {
      return fail(Document::notFound("line or arc — an offset copies the chain it was planned on"));
    }
    const std::size_t k = step->second;
    const Corner& corner = corners[k];
    Id copy = kNoId;
    if (!chain.steps[k].arc && line != nullptr) {
      Id a = kNoId, b = kNoId;
      if (!pointCopy(line->a, placedPoint(placement, line->a), line->construction, a) ||
          !pointCopy(line->b, placedPoint(placement, line->b), line->construction, b) || !mint(copy)) {
        return noId();
      }
      work.lines.push_back({copy, a, b, line->construction, false});
      created.push_back(copy);
      if (corner.keepParallel && !constrain(ConstraintKind::parallel, copy, line->id)) return noId();
      if (corner.tangentJoint && !joint(k)) return noId();
      if (corner.needsDimension) {
        if (auto ok = distance(d.symbols.nameOf(*clearanceDimension), a, line->id); !ok) return fail(*ok.error);
      }
    } else if (arc != nullptr) {
      Id centre = kNoId, start = kNoId, end = kNoId;
      if (!pointCopy(arc->centre, positionOf(s, arc->centre), arc->construction, centre) ||
          !pointCopy(arc->start, placedPoint(placement, arc->start), arc->construction, start) ||
          !pointCopy(arc->end, placedPoint(placement, arc->end), arc->construction, end) || !mint(copy)) {
        return noId();
      }
      work.arcs.push_back({copy, centre, start, end, arc->construction});
      created.push_back(copy);
      if (!constrain(ConstraintKind::coincident, centre, arc->centre)) return noId();
      if (corner.tangentJoint && !joint(k)) return noId();
      if (corner.needsDimension) {
        std::string radius;
        for (const SketchDistance& x : s.distances) {
          const bool fromCentre = x.a == arc->centre || x.b == arc->centre;
          const Id other = x.a == arc->centre ? x.b : x.a;
          if (fromCentre && (other == arc->start || other == arc->end)) {
            radius = d.symbols.nameOf(x.dimension);
            break;
          }
        }
        if (radius.empty()) radius = radiusText(placement.curves[k].originalRadius);
        radius += placement.curves[k].towardCentre ? " - " : " + ";
        radius += d.symbols.nameOf(*clearanceDimension);
        if (auto ok = distance(radius, centre, start); !ok) return fail(*ok.error);
      }
    }
    stepCopy[k] = copy;
  }

  const std::size_t n = chain.steps.size();
  for (const auto& [id, k] : joints) {
    const std::size_t prev = k == 0 ? n - 1 : k - 1;
    const bool arcFirst = chain.steps[prev].arc;
    work.constraints.push_back({id, ConstraintKind::tangent, arcFirst ? stepCopy[k] : stepCopy[prev],
                                arcFirst ? stepCopy[prev] : stepCopy[k], kNoId});
  }
  if (auto solved = sketch::solve(work, d.symbols); !solved) return fail(*solved.error);
  Document::keepMoved(s, work, out.inverse);
  s = std::move(work);
  out.subject = c.subject;
  out.inverse.kind = InverseKind::RemoveSketchItems;
  out.inverse.subject = c.subject;
  out.inverse.createdSymbols.assign(made.rbegin(), made.rend());
  return Done{};
}

}  // namespace dulko::doc::sketch_kinds
