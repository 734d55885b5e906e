#include "doc/model/sketch_items.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>

namespace dulko::doc {

namespace {

// Calls `use(point)` for every point that a line, arc, circle, cubic or text uses, leaving out
// the items for which `skip(item id)` holds.
template <class Skip, class Use>
void forEachUsedPoint(const Sketch& s, Skip skip, Use use) {
  for (const SketchLine& l : s.lines) {
    if (skip(l.id)) continue;
    use(l.a);
    use(l.b);
  }
  for (const SketchArc& a : s.arcs) {
    if (skip(a.id)) continue;
    use(a.centre);
    use(a.start);
    use(a.end);
  }
  for (const SketchCircle& c : s.circles) {
    if (!skip(c.id)) use(c.centre);
  }
  for (const SketchCubic& c : s.cubics) {
    if (skip(c.id)) continue;
    use(c.p0);
    use(c.c0);
    use(c.c1);
    use(c.p1);
  }
  for (const SketchText& t : s.texts) {
    if (!skip(t.id)) use(t.anchor);
  }
}

// The two ends of a curve; false when the id is no line, arc or cubic.
bool endsOf(const Sketch& s, Id id, Id& first, Id& second) {
  if (const SketchLine* l = findItem(s.lines, id)) {
    first = l->a;
    second = l->b;
  } else if (const SketchArc* a = findItem(s.arcs, id)) {
    first = a->start;
    second = a->end;
  } else if (const SketchCubic* c = findItem(s.cubics, id)) {
    first = c->p0;
    second = c->p1;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Ids are unique within a document (commands mint fresh ones, the document reader refuses a
// repeat), so the lists can be searched side by side from their ends: the answer is that of a
// search of each list in turn, and recent items are found at once.
SketchEntityKind entityKindIn(const Sketch& s, Id id) {
  if (id == kNoId) return SketchEntityKind::none;
  const std::size_t longest =
      std::max({s.points.size(), s.lines.size(), s.arcs.size(), s.circles.size(), s.cubics.size(), s.texts.size()});
  auto at = [id](const auto& list, std::size_t k) { return k <= list.size() && list[list.size() - k].id == id; };
  for (std::size_t k = 1; k <= longest; ++k) {
    if (at(s.points, k)) return SketchEntityKind::point;
    if (at(s.lines, k)) return SketchEntityKind::line;
    if (at(s.arcs, k)) return SketchEntityKind::arc;
    if (at(s.circles, k)) return SketchEntityKind::circle;
    if (at(s.cubics, k)) return SketchEntityKind::cubic;
    if (at(s.texts, k)) return SketchEntityKind::text;
  }
  return SketchEntityKind::none;
}

bool removeSketchItem(Sketch& s, Id id) {
  if (id == kNoId) return false;
  const std::size_t longest = std::max({s.points.size(), s.lines.size(), s.arcs.size(), s.circles.size(),
                                        s.cubics.size(), s.texts.size(), s.constraints.size()});
  auto take = [id](auto& list, std::size_t k) {
    if (k > list.size() || list[list.size() - k].id != id) return false;
    list.erase(list.end() - static_cast<std::ptrdiff_t>(k));
    return true;
  };
  for (std::size_t k = 1; k <= longest; ++k) {
    if (take(s.points, k) || take(s.lines, k) || take(s.arcs, k) || take(s.circles, k) || take(s.cubics, k) ||
        take(s.texts, k) || take(s.constraints, k)) {
      return true;
    }
  }
  return false;
}

bool shareAnEndpoint(const Sketch& s, Id a, Id b) {
  Id a1 = kNoId, a2 = kNoId, b1 = kNoId, b2 = kNoId;
  if (!endsOf(s, a, a1, a2) || !endsOf(s, b, b1, b2)) return false;
  auto meets = [](Id x, Id y) { return x != kNoId && x == y; };
  return meets(a1, b1) || meets(a1, b2) || meets(a2, b1) || meets(a2, b2);
}

void mark(std::vector<Id>& ids, Id id) {
  if (id == kNoId || std::find(ids.begin(), ids.end(), id) != ids.end()) return;
  ids.push_back(id);
}

bool onASurvivingCurve(const Sketch& s, const std::vector<Id>& removed, Id point) {
  const std::unordered_set<Id> gone(removed.begin(), removed.end());
  bool found = false;
  forEachUsedPoint(
      s, [&gone](Id item) { return gone.contains(item); }, [&found, point](Id p) { found = found || p == point; });
  return found;
}

std::vector<Id> sweepFor(const Sketch& s, Id entity) {
  std::unordered_set<Id> used;
  forEachUsedPoint(s, [](Id) { return false; }, [&used](Id p) { used.insert(p); });

  std::vector<Id> result{entity};
  std::unordered_set<Id> in;
  if (entity != kNoId) in.insert(entity);
  bool changed = false;
  // mark(), with the membership kept in a set: a big sweep stays linear per pass.
  auto add = [&](Id id) {
    if (id == kNoId || !in.insert(id).second) return;
    result.push_back(id);
    changed = true;
  };
  auto has = [&in](Id id) { return in.contains(id); };

  do {
    changed = false;
    for (const SketchLine& l : s.lines) {
      if (has(l.a) || has(l.b)) add(l.id);
    }
    for (const SketchArc& a : s.arcs) {
      if (has(a.centre) || has(a.start) || has(a.end)) add(a.id);
    }
    for (const SketchCircle& c : s.circles) {
      if (has(c.centre)) add(c.id);
      if (has(c.id)) add(c.radius);
    }
    for (const SketchCubic& c : s.cubics) {
      if (has(c.p0) || has(c.c0) || has(c.c1) || has(c.p1)) add(c.id);
    }
    for (const SketchText& t : s.texts) {
      if (has(t.anchor)) add(t.id);
      if (has(t.id)) {
        add(t.height);
        add(t.angle);
        for (Id g : t.glyphs) add(g);
      }
    }
    for (const SketchConstraint& c : s.constraints) {
      if (has(c.entity) || has(c.entity2) || has(c.entity3)) add(c.id);
    }
    for (const SketchDistance& d : s.distances) {
      if (has(d.a) || has(d.b)) add(d.dimension);
    }
    for (const SketchAngle& a : s.angles) {
      if (has(a.a) || has(a.b)) add(a.dimension);
    }
    // A point that only removed curves used goes with them; points join no curve, so the
    // surviving uses can be taken once for the whole step.
    std::unordered_set<Id> stillUsed;
    forEachUsedPoint(s, has, [&stillUsed](Id p) { stillUsed.insert(p); });
    for (const SketchPoint& p : s.points) {
      if (!p.datum && used.contains(p.id) && !stillUsed.contains(p.id)) add(p.id);
    }
  } while (changed);
  return result;
}

void removeDimensions(expr::SymbolTable& symbols, const std::vector<Id>& dimensions, Inverse& inverse) {
  std::vector<Id> remaining = dimensions;
  while (!remaining.empty()) {
    auto next = std::find_if(remaining.begin(), remaining.end(), [&](Id id) {
      const std::vector<Id> users = symbols.dependents(id);
      return std::none_of(users.begin(), users.end(), [&](Id user) {
        return std::find(remaining.begin(), remaining.end(), user) != remaining.end();
      });
    });
    if (next == remaining.end()) break;  // a cycle; the symbol table never holds one
    const Id id = *next;
    if (const expr::Symbol* symbol = symbols.find(id)) {
      inverse.savedSymbols.push_back(
          {id, symbol->name, symbols.renderDefinition(id), symbol->unit, expr::SymbolKind::Dimension});
      (void)symbols.remove(id);
    }
    remaining.erase(next);
  }
}

}  // namespace dulko::doc
