#include "doc/history/redo_patch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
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
ListPatch<T> difference(std::vector<SavedAt<T>>&& before, const std::vector<SavedAt<T>>& after, Key key,
                        std::uint64_t* inserted = nullptr) {
  ListPatch<T> patch;
  for (const SavedAt<T>& a : after) {
    const bool kept =
        std::any_of(before.begin(), before.end(), [&](const SavedAt<T>& b) { return key(b.item) == key(a.item); });
    if (!kept) patch.drop.push_back(key(a.item));
  }
  for (SavedAt<T>& b : before) {
    auto same =
        std::find_if(after.begin(), after.end(), [&](const SavedAt<T>& a) { return key(a.item) == key(b.item); });
    if (same == after.end() && inserted != nullptr) ++*inserted;
    if (same == after.end() || !(same->item == b.item)) patch.put.push_back(std::move(b));
  }
  return patch;
}

// Once the dropped items are out, the items before each saved one's index are those it had
// before the undo (saved ones are written in ascending index), so a saved item still in the list
// stands at its index, and one that is not goes in there.
template <class T, class Key>
void putBack(std::vector<T>& list, const ListPatch<T>& patch, Key key) {
  for (Id id : patch.drop) {
    // Searched from the end, where what an undo brought back mostly is.
    auto it = std::find_if(list.rbegin(), list.rend(), [&](const T& item) { return key(item) == id; });
    if (it != list.rend()) list.erase(std::next(it).base());
  }
  for (const SavedAt<T>& saved : patch.put) {
    const std::size_t at = std::min<std::uint64_t>(saved.index, list.size());
    if (at < list.size() && key(list[at]) == key(saved.item)) {
      list[at] = saved.item;
    } else {
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), saved.item);
    }
  }
}

// The lists of a sketch, in the order of its members.
enum ListOf : std::size_t {
  kPoints, kLines, kArcs, kCircles, kCubics, kTexts, kConstraints, kDistances, kAngles, kLists
};

// A key with the index it is known to have stood at in its list.
struct Hint {
  ListOf list = kPoints;
  Id key = kNoId;
  std::uint64_t at = 0;
};

// The items of one sketch an undo may change: by id, and distances and angles by dimension.
struct SketchKeys {
  Id sketch = kNoId;
  std::vector<Id> ids;
  std::vector<Id> dimensions;
  // What the undo is known to do with them: ids and dimensions it takes away, and how many
  // listed items it brings back (none of which is in the sketch before it).
  std::vector<Id> goes;
  std::size_t comesBack = 0;
  // Where some of them stood when last seen: looked at there first, since they may lie far from
  // the lists' ends (points a solve moved, items a redo writes back).
  std::vector<Hint> hints{};
};

// The items found, in the record's own form (no radii).
using SketchItems = SavedSketchItems;

// Items in a sketch or a set of saved ones: both have the same lists.
template <class Items>
std::size_t itemCount(const Items& s) {
  return s.points.size() + s.lines.size() + s.arcs.size() + s.circles.size() + s.cubics.size() + s.texts.size() +
         s.constraints.size() + s.distances.size() + s.angles.size();
}

// The items of the listed keys, each at its index. Keys with a hint are looked at there first.
// What an undo touches is otherwise mostly what was appended last, so every list is searched from
// its end at once, until `expected` items are found (or the lists end): a long sketch is not
// walked for the few items at its end.
SketchItems pickItems(const Sketch& s, const SketchKeys& k, std::size_t expected) {
  SketchItems items;
  if (k.ids.empty() && k.dimensions.empty()) return items;
  std::size_t found = 0;
  // Per list, how many of the first items found were found by their hint (ascending by index).
  std::array<std::size_t, kLists> hits{};
  auto byIndex = [](const auto& a, const auto& b) { return a.index < b.index; };
  auto hinted = [&](const auto& list, auto& out, ListOf which, const std::vector<Id>& keys, auto key) {
    for (const Hint& h : k.hints) {
      if (h.list == which && h.at < list.size() && key(list[h.at]) == h.key && holds(keys, h.key)) {
        out.push_back({h.at, list[h.at]});
      }
    }
    std::sort(out.begin(), out.end(), byIndex);
    out.erase(std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.index == b.index; }),
              out.end());
    hits[which] = out.size();
    found += out.size();
  };
  if (!k.hints.empty()) {
    hinted(s.points, items.points, kPoints, k.ids, ById{});
    hinted(s.lines, items.lines, kLines, k.ids, ById{});
    hinted(s.arcs, items.arcs, kArcs, k.ids, ById{});
    hinted(s.circles, items.circles, kCircles, k.ids, ById{});
    hinted(s.cubics, items.cubics, kCubics, k.ids, ById{});
    hinted(s.texts, items.texts, kTexts, k.ids, ById{});
    hinted(s.constraints, items.constraints, kConstraints, k.ids, ById{});
    hinted(s.distances, items.distances, kDistances, k.dimensions, ByDimension{});
    hinted(s.angles, items.angles, kAngles, k.dimensions, ByDimension{});
  }
  auto at = [&](const auto& list, auto& out, ListOf which, std::size_t depth, const std::vector<Id>& keys,
                auto key) {
    if (depth > list.size()) return;
    const std::size_t i = list.size() - depth;
    auto taken = [&] {
      const auto end = out.begin() + static_cast<std::ptrdiff_t>(hits[which]);
      const auto it = std::lower_bound(out.begin(), end, i, [](const auto& a, std::size_t b) { return a.index < b; });
      return it != end && it->index == i;
    };
    if (holds(keys, key(list[i])) && (hits[which] == 0 || !taken())) {
      out.push_back({i, list[i]});
      ++found;
    }
  };
  const std::size_t longest = std::max({s.points.size(), s.lines.size(), s.arcs.size(), s.circles.size(),
                                        s.cubics.size(), s.texts.size(), s.constraints.size(),
                                        s.distances.size(), s.angles.size()});
  for (std::size_t depth = 1; depth <= longest && found < expected; ++depth) {
    at(s.points, items.points, kPoints, depth, k.ids, ById{});
    at(s.lines, items.lines, kLines, depth, k.ids, ById{});
    at(s.arcs, items.arcs, kArcs, depth, k.ids, ById{});
    at(s.circles, items.circles, kCircles, depth, k.ids, ById{});
    at(s.cubics, items.cubics, kCubics, depth, k.ids, ById{});
    at(s.texts, items.texts, kTexts, depth, k.ids, ById{});
    at(s.constraints, items.constraints, kConstraints, depth, k.ids, ById{});
    at(s.distances, items.distances, kDistances, depth, k.dimensions, ByDimension{});
    at(s.angles, items.angles, kAngles, depth, k.dimensions, ByDimension{});
  }
  // Found from the end after those found by their hint, which ascend.
  auto ascending = [&](auto& list, ListOf which) {
    const auto from = list.begin() + static_cast<std::ptrdiff_t>(hits[which]);
    std::reverse(from, list.end());
    if (from != list.begin()) std::inplace_merge(list.begin(), from, list.end(), byIndex);
  };
  ascending(items.points, kPoints);
  ascending(items.lines, kLines);
  ascending(items.arcs, kArcs);
  ascending(items.circles, kCircles);
  ascending(items.cubics, kCubics);
  ascending(items.texts, kTexts);
  ascending(items.constraints, kConstraints);
  ascending(items.distances, kDistances);
  ascending(items.angles, kAngles);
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
  std::vector<std::size_t> counts;  // per sketch read by its items: its item count
  std::vector<Id> symbolIds;
  std::vector<SavedSymbol> symbols;
  std::vector<Part> parts;
  Id activePart = kNoId;
  std::vector<Relation> relations;
};

UndoWatch::UndoWatch(const Document& d, const Inverse& inverse, const std::vector<SettledSketch>& settled,
                     const std::vector<SettledSketch>& beforeRedo)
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
    b.keys.push_back({sketch, {}, {}, {}, 0});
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
      k->goes = inverse.createdItems;
      if (inverse.kind == InverseKind::RemoveSketchItems || inverse.kind == InverseKind::UnfilletCorner) {
        k->goes.insert(k->goes.end(), inverse.createdSymbols.begin(), inverse.createdSymbols.end());
      }
      sortUnique(k->goes);
      if (inverse.kind == InverseKind::RestoreSketchItems) {
        k->comesBack = saved.points.size() + saved.lines.size() + saved.arcs.size() + saved.circles.size() +
                       saved.cubics.size() + saved.texts.size() + saved.constraints.size() +
                       saved.distances.size() + saved.angles.size();
      } else if (inverse.kind == InverseKind::UntrimCurve) {
        k->comesBack = saved.points.size() + saved.constraints.size() + saved.distances.size() +
                       saved.angles.size() + (inverse.trimmedKind == 3 ? 1 : 0);
      }
      // A circle driven by a dimension the undo removes loses its radius.
      if (const Feature* f = d.feature(inverse.subject); f != nullptr && f->sketch() != nullptr) {
        for (const SketchCircle& c : f->sketch()->circles) {
          if (holds(dims, c.radius)) ids.push_back(c.id);
        }
      }
    }
  }
  for (const auto* kept : {&settled, &beforeRedo}) {
    for (const SettledSketch& s : *kept) {
      if (SketchKeys* k = keysOf(s.sketch)) {
        for (const SettledPoint& p : s.points) {
          k->ids.push_back(p.id);
          k->hints.push_back({kPoints, p.id, p.at});
        }
        for (const SettledRadius& r : s.radii) {
          k->ids.push_back(r.circle);
          k->hints.push_back({kCircles, r.circle, r.at});
        }
      }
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
    SketchKeys k{p.sketch, {}, {}, {}, p.inserted, {}};
    // A saved item goes back at its index, where it mostly stands already.
    auto ids = [&k](const auto& list, ListOf which) {
      k.ids.insert(k.ids.end(), list.drop.begin(), list.drop.end());
      k.goes.insert(k.goes.end(), list.drop.begin(), list.drop.end());
      for (const auto& s : list.put) {
        k.ids.push_back(s.item.id);
        k.hints.push_back({which, s.item.id, s.index});
      }
    };
    auto dims = [&k](const auto& list, ListOf which) {
      k.dimensions.insert(k.dimensions.end(), list.drop.begin(), list.drop.end());
      k.goes.insert(k.goes.end(), list.drop.begin(), list.drop.end());
      for (const auto& s : list.put) {
        k.dimensions.push_back(s.item.dimension);
        k.hints.push_back({which, s.item.dimension, s.index});
      }
    };
    ids(p.points, kPoints);
    ids(p.lines, kLines);
    ids(p.arcs, kArcs);
    ids(p.circles, kCircles);
    ids(p.cubics, kCubics);
    ids(p.texts, kTexts);
    ids(p.constraints, kConstraints);
    dims(p.distances, kDistances);
    dims(p.angles, kAngles);
    sortUnique(k.goes);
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
    const Sketch* sketch = f != nullptr ? f->sketch() : nullptr;
    // Items that come back are not in the sketch yet; every other listed one may be.
    const std::size_t listed = k.ids.size() + k.dimensions.size();
    const std::size_t expected = listed - std::min(listed, k.comesBack);
    b.items.push_back(sketch != nullptr ? pickItems(*sketch, k, expected) : SketchItems{});
    b.counts.push_back(sketch != nullptr ? itemCount(*sketch) : 0);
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
    SketchItems& was = b.items[i];
    // What stays of the items found, and what comes back: the sketch's new item count must say
    // so, or the whole sketch is searched.
    std::size_t goes = 0;
    auto gone = [&](const auto& list, auto key) {
      for (const auto& item : list) goes += holds(k.goes, key(item.item)) ? 1 : 0;
    };
    gone(was.points, ById{});
    gone(was.lines, ById{});
    gone(was.arcs, ById{});
    gone(was.circles, ById{});
    gone(was.cubics, ById{});
    gone(was.texts, ById{});
    gone(was.constraints, ById{});
    gone(was.distances, ByDimension{});
    gone(was.angles, ByDimension{});
    const std::size_t stays = itemCount(was) - goes;
    const bool counted = itemCount(*f->sketch()) + goes == b.counts[i] + k.comesBack;
    SketchItems now = pickItems(*f->sketch(), k, counted ? stays + k.comesBack : SIZE_MAX);
    SketchPatch s;
    s.sketch = k.sketch;
    std::uint64_t* in = &s.inserted;
    s.points = difference(std::move(was.points), now.points, ById{}, in);
    s.lines = difference(std::move(was.lines), now.lines, ById{}, in);
    s.arcs = difference(std::move(was.arcs), now.arcs, ById{}, in);
    s.circles = difference(std::move(was.circles), now.circles, ById{}, in);
    s.cubics = difference(std::move(was.cubics), now.cubics, ById{}, in);
    s.texts = difference(std::move(was.texts), now.texts, ById{}, in);
    s.constraints = difference(std::move(was.constraints), now.constraints, ById{}, in);
    s.distances = difference(std::move(was.distances), now.distances, ByDimension{}, in);
    s.angles = difference(std::move(was.angles), now.angles, ByDimension{}, in);
    const bool changed = !s.points.empty() || !s.lines.empty() || !s.arcs.empty() || !s.circles.empty() ||
                         !s.cubics.empty() || !s.texts.empty() || !s.constraints.empty() ||
                         !s.distances.empty() || !s.angles.empty();
    if (changed) patch.sketches.push_back(std::move(s));
  }
  const std::vector<SavedSymbol> now = pickSymbols(d, b.symbolIds);
  for (const SavedSymbol& n : now) {
    const bool kept =
        std::any_of(b.symbols.begin(), b.symbols.end(), [&](const SavedSymbol& s) { return s.id == n.id; });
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
