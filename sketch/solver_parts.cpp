#include "sketch/solver_parts.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sketch/id_index.h"

namespace dulko::solver {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Union by size with path halving: no recursion, whatever the size of the system.
class DisjointSets {
 public:
  explicit DisjointSets(std::size_t n) : parent_(n), size_(n, 1) {
    for (std::size_t i = 0; i < n; i++) parent_[i] = i;
  }
  std::size_t find(std::size_t i) {
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }
  void unite(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
  }

 private:
  std::vector<std::size_t> parent_, size_;
};

// Every item of the description has one index: points, lines, circles, arcs, cubics,
// constraints, distances, angles, each kind in input order, so that ascending indices give
// back the input order of every list.
enum Kind : int { kPoint, kLine, kCircle, kArc, kCubic, kConstraint, kDistance, kAngle, kKinds };

class Partition {
 public:
  explicit Partition(const SystemSpec& spec) : spec_(spec) {
    const std::size_t counts[kKinds] = {spec.points.size(),      spec.lines.size(),     spec.circles.size(),
                                        spec.arcs.size(),        spec.cubics.size(),    spec.constraints.size(),
                                        spec.distances.size(),   spec.angles.size()};
    for (int k = 0; k < kKinds; k++) start_[k + 1] = start_[k] + counts[k];
    pinned_ = sketch::idSet(spec.pinned);
    split();
  }

  // Parts in the order of their first item; each lists its item indices in ascending order,
  // lent items (pinned points, held curves) included. One flat list: a sketch of many shapes
  // has as many parts.
  std::size_t partCount() const { return begin_.size() - 1; }
  std::span<const std::size_t> part(std::size_t p) const {
    return {items_.data() + begin_[p], begin_[p + 1] - begin_[p]};
  }
  // Whether an item belongs to its part rather than being lent to it.
  bool own(std::size_t item) const { return owner_[item] != kNone; }

  Kind kindOf(std::size_t item) const {
    int k = 0;
    while (item >= start_[k + 1]) k++;
    return static_cast<Kind>(k);
  }
  std::size_t at(Kind k, std::size_t i) const { return start_[k] + i; }
  std::size_t local(std::size_t item) const { return item - start_[kindOf(item)]; }
  Id idOf(std::size_t item) const {
    const std::size_t i = local(item);
    switch (kindOf(item)) {
      case kPoint: return spec_.points[i].id;
      case kLine: return spec_.lines[i].id;
      case kCircle: return spec_.circles[i].id;
      case kArc: return spec_.arcs[i].id;
      case kCubic: return spec_.cubics[i].id;
      default: return kNoId;
    }
  }
  std::size_t entity(Id id) const { return byId_.find(id); }
  bool pinned(Id id) const { return pinned_.contains(id); }

  // The description of one part: its items in input order, its pins and its dragged points.
  // Fills `sub`, whose lists are emptied first and keep their room.
  void describe(std::span<const std::size_t> items, SystemSpec& sub) const {
    sub.points.clear();
    sub.lines.clear();
    sub.circles.clear();
    sub.arcs.clear();
    sub.cubics.clear();
    sub.constraints.clear();
    sub.distances.clear();
    sub.angles.clear();
    sub.pinned.clear();
    sub.dragged.clear();
    for (std::size_t item : items) {
      const std::size_t i = local(item);
      switch (kindOf(item)) {
        case kPoint:
          sub.points.push_back(spec_.points[i]);
          if (pinned(spec_.points[i].id)) sub.pinned.push_back(spec_.points[i].id);
          for (const PointSpec& d : spec_.dragged)
            if (d.id == spec_.points[i].id) sub.dragged.push_back(d);
          break;
        case kLine: sub.lines.push_back(spec_.lines[i]); break;
        case kCircle: sub.circles.push_back(spec_.circles[i]); break;
        case kArc: sub.arcs.push_back(spec_.arcs[i]); break;
        case kCubic: sub.cubics.push_back(spec_.cubics[i]); break;
        case kConstraint: sub.constraints.push_back(spec_.constraints[i]); break;
        case kDistance: sub.distances.push_back(spec_.distances[i]); break;
        case kAngle: sub.angles.push_back(spec_.angles[i]); break;
        default: break;
      }
    }
    sub.diagnostics = spec_.diagnostics;
  }

 private:
  // Whether an entity item carries an unknown, and so joins what names it.
  bool carries(std::size_t item) const {
    const std::size_t i = local(item);
    switch (kindOf(item)) {
      case kPoint: return !pinned(spec_.points[i].id);
      case kLine: return freePoint(spec_.lines[i].a) || freePoint(spec_.lines[i].b);
      case kCircle: return !spec_.circles[i].radiusFixed || freePoint(spec_.circles[i].centre);
      case kArc: {
        const ArcSpec& a = spec_.arcs[i];
        return freePoint(a.centre) || freePoint(a.start) || freePoint(a.end);
      }
      case kCubic: {
        const CubicSpec& c = spec_.cubics[i];
        return freePoint(c.start) || freePoint(c.control1) || freePoint(c.control2) || freePoint(c.end);
      }
      default: return true;
    }
  }
  bool freePoint(Id id) const {
    const std::size_t e = entity(id);
    return e != kNone && kindOf(e) == kPoint && !pinned(id);
  }

  // The entities an item names: the points of a curve, the entities of a constraint or dimension.
  template <class Fn>
  void named(std::size_t item, Fn fn) const {
    const std::size_t i = local(item);
    auto name = [&](Id id) {
      if (id == kNoId) return;
      const std::size_t e = entity(id);
      if (e != kNone) fn(e);
    };
    switch (kindOf(item)) {
      case kLine: name(spec_.lines[i].a), name(spec_.lines[i].b); break;
      case kCircle: name(spec_.circles[i].centre); break;
      case kArc: name(spec_.arcs[i].centre), name(spec_.arcs[i].start), name(spec_.arcs[i].end); break;
      case kCubic: {
        const CubicSpec& c = spec_.cubics[i];
        name(c.start), name(c.control1), name(c.control2), name(c.end);
        break;
      }
      case kConstraint: name(spec_.constraints[i].a), name(spec_.constraints[i].b), name(spec_.constraints[i].c); break;
      case kDistance: name(spec_.distances[i].a), name(spec_.distances[i].b); break;
      case kAngle: name(spec_.angles[i].a), name(spec_.angles[i].b); break;
      default: break;
    }
  }

  void split() {
    const std::size_t total = start_[kKinds];
    // An id used twice (the solver keeps the last curve of an id) makes the whole one part.
    bool unique = true;
    byId_ = sketch::IdIndex(start_[kConstraint]);
    for (std::size_t item = 0; item < start_[kConstraint]; item++)
      if (!byId_.emplace(idOf(item), item)) unique = false;
    owner_.assign(total, kNone);
    begin_.assign(1, 0);
    if (!unique) {
      for (std::size_t item = 0; item < total; item++) {
        items_.push_back(item);
        if (kindOf(item) >= kConstraint || carries(item)) owner_[item] = 0;
      }
      begin_.push_back(items_.size());
      return;
    }

    std::vector<bool> joins(total);
    for (std::size_t item = 0; item < total; item++) joins[item] = kindOf(item) >= kConstraint || carries(item);
    DisjointSets sets(total);
    for (std::size_t item = 0; item < total; item++) {
      if (!joins[item]) continue;
      named(item, [&](std::size_t e) {
        if (joins[e]) sets.unite(item, e);
      });
    }

    // Owned items grouped by part, parts in the order of their first item.
    std::vector<std::size_t> partOfRoot(total, kNone);
    std::vector<std::size_t> ownedCount;
    for (std::size_t item = 0; item < total; item++) {
      if (!joins[item]) continue;
      std::size_t& part = partOfRoot[sets.find(item)];
      if (part == kNone) {
        part = ownedCount.size();
        ownedCount.push_back(0);
      }
      owner_[item] = part;
      ownedCount[part]++;
    }
    std::vector<std::size_t> ownedBegin(ownedCount.size() + 1, 0);
    for (std::size_t p = 0; p < ownedCount.size(); p++) ownedBegin[p + 1] = ownedBegin[p] + ownedCount[p];
    std::vector<std::size_t> owned(ownedBegin.back());
    std::vector<std::size_t> cursor(ownedBegin.begin(), ownedBegin.end() - 1);
    for (std::size_t item = 0; item < total; item++)
      if (owner_[item] != kNone) owned[cursor[owner_[item]]++] = item;

    // Lend each part the pinned points and held curves it names, and the points of those curves.
    std::vector<std::size_t> lentTo(total, kNone);
    items_.reserve(owned.size());
    for (std::size_t p = 0; p < ownedCount.size(); p++) {
      const std::size_t first = items_.size();
      items_.insert(items_.end(), owned.begin() + ownedBegin[p], owned.begin() + ownedBegin[p + 1]);
      auto lend = [&](std::size_t e) {
        if (joins[e] || lentTo[e] == p) return;
        lentTo[e] = p;
        items_.push_back(e);
      };
      for (std::size_t k = ownedBegin[p]; k < ownedBegin[p + 1]; k++) {
        named(owned[k], [&](std::size_t e) {
          if (joins[e]) return;
          lend(e);
          named(e, lend);
        });
      }
      if (items_.size() - first != ownedCount[p]) std::sort(items_.begin() + first, items_.end());
      begin_.push_back(items_.size());
    }
  }

  const SystemSpec& spec_;
  std::size_t start_[kKinds + 1] = {};
  sketch::IdIndex pinned_;
  sketch::IdIndex byId_;
  std::vector<std::size_t> owner_;
  std::vector<std::size_t> items_;  // the parts' items, one part after another
  std::vector<std::size_t> begin_;  // where each part starts in items_, then the end
};

// A part that holds no constraint, dimension or free arc writes no equation: every unknown it
// has stays where it starts (a dragged point at its target) and stays free.
bool writesNoEquation(const Partition& partition, std::span<const std::size_t> items) {
  for (std::size_t item : items) {
    const Kind k = partition.kindOf(item);
    if (k >= kConstraint || (k == kArc && partition.own(item))) return false;
  }
  return true;
}

SolveReport unknownsStayFree(const Partition& partition, const SystemSpec& sub) {
  SolveReport report;
  for (const PointSpec& p : sub.points) {
    const PointSpec* drag = nullptr;
    for (const PointSpec& d : sub.dragged)
      if (d.id == p.id) drag = &d;
    report.points.push_back({p.id, drag ? drag->u : p.u, drag ? drag->v : p.v});
    if (partition.pinned(p.id)) continue;
    report.dof += 2;
    if (sub.diagnostics) report.freePoints.push_back(p.id);
  }
  for (const CircleSpec& c : sub.circles) {
    report.circles.push_back({c.id, c.radius});
    if (c.radiusFixed) continue;
    report.dof += 1;
    if (sub.diagnostics) report.freeCircles.push_back(c.id);
  }
  return report;
}

// Hash and bitwise equality of whole part descriptions: the key of a solved part.
class SpecHash {
 public:
  void id(Id x) { fold(x); }
  void real(double x) { fold(std::bit_cast<std::uint64_t>(x)); }
  std::uint64_t value() const { return h_; }

 private:
  void fold(std::uint64_t x) { h_ = (h_ ^ x) * 0x100000001b3ull; }
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::uint64_t hashOf(const SystemSpec& s) {
  SpecHash h;
  h.id(s.points.size());
  for (const PointSpec& p : s.points) h.id(p.id), h.real(p.u), h.real(p.v);
  h.id(s.lines.size());
  for (const LineSpec& l : s.lines) h.id(l.id), h.id(l.a), h.id(l.b);
  h.id(s.circles.size());
  for (const CircleSpec& c : s.circles) h.id(c.id), h.id(c.centre), h.real(c.radius), h.id(c.radiusFixed);
  h.id(s.arcs.size());
  for (const ArcSpec& a : s.arcs) h.id(a.id), h.id(a.centre), h.id(a.start), h.id(a.end);
  h.id(s.cubics.size());
  for (const CubicSpec& c : s.cubics) h.id(c.id), h.id(c.start), h.id(c.control1), h.id(c.control2), h.id(c.end);
  h.id(s.constraints.size());
  for (const ConstraintSpec& c : s.constraints) h.id(c.id), h.id(static_cast<Id>(c.kind)), h.id(c.a), h.id(c.b), h.id(c.c);
  h.id(s.distances.size());
  for (const DistanceSpec& d : s.distances) h.id(d.id), h.id(d.a), h.id(d.b), h.real(d.value), h.id(d.toLine);
  h.id(s.angles.size());
  for (const AngleSpec& g : s.angles) h.id(g.id), h.id(g.a), h.id(g.b), h.real(g.degrees);
  h.id(s.pinned.size());
  for (Id id : s.pinned) h.id(id);
  h.id(s.dragged.size());
  for (const PointSpec& d : s.dragged) h.id(d.id), h.real(d.u), h.real(d.v);
  h.id(s.diagnostics);
  return h.value();
}

template <class T, class Same>
bool sameList(const std::vector<T>& a, const std::vector<T>& b, Same same) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++)
    if (!same(a[i], b[i])) return false;
  return true;
}

bool sameSpec(const SystemSpec& a, const SystemSpec& b) {
  auto point = [](const PointSpec& x, const PointSpec& y) {
    return x.id == y.id && sameBits(x.u, y.u) && sameBits(x.v, y.v);
  };
  return a.diagnostics == b.diagnostics && sameList(a.points, b.points, point) &&
         sameList(a.lines, b.lines,
                  [](const LineSpec& x, const LineSpec& y) { return x.id == y.id && x.a == y.a && x.b == y.b; }) &&
         sameList(a.circles, b.circles,
                  [](const CircleSpec& x, const CircleSpec& y) {
                    return x.id == y.id && x.centre == y.centre && sameBits(x.radius, y.radius) &&
                           x.radiusFixed == y.radiusFixed;
                  }) &&
         sameList(a.arcs, b.arcs,
                  [](const ArcSpec& x, const ArcSpec& y) {
                    return x.id == y.id && x.centre == y.centre && x.start == y.start && x.end == y.end;
                  }) &&
         sameList(a.cubics, b.cubics,
                  [](const CubicSpec& x, const CubicSpec& y) {
                    return x.id == y.id && x.start == y.start && x.control1 == y.control1 &&
                           x.control2 == y.control2 && x.end == y.end;
                  }) &&
         sameList(a.constraints, b.constraints,
                  [](const ConstraintSpec& x, const ConstraintSpec& y) {
                    return x.id == y.id && x.kind == y.kind && x.a == y.a && x.b == y.b && x.c == y.c;
                  }) &&
         sameList(a.distances, b.distances,
                  [](const DistanceSpec& x, const DistanceSpec& y) {
                    return x.id == y.id && x.a == y.a && x.b == y.b && sameBits(x.value, y.value) &&
                           x.toLine == y.toLine;
                  }) &&
         sameList(a.angles, b.angles,
                  [](const AngleSpec& x, const AngleSpec& y) {
                    return x.id == y.id && x.a == y.a && x.b == y.b && sameBits(x.degrees, y.degrees);
                  }) &&
         a.pinned == b.pinned && sameList(a.dragged, b.dragged, point);
}

// The reports of parts solved lately, by their whole description. A solve is a function of the
// description alone, so a part met again unchanged (every part a drawing command did not touch)
// takes its report from here, and a command costs what it adds rather than what the sketch
// holds. Only solved outcomes are kept: the search for the constraints of a conflict is bounded
// by time. Each thread keeps its own; an entry unused for a few solves is dropped.
class PartMemo {
 public:
  const SolveReport* find(const SystemSpec& sub, std::uint64_t hash) {
    auto [first, last] = entries_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (!sameSpec(it->second.spec, sub)) continue;
      it->second.used = solves_;
      return &it->second.report;
    }
    return nullptr;
  }
  void keep(SystemSpec sub, std::uint64_t hash, const SolveReport& report) {
    entries_.emplace(hash, Entry{std::move(sub), report, solves_});
  }
  void clear() { entries_.clear(); }
  std::uint64_t solvedParts = 0;
  // Ends one whole solve: entries left unused by the last few are dropped.
  void close() {
    ++solves_;
    std::erase_if(entries_, [&](const auto& e) { return e.second.used + kKeptSolves < solves_; });
  }

 private:
  // Enough for a solve and the freedom analysis of one sketch, and a second sketch, in turn.
  static constexpr std::uint64_t kKeptSolves = 4;
  struct Entry {
    SystemSpec spec;
    SolveReport report;
    std::uint64_t used = 0;
  };
  std::unordered_multimap<std::uint64_t, Entry> entries_;
  std::uint64_t solves_ = 0;
};

thread_local PartMemo partMemo;

// Solves one part into `fresh`, or finds its report in the memo; the report either way.
Result<const SolveReport*, Error> solvePart(SystemSpec& sub, bool retryInconsistent, SolveReport& fresh) {
  const std::uint64_t hash = hashOf(sub);
  if (const SolveReport* known = partMemo.find(sub, hash)) return known;
  ++partMemo.solvedParts;
  auto outcome = solve(sub, /*numericFirst=*/true);
  if (outcome.ok() && outcome->status == SolveStatus::Solved) {
    partMemo.keep(sub, hash, *outcome);
  } else if (retryInconsistent && !sub.diagnostics && outcome.ok() && outcome->status == SolveStatus::Inconsistent) {
    sub.diagnostics = true;
    outcome = solve(sub);
  }
  if (!outcome.ok()) return *outcome.error;
  fresh = std::move(*outcome);
  return &fresh;
}

int severity(SolveStatus s) {
  switch (s) {
    case SolveStatus::Solved: return 0;
    case SolveStatus::DidNotConverge: return 1;
    case SolveStatus::Inconsistent: return 2;
    default: return 3;
  }
}

}  // namespace

Result<SolveReport, Error> solveByParts(const SystemSpec& spec, bool retryInconsistent) {
  struct CloseMemo {
    ~CloseMemo() { partMemo.close(); }
  } closeMemo;
  const Partition partition(spec);
  // Refusals are those of the whole description, in its order: whenever a part is refused, or
  // the pins and drags (which no part checks as a whole) look wrong, the whole is checked.
  auto refusal = [&](Error partError) -> Error {
    auto whole = check(spec);
    return whole.ok() ? partError : *whole.error;
  };
  auto isPoint = [&](Id id) {
    const std::size_t e = partition.entity(id);
    return e != kNone && partition.kindOf(e) == kPoint;
  };
  bool screened = spec.dragged.size() <= 2;
  for (const PointSpec& d : spec.dragged) screened = screened && isPoint(d.id) && !partition.pinned(d.id);
  for (Id id : spec.pinned) screened = screened && isPoint(id);
  if (!screened) return refusal(makeError(ErrorCode::NotFound, "solver: pinned or dragged point is unknown"));

  SolveReport merged;
  std::vector<SolvedPoint> points(spec.points.size());
  std::vector<SolvedCircle> circles(spec.circles.size());
  for (std::size_t i = 0; i < spec.points.size(); i++) points[i] = {spec.points[i].id, spec.points[i].u, spec.points[i].v};
  for (std::size_t i = 0; i < spec.circles.size(); i++) circles[i] = {spec.circles[i].id, spec.circles[i].radius};
  std::vector<bool> isFree(partition.at(kConstraint, 0));  // by entity item

  struct Failure {
    std::size_t firstItem;
    std::vector<Id> failed;
    std::vector<Id> entities;  // when the solver names no constraint
  };
  std::vector<Failure> failures;

  SystemSpec sub;
  SolveReport fresh;
  for (std::size_t p = 0; p < partition.partCount(); p++) {
    const std::span<const std::size_t> items = partition.part(p);
    partition.describe(items, sub);
    // A part of one pinned point or held curve has nothing to solve; the ones that name
    // nothing else are not even parts.
    const SolveReport* solved = &fresh;
    if (writesNoEquation(partition, items)) {
      if (auto valid = check(sub); !valid.ok()) return refusal(*valid.error);
      fresh = unknownsStayFree(partition, sub);
    } else {
      auto outcome = solvePart(sub, retryInconsistent, fresh);
      if (!outcome.ok()) return refusal(*outcome.error);
      solved = *outcome;
    }
    const SolveReport& report = *solved;
    merged.dof += report.dof;
    if (severity(report.status) > severity(merged.status)) merged.status = report.status;
    if (report.status != SolveStatus::Solved) {
      // Parts are ordered by their first constraint or dimension, as the solver of the whole
      // would meet them.
      Failure f{items.front(), report.failed, {}};
      auto first = std::find_if(items.begin(), items.end(),
                                [&](std::size_t item) { return partition.kindOf(item) >= kConstraint; });
      if (first != items.end()) f.firstItem = *first;
      if (report.status == SolveStatus::Inconsistent && f.failed.empty())
        for (std::size_t item : items)
          if (partition.own(item) && partition.kindOf(item) < kConstraint) f.entities.push_back(partition.idOf(item));
      failures.push_back(std::move(f));
      continue;
    }
    // The report lists the part's points and circles in the order of its items.
    std::size_t nextPoint = 0, nextCircle = 0;
    for (std::size_t item : items) {
      const Kind k = partition.kindOf(item);
      if (k == kPoint) points[partition.local(item)] = report.points[nextPoint++];
      if (k == kCircle) circles[partition.local(item)] = report.circles[nextCircle++];
    }
    for (const std::vector<Id>* ids : {&report.freePoints, &report.freeCircles})
      for (Id id : *ids)
        if (const std::size_t e = partition.entity(id); e != kNone) isFree[e] = true;
  }

  if (merged.status != SolveStatus::Solved) {
    std::stable_sort(failures.begin(), failures.end(),
                     [](const Failure& a, const Failure& b) { return a.firstItem < b.firstItem; });
    for (Failure& f : failures) {
      merged.failed.insert(merged.failed.end(), f.failed.begin(), f.failed.end());
      merged.unnamedConflict.insert(merged.unnamedConflict.end(), f.entities.begin(), f.entities.end());
    }
    return merged;
  }
  merged.points = std::move(points);
  merged.circles = std::move(circles);
  if (spec.diagnostics) {
    for (std::size_t i = 0; i < spec.points.size(); i++)
      if (isFree[i]) merged.freePoints.push_back(spec.points[i].id);
    for (std::size_t i = 0; i < spec.circles.size(); i++)
      if (isFree[partition.at(kCircle, i)]) merged.freeCircles.push_back(spec.circles[i].id);
  }
  return merged;
}

void detail::forgetSolvedParts() { partMemo.clear(); }

std::uint64_t detail::partsSolved() { return partMemo.solvedParts; }

}  // namespace dulko::solver
