// Plain copies of sketch geometry: reflected about a line, repeated along two steps, or turned
// about a point. No constraint ties a copy to its original and nothing is solved. Every copy's
// position is worked out before the first copy is made, so that a copy that would land at a
// position that is not finite refuses the whole command. Also the reversal of an arc.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "doc/model/sketch_items.h"
#include "doc/commands/sketch_tool_kinds.h"
#include "sketch/solve.h"
#include "sketch/uv.h"

namespace dulko::doc::sketch_kinds {

namespace {

using sketch::Uv;
using K = SketchEntityKind;

Error invalid(const char* message) { return makeError(ErrorCode::InvalidArgument, message); }

// One listed entity: its kind and its place in its list, which appending copies leaves alone.
struct Source {
  K kind = K::none;
  std::size_t index = 0;
};

// The points a copy of `source` needs, in the order the copy makes them; a text needs none.
std::vector<Id> pointsOf(const Sketch& s, const Source& source) {
  switch (source.kind) {
    case K::point: return {s.points[source.index].id};
    case K::line: return {s.lines[source.index].a, s.lines[source.index].b};
    case K::arc: return {s.arcs[source.index].centre, s.arcs[source.index].start, s.arcs[source.index].end};
    case K::cubic: {
      const SketchCubic& x = s.cubics[source.index];
      return {x.p0, x.c0, x.c1, x.p1};
    }
    case K::circle: return {s.circles[source.index].centre};
    default: return {};
  }
}

// Copies listed geometry into the document's sketch instance by instance. Each instance has its
// own map from original point to copy, so points shared inside an instance are copied once.
class Copier {
 public:
  Copier(Document& d, Sketch& s, Out& out)
      : d_(d), s_(s), out_(out), sizes_(s) {
    for (std::size_t i = 0; i < s.points.size(); ++i) pointAt_.emplace(s.points[i].id, i);
  }

  // The listed ids as sources, looked up among points, lines, arcs, cubics and circles.
  void resolve(const std::vector<Id>& ids) {
    std::unordered_map<Id, Source> index;
    auto add = [&index](const auto& list, K kind) {
      for (std::size_t i = 0; i < list.size(); ++i) index.try_emplace(list[i].id, Source{kind, i});
    };
    add(s_.points, K::point);
    add(s_.lines, K::line);
    add(s_.arcs, K::arc);
    add(s_.cubics, K::cubic);
    add(s_.circles, K::circle);
    for (Id id : ids) {
      auto it = index.find(id);
      sources_.push_back(it != index.end() ? it->second : Source{K::text, 0});
    }
  }

  // Whether every copy `place` gives lies at a finite position; false too for a curve whose
  // point is missing, which a checked document never holds.
  template <class Place>
  bool finiteCopies(Place place) const {
    for (const Source& source : sources_) {
      for (Id p : pointsOf(s_, source)) {
        auto it = pointAt_.find(p);
        if (it == pointAt_.end()) return false;
        const SketchPoint& q = s_.points[it->second];
        if (!finite(place(Uv{q.u, q.v}))) return false;
      }
    }
    return true;
  }

  // One instance. A reflection reverses the turning sense, so its arcs swap start and end.
  template <class Place>
  Result<Done, Error> instance(Place place, bool reflect) {
    std::unordered_map<Id, Id> copies;
    auto point = [&](Id original) -> Result<Id, Error> {
      if (auto it = copies.find(original); it != copies.end()) return it->second;
      const SketchPoint q = s_.points[pointAt_.at(original)];
      const Uv at = place(Uv{q.u, q.v});
      auto id = mint();
      if (!id) return id;
      s_.points.push_back({*id, at.u, at.v, q.datum ? false : q.construction, false});
      copies.emplace(original, *id);
      return id;
    };
    for (const Source& source : sources_) {
      if (source.kind == K::text) continue;
      std::vector<Id> made;
      for (Id p : pointsOf(s_, source)) {
        auto copy = point(p);
        if (!copy) return *copy.error;
        made.push_back(*copy);
      }
      if (source.kind == K::point) continue;
      auto id = mint();
      if (!id) return *id.error;
      switch (source.kind) {
        case K::line: {
          const SketchLine x = s_.lines[source.index];
          s_.lines.push_back({*id, made[0], made[1], x.construction, false});
          break;
        }
        case K::arc: {
          const SketchArc x = s_.arcs[source.index];
          s_.arcs.push_back({*id, made[0], reflect ? made[2] : made[1], reflect ? made[1] : made[2], x.construction});
          break;
        }
        case K::cubic: {
          const SketchCubic x = s_.cubics[source.index];
          s_.cubics.push_back({*id, made[0], made[1], made[2], made[3], x.construction});
          break;
        }
        case K::circle: {
          const SketchCircle x = s_.circles[source.index];
          s_.circles.push_back({*id, made[0], kNoId, x.radiusMm, x.construction});
          break;
        }
        default: break;
      }
    }
    return Done{};
  }

  // Takes back every copy when an id could not be drawn.
  void undo() { sizes_.restore(s_); }

  void finish(Id sketch) { createdItemsResult(sketch, out_.mintedIds, out_); }

 private:
  Result<Id, Error> mint() { return d_.mintNext(out_); }

  Document& d_;
  Sketch& s_;
  Out& out_;
  SketchSizes sizes_;
  std::unordered_map<Id, std::size_t> pointAt_;  // the points the command began with
  std::vector<Source> sources_;
};

// The checks a mirror and a pattern make of each listed id, in list order.
Result<Done, Error> checkListed(const Sketch& s, const std::vector<Id>& ids, Id own, const char* ownMessage,
                                const char* notGeometry, const char* datum) {
  std::unordered_set<Id> seen;
  for (Id id : ids) {
    if (own != kNoId && id == own) return invalid(ownMessage);
    const K kind = entityKindIn(s, id);
    if (kind == K::none) return invalid(notGeometry);
    const SketchPoint* p = kind == K::point ? findItem(s.points, id) : nullptr;
    const SketchLine* l = kind == K::line ? findItem(s.lines, id) : nullptr;
    if ((p != nullptr && p->datum) || (l != nullptr && l->datum)) return makeError(ErrorCode::DatumGeometry, datum);
    if (!seen.insert(id).second) return invalid("the same entity is listed twice");
  }
  return Done{};
}

Error notFinite() { return invalid("a copy would land at a position that is not finite"); }

// Makes the copies once every check has passed; only running out of ids can stop it then. A
// pattern's instance (0, 0) is the original itself.
template <class Place>
Result<Done, Error> copyAll(Copier& copier, Id sketch, std::uint32_t count, std::uint32_t count2, Place place,
                            bool mirror) {
  for (std::uint32_t j = 0; j < count2; ++j) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i == 0 && j == 0 && !mirror) continue;
      auto made = copier.instance([&](Uv p) { return place(p, i, j); }, mirror);
      if (!made) {
        copier.undo();
        return made;
      }
    }
  }
  copier.finish(sketch);
  return Done{};
}

}  // namespace

Result<Done, Error> mirror(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  Sketch& s = **found;
  const SketchLine* axis = findItem(s.lines, c.entity);
  if (axis == nullptr) return invalid("mirror reflects across a line of this sketch");
  if (c.ids.empty()) return invalid("mirror needs at least one entity to reflect");
  if (auto ok = checkListed(s, c.ids, c.entity, "the mirror line cannot be in its own selection",
                            "mirror copies geometry — name points, lines, arcs, circles or cubics of this sketch",
                            "the sketch frame cannot be mirrored");
      !ok) {
    return ok;
  }
  const SketchPoint* a = findItem(s.points, axis->a);
  const SketchPoint* b = findItem(s.points, axis->b);
  if (a == nullptr || b == nullptr) return Document::notFound("point — the mirror line's endpoints");
  const Uv origin{a->u, a->v};
  const Uv along = Uv{b->u, b->v} - origin;
  const double length = norm(along);
  if (!(length > 1e-9)) return makeError(ErrorCode::SolverDegenerate, "the mirror line has no direction");
  const Uv dir = (1 / length) * along;
  auto reflect = [origin, dir](Uv p, std::uint32_t, std::uint32_t) {
    const Uv q = p - origin;
    return origin + (2 * dot(q, dir)) * dir - q;
  };

  Copier copier(d, s, out);
  copier.resolve(c.ids);
  if (!copier.finiteCopies([&](Uv p) { return reflect(p, 0, 0); })) return notFinite();
  return copyAll(copier, c.subject, 1, 1, reflect, true);
}

Result<Done, Error> patternGrid(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  Sketch& s = **found;
  if (c.ids.empty()) return invalid("a pattern needs at least one entity to repeat");
  if (auto ok = checkListed(s, c.ids, kNoId, "",
                            "a pattern copies geometry — name points, lines, arcs, circles or cubics of this sketch",
                            "the sketch frame cannot be patterned");
      !ok) {
    return ok;
  }
  if (c.count == 0 || c.count2 == 0) return invalid("a grid pattern needs a count in each direction");
  const std::uint64_t instances = std::uint64_t{c.count} * c.count2;
  if (instances == 1) return invalid("a pattern of one instance would copy nothing");
  if (instances > 256) return invalid("a pattern makes at most 256 instances");
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.x2) || !std::isfinite(c.y2)) {
    return invalid("a grid pattern's step is not a number");
  }
  const Uv step{c.x, c.y}, step2{c.x2, c.y2};
  if (c.count != 1 && !(norm(step) > 1e-9)) {
    return makeError(ErrorCode::SolverDegenerate,
                     "a grid pattern's first step has no length — every copy along it would land on the original");
  }
  if (c.count2 != 1 && !(norm(step2) > 1e-9)) {
    return makeError(ErrorCode::SolverDegenerate,
                     "a grid pattern's second step has no length — every copy along it would land on the original");
  }
  auto place = [step, step2](Uv p, std::uint32_t i, std::uint32_t j) {
    return p + static_cast<double>(i) * step + static_cast<double>(j) * step2;
  };

  Copier copier(d, s, out);
  copier.resolve(c.ids);
  for (std::uint32_t j = 0; j < c.count2; ++j) {
    for (std::uint32_t i = 0; i < c.count; ++i) {
      if (!copier.finiteCopies([&](Uv p) { return place(p, i, j); })) return notFinite();
    }
  }
  return copyAll(copier, c.subject, c.count, c.count2, place, false);
}

Result<Done, Error> patternRing(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  Sketch& s = **found;
  if (c.ids.empty()) return invalid("a pattern needs at least one entity to repeat");
  const SketchPoint* centrePoint = findItem(s.points, c.entity);
  if (centrePoint == nullptr) return invalid("a ring pattern turns about a point of this sketch");
  if (auto ok = checkListed(s, c.ids, c.entity,
                            "the centre cannot be in its own selection — every copy of it would land on itself",
                            "a pattern copies geometry — name points, lines, arcs, circles or cubics of this sketch",
                            "the sketch frame cannot be patterned");
      !ok) {
    return ok;
  }
  if (c.count == 0) return invalid("a ring pattern needs a count");
  if (c.count == 1) return invalid("a pattern of one instance would copy nothing");
  if (c.count > 256) return invalid("a pattern makes at most 256 instances");
  if (!std::isfinite(c.number)) return invalid("a ring pattern's step is not a number");
  const double turn = std::fmod(std::fabs(c.number), 360.0);
  if (turn < 1e-9 || 360 - turn < 1e-9) {
    return makeError(ErrorCode::SolverDegenerate,
                     "a ring pattern's step is a whole turn — every copy would land on the original");
  }
  const double step = c.number * kPi / 180;
  const Uv centre{centrePoint->u, centrePoint->v};
  auto place = [centre, step](Uv p, std::uint32_t i, std::uint32_t) {
    const double theta = static_cast<double>(i) * step;
    const double cs = std::cos(theta), sn = std::sin(theta);
    const Uv q = p - centre;
    return Uv{centre.u + q.u * cs - q.v * sn, centre.v + q.u * sn + q.v * cs};
  };

  Copier copier(d, s, out);
  copier.resolve(c.ids);
  for (std::uint32_t i = 1; i < c.count; ++i) {
    if (!copier.finiteCopies([&](Uv p) { return place(p, i, 0); })) return notFinite();
  }
  return copyAll(copier, c.subject, c.count, 1, place, false);
}

Result<Done, Error> reverseArc(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  Sketch& s = **found;
  if (findItem(s.arcs, c.entity) == nullptr) return Document::notFound("arc");
  Sketch work = s;
  SketchArc& arc = *findItem(work.arcs, c.entity);
  std::swap(arc.start, arc.end);
  if (auto solved = sketch::solve(work, d.symbols); !solved) return solved;
  Document::keepMoved(s, work, out.inverse);
  s = std::move(work);
  out.subject = c.subject;
  out.inverse.kind = InverseKind::ReverseArc;
  out.inverse.subject = c.subject;
  out.inverse.entities = {c.entity};
  return Done{};
}

}  // namespace dulko::doc::sketch_kinds
