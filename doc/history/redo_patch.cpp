#include "doc/history/redo_patch.h"

#include <algorithm>
#include <utility>

#include "doc/model/document.h"

namespace dulko::doc {
namespace {

bool holds(const std::vector<Id>& sorted, Id id) { return std::binary_search(sorted.begin(), sorted.end(), id); }

void sortUnique(std::vector<Id>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (!ids.empty() && ids.front() == kNoId) ids.erase(ids.begin());
}

// The inverses that change only items of their subject sketch.
bool changesItemsOnly(InverseKind kind) {
  switch (kind) {
    case InverseKind::RemoveSketchItems:
    case InverseKind::RestoreSketchItems:
    case InverseKind::RestorePositions:
    case InverseKind::RestoreConstruction:
    case InverseKind::UnfilletCorner:
    case InverseKind::UntrimCurve:
    case InverseKind::RestoreText:
    case InverseKind::ReverseArc: return true;
    default: return false;
  }
}

struct ById {
  template <class T>
  Id operator()(const T& item) const {
    return item.id;
  }
};

struct ByDimension {
  template <class T>
  Id operator()(const T& item) const {
    return item.dimension;
  }
};

// The items of `list` whose key is listed, each at its index.
template <class T, class Key>
std::vector<SavedAt<T>> pick(const std::vector<T>& list, const std::vector<Id>& keys, Key key) {
  std::vector<SavedAt<T>> found;
  if (keys.empty()) return found;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (holds(keys, key(list[i]))) found.push_back({i, list[i]});
  }
  return found;
}

// What turns `after` back into `before`.
template <class T, class Key>
ListPatch<T> difference(std::vector<SavedAt<T>>&& before, const std::vector<SavedAt<T>>& after, Key key) {
  ListPatch<T> patch;
  for (const SavedAt<T>& a : after) {
    const bool kept = std::any_of(before.begin(), before.end(), [&](const SavedAt<T>& b) { return key(b.item) == key(a.item); });
    if (!kept) patch.drop.push_back(key(a.item));
  }
  for (SavedAt<T>& b : before) {
    auto same = std::find_if(after.begin(), after.end(), [&](const SavedAt<T>& a) { return key(a.item) == key(b.item); });
    if (same == after.end() || !(same->item == b.item)) patch.put.push_back(std::move(b));
  }
  return patch;
}

template <class T, class Key>
void putBack(std::vector<T>& list, const ListPatch<T>& patch, Key key) {
  for (Id id : patch.drop) {
    auto it = std::find_if(list.begin(), list.end(), [&](const T& item) { return key(item) == id; });
    if (it != list.end()) list.erase(it);
  }
  for (const SavedAt<T>& saved : patch.put) {
    const Id id = key(saved.item);
    auto it = std::find_if(list.begin(), list.end(), [&](const T& item) { return key(item) == id; });
    if (it != list.end()) {
      *it = saved.item;
    } else {
      const std::size_t at = std::min<std::uint64_t>(saved.index, list.size());
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), saved.item);
    }
  }
}

// The items of one sketch an undo may change: by id, and distances and angles by dimension.
struct SketchKeys {
  Id sketch = kNoId;
  std::vector<Id> ids;
  std::vector<Id> dimensions;
};

struct SketchItems {
  std::vector<SavedAt<SketchPoint>> points;
  std::vector<SavedAt<SketchLine>> lines;
  std::vector<SavedAt<SketchArc>> arcs;
  std::vector<SavedAt<SketchCircle>> circles;
  std::vector<SavedAt<SketchCubic>> cubics;
  std::vector<SavedAt<SketchText>> texts;
  std::vector<SavedAt<SketchConstraint>> constraints;
  std::vector<SavedAt<SketchDistance>> distances;
  std::vector<SavedAt<SketchAngle>> angles;
};

SketchItems pickItems(const Sketch& s, const SketchKeys& k) {
  SketchItems items;
  items.points = pick(s.points, k.ids, ById{});
  items.lines = pick(s.lines, k.ids, ById{});
  items.arcs = pick(s.arcs, k.ids, ById{});
  items.circles = pick(s.circles, k.ids, ById{});
  items.cubics = pick(s.cubics, k.ids, ById{});
  items.texts = pick(s.texts, k.ids, ById{});
  items.constraints = pick(s.constraints, k.ids, ById{});
  items.distances = pick(s.distances, k.dimensions, ByDimension{});
  items.angles = pick(s.angles, k.dimensions, ByDimension{});
  return items;
}

std::vector<SavedAt<Feature>> pickFeatures(const Document& d, const std::vector<Id>& ids) {
  std::vector<SavedAt<Feature>> found;
  for (Id id : ids) {
    const std::size_t at = d.featureIndexOf(id);
    if (at < d.features.size()) found.push_back({at, d.features[at]});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  return found;
}

std::vector<SavedSymbol> pickSymbols(const Document& d, const std::vector<Id>& ids) {
  std::vector<SavedSymbol> found;
  for (Id id : ids) {
    const expr::Symbol* s = d.symbols.find(id);
    if (s != nullptr) found.push_back({id, s->name, d.symbols.renderDefinition(id), s->unit, s->kind});
  }
  return found;
}

}  // namespace

struct UndoWatch::Before {
  std::vector<Id> wholeIds;  // features read whole
  std::vector<SavedAt<Feature>> whole;
  std::vector<SketchKeys> keys;  // sketches read by their items
  std::vector<SketchItems> items;
  std::vector<Id> symbolIds;
  std::vector<SavedSymbol> symbols;
  std::vector<Part> parts;
  Id activePart = kNoId;
  std::vector<Relation> relations;
};

UndoWatch::UndoWatch(const Document& d, const Inverse& inverse, const std::vector<SettledSketch>& settled)
    : before_(std::make_unique<Before>()) {
  Before& b = *before_;
  const bool itemsOnly = changesItemsOnly(inverse.kind);
  if (!itemsOnly) b.wholeIds.push_back(inverse.subject);
  for (const SavedState& s : inverse.states) b.wholeIds.push_back(s.feature);
  for (const SavedProfileRef& r : inverse.profileRefs) b.wholeIds.push_back(r.feature);
  if (inverse.feature) b.wholeIds.push_back(inverse.feature->id);
  for (const SavedAt<Feature>& f : inverse.features) b.wholeIds.push_back(f.item.id);
  if (inverse.kind == InverseKind::RemoveDuplicate) {
    for (const Feature& f : d.features) {
      if (f.part == inverse.subject) b.wholeIds.push_back(f.id);
    }
  }
  sortUnique(b.wholeIds);

  auto keysOf = [&b](Id sketch) -> SketchKeys* {
    if (holds(b.wholeIds, sketch)) return nullptr;
    for (SketchKeys& k : b.keys) {
      if (k.sketch == sketch) return &k;
    }
    b.keys.push_back({sketch, {}, {}});
    return &b.keys.back();
  };
  if (itemsOnly) {
    if (SketchKeys* k = keysOf(inverse.subject)) {
      const SavedSketchItems& saved = inverse.sketchItems;
      std::vector<Id>& ids = k->ids;
      ids.insert(ids.end(), inverse.createdItems.begin(), inverse.createdItems.end());
      ids.insert(ids.end(), inverse.entities.begin(), inverse.entities.end());
      ids.insert(ids.end(), inverse.moved.begin(), inverse.moved.end());
      ids.push_back(inverse.cornerPoint);
      for (const SketchLine& l : inverse.cornerLines) ids.push_back(l.id);
      ids.push_back(inverse.trimmedLine.id);
      ids.push_back(inverse.trimmedArc.id);
      ids.push_back(inverse.trimmedCircle.id);
      for (const SavedRadius& r : saved.radii) ids.push_back(r.circle);
      auto idsOf = [&ids](const auto& list) {
        for (const auto& s : list) ids.push_back(s.item.id);
      };
      idsOf(saved.points);
      idsOf(saved.lines);
      idsOf(saved.arcs);
      idsOf(saved.circles);
      idsOf(saved.cubics);
      idsOf(saved.texts);
      idsOf(saved.constraints);
      std::vector<Id>& dims = k->dimensions;
      dims.insert(dims.end(), inverse.createdSymbols.begin(), inverse.createdSymbols.end());
      for (const auto& s : saved.distances) dims.push_back(s.item.dimension);
      for (const auto& s : saved.angles) dims.push_back(s.item.dimension);
      sortUnique(dims);
      // A circle driven by a dimension the undo removes loses its radius.
      if (const Feature* f = d.feature(inverse.subject); f != nullptr && f->sketch() != nullptr) {
        for (const SketchCircle& c : f->sketch()->circles) {
          if (holds(dims, c.radius)) ids.push_back(c.id);
        }
      }
    }
  }
  for (const SettledSketch& s : settled) {
    if (SketchKeys* k = keysOf(s.sketch)) {
      for (const SettledPoint& p : s.points) k->ids.push_back(p.id);
      for (const SettledRadius& r : s.radii) k->ids.push_back(r.circle);
    }
  }
  b.symbolIds = inverse.createdSymbols;
  b.symbolIds.push_back(inverse.subject);
  for (const SavedSymbol& s : inverse.savedSymbols) b.symbolIds.push_back(s.id);
  read(d);
}

UndoWatch::UndoWatch(const Document& d, const RedoPatch& patch) : before_(std::make_unique<Before>()) {
  Before& b = *before_;
  b.wholeIds = patch.features.drop;
  for (const SavedAt<Feature>& f : patch.features.put) b.wholeIds.push_back(f.item.id);
  sortUnique(b.wholeIds);
  for (const SketchPatch& p : patch.sketches) {
    SketchKeys k{p.sketch, {}, {}};
    auto ids = [&k](const auto& list) {
      k.ids.insert(k.ids.end(), list.drop.begin(), list.drop.end());
      for (const auto& s : list.put) k.ids.push_back(s.item.id);
    };
    auto dims = [&k](const auto& list) {
      k.dimensions.insert(k.dimensions.end(), list.drop.begin(), list.drop.end());
      for (const auto& s : list.put) k.dimensions.push_back(s.item.dimension);
    };
    ids(p.points);
    ids(p.lines);
    ids(p.arcs);
    ids(p.circles);
    ids(p.cubics);
    ids(p.texts);
    ids(p.constraints);
    dims(p.distances);
    dims(p.angles);
    b.keys.push_back(std::move(k));
  }
  b.symbolIds = patch.dropSymbols;
  for (const SavedSymbol& s : patch.symbols) b.symbolIds.push_back(s.id);
  read(d);
}

void UndoWatch::read(const Document& d) {
  Before& b = *before_;
  for (SketchKeys& k : b.keys) {
    sortUnique(k.ids);
    sortUnique(k.dimensions);
    const Feature* f = d.feature(k.sketch);
    b.items.push_back(f != nullptr && f->sketch() != nullptr ? pickItems(*f->sketch(), k) : SketchItems{});
  }
  b.whole = pickFeatures(d, b.wholeIds);
  sortUnique(b.symbolIds);
  b.symbols = pickSymbols(d, b.symbolIds);
  b.parts = d.parts;
  b.activePart = d.activePart;
  b.relations = d.relations;
}

UndoWatch::~UndoWatch() = default;

RedoPatch UndoWatch::finish(const Document& d) {
  Before& b = *before_;
  RedoPatch patch;
  patch.features = difference(std::move(b.whole), pickFeatures(d, b.wholeIds), ById{});
  for (std::size_t i = 0; i < b.keys.size(); ++i) {
    const SketchKeys& k = b.keys[i];
    const Feature* f = d.feature(k.sketch);
    if (f == nullptr || f->sketch() == nullptr) continue;
    SketchItems now = pickItems(*f->sketch(), k);
    SketchItems& was = b.items[i];
    SketchPatch s;
    s.sketch = k.sketch;
    s.points = difference(std::move(was.points), now.points, ById{});
    s.lines = difference(std::move(was.lines), now.lines, ById{});
    s.arcs = difference(std::move(was.arcs), now.arcs, ById{});
    s.circles = difference(std::move(was.circles), now.circles, ById{});
    s.cubics = difference(std::move(was.cubics), now.cubics, ById{});
    s.texts = difference(std::move(was.texts), now.texts, ById{});
    s.constraints = difference(std::move(was.constraints), now.constraints, ById{});
    s.distances = difference(std::move(was.distances), now.distances, ByDimension{});
    s.angles = difference(std::move(was.angles), now.angles, ByDimension{});
    const bool changed = !s.points.empty() || !s.lines.empty() || !s.arcs.empty() || !s.circles.empty() ||
                         !s.cubics.empty() || !s.texts.empty() || !s.constraints.empty() ||
                         !s.distances.empty() || !s.angles.empty();
    if (changed) patch.sketches.push_back(std::move(s));
  }
  const std::vector<SavedSymbol> now = pickSymbols(d, b.symbolIds);
  for (const SavedSymbol& n : now) {
    const bool kept = std::any_of(b.symbols.begin(), b.symbols.end(), [&](const SavedSymbol& s) { return s.id == n.id; });
    if (!kept) patch.dropSymbols.push_back(n.id);
  }
  for (SavedSymbol& s : b.symbols) {
    auto same = std::find_if(now.begin(), now.end(), [&](const SavedSymbol& n) { return n.id == s.id; });
    if (same == now.end() || !(*same == s)) patch.symbols.push_back(std::move(s));
  }
  if (b.parts != d.parts || b.activePart != d.activePart) {
    patch.parts = std::move(b.parts);
    patch.activePart = b.activePart;
  }
  if (b.relations != d.relations) patch.relations = std::move(b.relations);
  return patch;
}

namespace {

// Symbols go back in as many rounds as their links need: a name is free only once the symbol
// holding it was renamed or removed, a definition compiles only once what it uses is back, and a
// symbol is removed only once nothing uses it.
Result<Done, Error> putSymbolsBack(Document& d, const RedoPatch& patch) {
  std::vector<Id> drops(patch.dropSymbols);
  std::vector<const SavedSymbol*> renames, defines, creates;
  for (const SavedSymbol& s : patch.symbols) {
    const expr::Symbol* now = d.symbols.find(s.id);
    if (now == nullptr) {
      creates.push_back(&s);
    } else {
      if (now->name != s.name) renames.push_back(&s);
      defines.push_back(&s);
    }
  }
  Error last = makeError(ErrorCode::InvalidArgument, "the redo could not restore the parameters and dimensions");
  auto rounds = [&last](auto& pending, auto attempt) {
    bool progress = false;
    for (auto it = pending.begin(); it != pending.end();) {
      auto done = attempt(*it);
      if (done) {
        it = pending.erase(it);
        progress = true;
      } else {
        last = *done.error;
        ++it;
      }
    }
    return progress;
  };
  auto rename = [&d](const SavedSymbol* s) { return d.symbols.rename(s->id, s->name); };
  auto drop = [&d](Id id) { return d.symbols.remove(id); };
  auto create = [&d](const SavedSymbol* s) {
    return s->kind == expr::SymbolKind::Parameter ? d.symbols.restoreParameter(s->id, s->name, s->text, s->unit)
                                                  : d.symbols.restoreDimension(s->id, s->name, s->text, s->unit);
  };
  auto define = [&d](const SavedSymbol* s) { return d.symbols.setDefinition(s->id, s->text); };
  // Names first, so that every definition reads the names it was written with.
  while (!renames.empty() || !drops.empty() || !creates.empty()) {
    const bool renamed = rounds(renames, rename);
    const bool dropped = rounds(drops, drop);
    const bool created = rounds(creates, create);
    if (!renamed && !dropped && !created) return last;
  }
  while (!defines.empty()) {
    if (!rounds(defines, define)) return last;
  }
  return Done{};
}

}  // namespace

bool renewSymbolTexts(const Document& d, Inverse& inverse) {
  bool changed = false;
  auto renew = [&](Id id, std::string* name, std::string* text) {
    const expr::Symbol* s = d.symbols.find(id);
    if (s == nullptr) return;
    if (name != nullptr && *name != s->name) {
      *name = s->name;
      changed = true;
    }
    if (text != nullptr) {
      std::string now = d.symbols.renderDefinition(id);
      if (now != *text) {
        *text = std::move(now);
        changed = true;
      }
    }
  };
  switch (inverse.kind) {
    case InverseKind::RestoreParameter:
    case InverseKind::RestoreDimension: renew(inverse.subject, &inverse.name, &inverse.text); break;
    case InverseKind::RestoreDefinition: renew(inverse.subject, nullptr, &inverse.text); break;
    case InverseKind::RestoreSymbolName: renew(inverse.subject, &inverse.name, nullptr); break;
    default: break;
  }
  for (SavedSymbol& saved : inverse.savedSymbols) renew(saved.id, &saved.name, &saved.text);
  return changed;
}

Result<Done, Error> applyRedoPatch(Document& d, const RedoPatch& patch) {
  if (auto symbols = putSymbolsBack(d, patch); !symbols) return symbols;
  if (!patch.features.empty()) {
    for (Id id : patch.features.drop) {
      const std::size_t at = d.featureIndexOf(id);
      if (at >= d.features.size()) continue;
      d.noteLeaving(d.features[at]);
      d.features.erase(d.features.begin() + static_cast<std::ptrdiff_t>(at));
      d.noteFeaturesChanged();
      d.reevaluate = true;
    }
    for (const SavedAt<Feature>& saved : patch.features.put) {
      const std::size_t at = d.featureIndexOf(saved.item.id);
      if (at < d.features.size()) {
        d.features[at] = saved.item;
      } else {
        const std::size_t to = std::min<std::uint64_t>(saved.index, d.features.size());
        d.features.insert(d.features.begin() + static_cast<std::ptrdiff_t>(to), saved.item);
      }
      d.noteFeaturesChanged();
    }
  }
  for (const SketchPatch& p : patch.sketches) {
    Feature* f = d.findFeature(p.sketch);
    Sketch* s = f != nullptr ? f->sketch() : nullptr;
    if (s == nullptr) continue;
    putBack(s->points, p.points, ById{});
    putBack(s->lines, p.lines, ById{});
    putBack(s->arcs, p.arcs, ById{});
    putBack(s->circles, p.circles, ById{});
    putBack(s->cubics, p.cubics, ById{});
    putBack(s->texts, p.texts, ById{});
    putBack(s->constraints, p.constraints, ById{});
    putBack(s->distances, p.distances, ByDimension{});
    putBack(s->angles, p.angles, ByDimension{});
    d.markFeatureDirty(p.sketch);
  }
  if (patch.parts) {
    d.parts = *patch.parts;
    d.activePart = patch.activePart;
  }
  if (patch.relations) d.relations = *patch.relations;
  return Done{};
}

}  // namespace dulko::doc
