// Construction flags, point positions and deletion inside a sketch. Deletion takes along what
// cannot stand without the deleted object and saves all it removes, with its place in its list,
// so that undo puts everything back exactly.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "doc/model/sketch_items.h"
#include "doc/commands/sketch_kinds.h"

namespace dulko::doc::sketch_kinds {

namespace {

// The construction flag of a point, line, circle, arc, cubic or text, and whether it is datum.
struct Flag {
  bool* construction = nullptr;
  bool datum = false;
};

Flag constructionFlag(Sketch& s, Id id) {
  if (SketchPoint* p = findItem(s.points, id)) return {&p->construction, p->datum};
  if (SketchLine* l = findItem(s.lines, id)) return {&l->construction, l->datum};
  if (SketchCircle* c = findItem(s.circles, id)) return {&c->construction, false};
  if (SketchArc* a = findItem(s.arcs, id)) return {&a->construction, false};
  if (SketchCubic* c = findItem(s.cubics, id)) return {&c->construction, false};
  if (SketchText* t = findItem(s.texts, id)) return {&t->construction, false};
  return {};
}

// Whether `id` names something a delete can take: an item by its id, a distance or angle by its
// dimension, or a circle's driving radius.
bool deletable(const Sketch& s, Id id) {
  if (id == kNoId) return false;
  if (findItem(s.points, id) || findItem(s.lines, id) || findItem(s.arcs, id) || findItem(s.circles, id) ||
      findItem(s.cubics, id) || findItem(s.texts, id) || findItem(s.constraints, id) ||
      findItem(s.distances, id) || findItem(s.angles, id)) {
    return true;
  }
  return std::any_of(s.circles.begin(), s.circles.end(), [id](const SketchCircle& c) { return c.radius == id; });
}

}  // namespace

Result<Done, Error> setConstruction(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  const Flag flag = constructionFlag(**found, c.entity);
  if (flag.construction == nullptr) return Document::notFound("entity — not in this sketch");
  if (flag.datum) return makeError(ErrorCode::DatumGeometry, "datum geometry is always construction");
  out.inverse.kind = InverseKind::RestoreConstruction;
  out.inverse.subject = c.subject;
  out.inverse.entities = {c.entity};
  out.inverse.flag = *flag.construction;
  *flag.construction = c.flag;
  out.subject = c.subject;
  return Done{};
}

Result<Done, Error> setPositions(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  Sketch& s = **found;
  if (c.coordinates.size() != 2 * c.ids.size()) {
    return makeError(ErrorCode::NotFound, "positions must pair every point with (u, v)");
  }
  // The first point with each id, found once however many ids are listed.
  std::unordered_map<Id, std::size_t> at;
  if (!c.ids.empty()) {
    for (std::size_t i = 0; i < s.points.size(); ++i) at.emplace(s.points[i].id, i);
  }
  std::vector<std::size_t> indices;
  indices.reserve(c.ids.size());
  for (Id id : c.ids) {
    auto it = at.find(id);
    if (it == at.end()) return Document::notFound("point — positions name existing points");
    indices.push_back(it->second);
  }
  if (!std::all_of(c.coordinates.begin(), c.coordinates.end(), [](double x) { return std::isfinite(x); })) {
    return makeError(ErrorCode::InvalidArgument, "positions need finite coordinates");
  }
  out.inverse.kind = InverseKind::RestorePositions;
  out.inverse.subject = c.subject;
  out.inverse.entities = c.ids;
  out.inverse.positions.reserve(indices.size());
  for (std::size_t i : indices) out.inverse.positions.emplace_back(s.points[i].u, s.points[i].v);
  for (std::size_t k = 0; k < indices.size(); ++k) {
    s.points[indices[k]].u = c.coordinates[2 * k];
    s.points[indices[k]].v = c.coordinates[2 * k + 1];
  }
  out.subject = c.subject;
  return Done{};
}

Result<Done, Error> deleteItem(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  Sketch& s = **found;
  const Id entity = c.entity;
  const SketchPoint* point = findItem(s.points, entity);
  const SketchLine* line = findItem(s.lines, entity);
  if ((point != nullptr && point->datum) || (line != nullptr && line->datum)) {
    return makeError(ErrorCode::DatumGeometry, "datum geometry cannot be deleted");
  }
  for (const SketchText& t : s.texts) {
    if (entity != kNoId && (t.height == entity || t.angle == entity)) {
      return makeError(ErrorCode::InvalidArgument,
                       "a text's height and angle are part of the text — delete the text instead");
    }
  }
  if (!deletable(s, entity)) return Document::notFound("object — not in this sketch");

  const std::vector<Id> swept = sweepFor(s, entity);
  const std::unordered_set<Id> in(swept.begin(), swept.end());
  auto isSwept = [&in](Id id) { return in.contains(id); };

  // The dimensions that go with the swept items, each once, in a fixed order.
  std::vector<Id> going;
  for (const SketchDistance& x : s.distances) {
    if (isSwept(x.dimension)) mark(going, x.dimension);
  }
  for (const SketchAngle& x : s.angles) {
    if (isSwept(x.dimension)) mark(going, x.dimension);
  }
  for (const SketchCircle& x : s.circles) {
    if (x.radius != kNoId && (isSwept(x.id) || isSwept(x.radius))) mark(going, x.radius);
  }
  for (const SketchText& x : s.texts) {
    if (!isSwept(x.id)) continue;
    mark(going, x.height);
    mark(going, x.angle);
  }
  for (Id dimension : going) {
    for (Id user : d.symbols.dependents(dimension)) {
      if (std::find(going.begin(), going.end(), user) == going.end()) {
        return makeError(ErrorCode::StillReferenced,
                         "'" + d.symbols.nameOf(dimension) + "' is used by another expression");
      }
    }
  }

  Inverse& inverse = out.inverse;
  inverse.kind = InverseKind::RestoreSketchItems;
  inverse.subject = c.subject;
  // A circle that stays but loses its driving radius keeps its last solved size, free.
  for (SketchCircle& x : s.circles) {
    if (!isSwept(x.id) && x.radius != kNoId && isSwept(x.radius)) {
      inverse.sketchItems.radii.push_back({x.id, x.radius});
      x.radius = kNoId;
    }
  }
  SavedSketchItems& saved = inverse.sketchItems;
  removeItems(s.points, saved.points, swept);
  removeItems(s.lines, saved.lines, swept);
  removeItems(s.arcs, saved.arcs, swept);
  removeItems(s.circles, saved.circles, swept);
  removeItems(s.cubics, saved.cubics, swept);
  removeItems(s.texts, saved.texts, swept);
  removeItems(s.constraints, saved.constraints, swept);
  removeItems(s.distances, saved.distances, swept);
  removeItems(s.angles, saved.angles, swept);

  removeDimensions(d.symbols, going, inverse);
  out.subject = c.subject;
  return Done{};
}

}  // namespace dulko::doc::sketch_kinds
