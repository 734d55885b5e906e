// Which features the next regeneration must rebuild. One marking follows, from each feature it
// lists, the parts mated onto that feature's part, the features that refer to it, and the later
// features that work on the bodies it touches. The walk keeps its own stack (timelines come
// from files and can chain thousands deep) and indexes the timeline once per call, so that
// marking every feature costs about as much as reading every reference once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/commands/command_kinds.h"
#include "doc/model/document.h"

namespace dulko::doc {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

using Keyed = std::pair<Id, std::size_t>;  // an id with a position or an index, ordered by id first

// The entries of `sorted` whose key is `key`.
std::pair<const Keyed*, const Keyed*> equalRange(const std::vector<Keyed>& sorted, Id key) {
  auto from = std::lower_bound(sorted.begin(), sorted.end(), Keyed{key, 0});
  auto to = from;
  while (to != sorted.end() && to->first == key) ++to;
  return {sorted.data() + (from - sorted.begin()), sorted.data() + (to - sorted.begin())};
}

// A face or edge pick: the feature reads the shape of the body it names.
bool readsBodyGeometry(const Ref& r) {
  return r.anchor != kNoId && r.anchorKind == AnchorKind::feature &&
         (r.selector == Selector::faceIndex || r.selector == Selector::edgeIndex);
}

class Marker {
 public:
  // A fresh marker walks from every id it is given, even one listed before: what an id reaches
  // depends on the document, and an undo or redo changes the document under earlier listings.
  // It still appends each id to the dirty list at most once.
  explicit Marker(Document& doc, bool fresh = false) : doc_(doc), features_(doc.features), fresh_(fresh) {
    index();
    if (fresh_) {
      inList_.insert(doc_.dirtyFeatures.begin(), doc_.dirtyFeatures.end());
      return;
    }
    for (Id id : doc_.dirtyFeatures) setListed(id);
  }

  // Lists `id` and everything its listing reaches, depth first as the marking rules read.
  void mark(Id id) {
    const std::size_t run = runOf(id);
    if (run == kNone ? !listOther(id) : !list(run)) return;
    push(id, run);
    walk();
  }

  // The same for the feature at a position of the timeline.
  void markAt(std::size_t pos) {
    const std::size_t run = idRun_[pos];
    if (run == kNone || !list(run)) return;
    push(byId_[run].first, run);
    walk();
  }

  // What `id` reaches, without listing `id` itself.
  void markReachOf(Id id) {
    const std::size_t run = runOf(id);
    if (run == kNone || !setRunListed(run)) return;
    push(id, run);
    walk();
  }

  // Lists every feature of each part that a mate places on `part`.
  void markPartsMatedTo(Id part) {
    if (part == kNoId) return;
    Frame root;
    root.part = part;
    root.last = Phase::mates;
    root.mark = buffer_.size();
    startMates(root);
    stack_.push_back(root);
    walk();
  }

  // The features of a part, in timeline order.
  void markPart(Id part) {
    auto [from, to] = equalRange(partLists_, part);
    if (from == to) return;
    const List list = lists_[from->second];
    for (std::size_t g = list.begin; g < list.end; ++g) markAt(entries_[g]);
  }

 private:
  enum class Phase : std::uint8_t { mates, referrers, downstream, done };

  // A run of positions, ascending, in `entries_`; the slot at `end` closes it.
  struct List {
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  // One listed id whose consequences are being drawn: the kinds of consequence in order, each a
  // lazy walk over the index. Referrers and cursors live in `buffer_` from `mark` on.
  struct Frame {
    std::size_t pos = kNone;  // the feature with the listed id; kNone when there is none
    Id part = kNoId;          // whose mates are followed
    Phase phase = Phase::mates;
    Phase last = Phase::downstream;
    std::size_t mate = 0;  // mates: the entries of matedBy_ left, and the entry in the current list
    std::size_t mateEnd = 0;
    std::size_t at = 0;
    std::size_t mark = 0;  // buffer_ size when the frame began
    std::size_t from = 0;  // the frame's slice of buffer_
    std::size_t to = 0;
  };

  void walk() {
    while (!stack_.empty()) {
      const std::size_t child = nextChild(stack_.back());
      if (child == kNone) {
        buffer_.resize(stack_.back().mark);
        stack_.pop_back();
        continue;
      }
      const std::size_t run = idRun_[child];
      if (run != kNone && list(run)) push(byId_[run].first, run);
    }
  }

  // `run` is the id's first entry in byId_, kNone when no feature has the id.
  void push(Id id, std::size_t run) {
    Frame frame;
    frame.mark = buffer_.size();
    if (run == kNone) {
      // No feature has the id: only what refers to it.
      frame.phase = Phase::referrers;
      frame.last = Phase::referrers;
      startReferrers(frame, id, kNone);
    } else {
      frame.pos = byId_[run].second;  // the first feature with the id
      frame.part = features_[frame.pos].part;
      startMates(frame);
    }
    stack_.push_back(frame);
  }

  std::size_t runOf(Id id) const {
    auto [from, to] = equalRange(byId_, id);
    return from == to ? kNone : static_cast<std::size_t>(from - byId_.data());
  }

  // Appends the id of a run (or one no feature has) to the dirty list; false when it was there
  // already (or is 0).
  bool list(std::size_t run) {
    if (!setRunListed(run)) return false;
    append(byId_[run].first);
    return true;
  }

  bool listOther(Id id) {
    if (id == kNoId || !listedOther_.insert(id).second) return false;
    append(id);
    return true;
  }

  void append(Id id) {
    if (!fresh_ || inList_.insert(id).second) doc_.dirtyFeatures.push_back(id);
  }

  bool setRunListed(std::size_t run) {
    if (listedAt_[byId_[run].second]) return false;
    for (std::size_t k = run; k < byId_.size() && byId_[k].first == byId_[run].first; ++k) {
      const std::size_t pos = byId_[k].second;
      listedAt_[pos] = 1;
      for (std::size_t m = memberStart_[pos]; m < memberStart_[pos + 1]; ++m) skip_[members_[m]] = members_[m] + 1;
    }
    return true;
  }

  void setListed(Id id) {
    if (id == kNoId) return;
    const std::size_t run = runOf(id);
    if (run == kNone) {
      listedOther_.insert(id);
    } else {
      setRunListed(run);
    }
  }

  void startMates(Frame& f) {
    auto [from, to] = f.part != kNoId ? equalRange(matedBy_, f.part) : std::pair<const Keyed*, const Keyed*>{};
    f.mate = from != nullptr ? static_cast<std::size_t>(from - matedBy_.data()) : 0;
    f.mateEnd = to != nullptr ? static_cast<std::size_t>(to - matedBy_.data()) : 0;
    f.at = f.mate < f.mateEnd ? lists_[matedBy_[f.mate].second].begin : 0;
  }

  // Features other than F (at `f.pos`) with a reference anchored on `id`, and, when F is a
  // sketch, those with a sketch-entity reference to one of its lines, arcs or cubics.
  void startReferrers(Frame& f, Id id, std::size_t run) {
    buffer_.resize(f.mark);
    f.from = buffer_.size();
    auto add = [this](const std::vector<Keyed>& sorted, Id key) {
      auto [from, to] = equalRange(sorted, key);
      for (const Keyed* k = from; k != to; ++k) buffer_.push_back(k->second);
    };
    if (run == kNone) {
      add(byAnchor_, id);
    } else {
      for (std::size_t k = anchorFrom_[run]; k < anchorTo_[run]; ++k) buffer_.push_back(byAnchor_[k].second);
    }
    // Only when some feature names a sketch curve are the sketch's curves looked up: a sketch can
    // hold many, and an undo walks from it once per record.
    if (f.pos != kNone && !byEntity_.empty()) {
      if (const Sketch* s = features_[f.pos].sketch()) {
        for (const SketchLine& c : s->lines) add(byEntity_, c.id);
        for (const SketchArc& c : s->arcs) add(byEntity_, c.id);
        for (const SketchCubic& c : s->cubics) add(byEntity_, c.id);
      }
    }
    auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(f.from);
    std::sort(first, buffer_.end());
    buffer_.erase(std::unique(first, buffer_.end()), buffer_.end());
    if (f.pos != kNone) buffer_.erase(std::remove(first, buffer_.end(), f.pos), buffer_.end());
    f.to = buffer_.size();
    f.at = f.from;
  }

  // Cursors (entry, end of its list) over the later features that each body of F reaches.
  void startDownstream(Frame& f) {
    buffer_.resize(f.mark);
    f.from = buffer_.size();
    for (std::size_t t = touchedStart_[f.pos]; t < touchedStart_[f.pos + 1]; ++t) {
      auto [from, to] = equalRange(bodyLists_, touched_[t]);
      if (from == to) continue;
      const List list = lists_[from->second];
      const auto first = std::upper_bound(entries_.begin() + static_cast<std::ptrdiff_t>(list.begin),
                                          entries_.begin() + static_cast<std::ptrdiff_t>(list.end), f.pos);
      buffer_.push_back(static_cast<std::size_t>(first - entries_.begin()));
      buffer_.push_back(list.end);
    }
    // A body a mate seats on places a whole part, earlier features of it included.
    for (std::size_t t = touchedStart_[f.pos]; t < touchedStart_[f.pos + 1]; ++t) {
      auto [from, to] = equalRange(seatBy_, touched_[t]);
      for (const Keyed* k = from; k != to; ++k) {
        buffer_.push_back(lists_[k->second].begin);
        buffer_.push_back(lists_[k->second].end);
      }
    }
    f.to = buffer_.size();
  }

  std::size_t nextChild(Frame& f) {
    while (true) {
      switch (f.phase) {
        case Phase::mates:
          while (f.mate < f.mateEnd) {
            const List list = lists_[matedBy_[f.mate].second];
            f.at = nextUnlisted(f.at);
            if (f.at < list.end) return entries_[f.at];
            if (++f.mate < f.mateEnd) f.at = lists_[matedBy_[f.mate].second].begin;
          }
          break;
        case Phase::referrers:
          while (f.at < f.to) {
            const std::size_t pos = buffer_[f.at++];
            if (!listedAt_[pos]) return pos;
          }
          break;
        case Phase::downstream: {
          std::size_t best = kNone;
          for (std::size_t c = f.from; c < f.to; c += 2) {
            buffer_[c] = nextUnlisted(buffer_[c]);
            if (buffer_[c] < buffer_[c + 1]) best = std::min(best, entries_[buffer_[c]]);
          }
          if (best != kNone) return best;
          break;
        }
        case Phase::done: return kNone;
      }
      if (f.phase == f.last) {
        f.phase = Phase::done;
      } else if (f.phase == Phase::mates) {
        f.phase = Phase::referrers;
        startReferrers(f, features_[f.pos].id, idRun_[f.pos]);
      } else {
        f.phase = Phase::downstream;
        startDownstream(f);
      }
    }
  }

  // The first entry at or after `g` whose feature is not listed yet (its list's closing slot
  // when none is left). Listed entries are skipped by pointers shortened on the way.
  std::size_t nextUnlisted(std::size_t g) {
    std::size_t root = g;
    while (skip_[root] != root) root = skip_[root];
    while (skip_[g] != root) {
      const std::size_t next = skip_[g];
      skip_[g] = root;
      g = next;
    }
    return root;
  }

  // Lays the (key, position) pairs out as one list per key, keys ascending.
  void makeLists(std::vector<Keyed>& pairs, std::vector<Keyed>& keyed) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const Keyed& a, const Keyed& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < pairs.size();) {
      List list;
      list.begin = entries_.size();
      const Id key = pairs[i].first;
      for (; i < pairs.size() && pairs[i].first == key; ++i) {
        if (entries_.size() == list.begin || entries_.back() != pairs[i].second) entries_.push_back(pairs[i].second);
      }
      list.end = entries_.size();
      entries_.push_back(kNone);
      keyed.emplace_back(key, lists_.size());
      lists_.push_back(list);
    }
  }

  void index() {
    const std::size_t n = features_.size();
    listedAt_.assign(n, 0);
    touchedStart_.assign(n + 1, 0);
    std::vector<Keyed> partPairs, bodyPairs;
    std::vector<Ref> refs;
    std::vector<Id> bodies;
    byId_.reserve(n);
    partPairs.reserve(n);
    for (std::size_t pos = 0; pos < n; ++pos) {
      const Feature& g = features_[pos];
      touchedStart_[pos] = touched_.size();
      // A feature with id 0 can never be listed: it is left out of every list.
      if (g.id == kNoId) continue;
      byId_.emplace_back(g.id, pos);
      refs.clear();
      g.collectRefs(refs);
      for (const Ref& r : refs) {
        if (r.anchor == kNoId) continue;
        byAnchor_.emplace_back(r.anchor, pos);
        if (r.anchorKind == AnchorKind::sketchEntity) byEntity_.emplace_back(r.anchor, pos);
      }
      partPairs.emplace_back(g.part, pos);
      bodies.clear();
      g.collectTouchedBodies(bodies);
      std::sort(bodies.begin(), bodies.end());
      bodies.erase(std::unique(bodies.begin(), bodies.end()), bodies.end());
      touched_.insert(touched_.end(), bodies.begin(), bodies.end());
      // A later feature is reached through the bodies it touches (a sketch touches none) and
      // through every body one of whose faces or edges it reads: a host face, a plane side, a
      // canvas face, the object an extrude stops at, a mirror plane, a fillet's edges.
      if (!g.sketch()) {
        for (Id body : bodies) bodyPairs.emplace_back(body, pos);
      }
      for (const Ref& r : refs) {
        if (readsBodyGeometry(r)) bodyPairs.emplace_back(r.anchor, pos);
      }
    }
    touchedStart_[n] = touched_.size();
    std::sort(byId_.begin(), byId_.end());
    for (auto* sorted : {&byAnchor_, &byEntity_}) {
      std::sort(sorted->begin(), sorted->end());
      sorted->erase(std::unique(sorted->begin(), sorted->end()), sorted->end());
    }
    // Per position its id's run, and per run the references anchored on the id: one merge of
    // the two sorted lists instead of a search per feature.
    idRun_.assign(n, kNone);
    anchorFrom_.assign(byId_.size(), 0);
    anchorTo_.assign(byId_.size(), 0);
    for (std::size_t k = 0, a = 0; k < byId_.size();) {
      const Id id = byId_[k].first;
      std::size_t end = k;
      while (end < byId_.size() && byId_[end].first == id) idRun_[byId_[end++].second] = k;
      while (a < byAnchor_.size() && byAnchor_[a].first < id) ++a;
      anchorFrom_[k] = a;
      while (a < byAnchor_.size() && byAnchor_[a].first == id) ++a;
      anchorTo_[k] = a;
      k = end;
    }
    makeLists(partPairs, partLists_);
    makeLists(bodyPairs, bodyLists_);

    skip_.resize(entries_.size());
    for (std::size_t g = 0; g < skip_.size(); ++g) skip_[g] = g;
    // Each position's entries in the lists, to drop them once it is listed.
    memberStart_.assign(n + 1, 0);
    for (std::size_t pos : entries_) {
      if (pos != kNone) ++memberStart_[pos + 1];
    }
    for (std::size_t pos = 0; pos < n; ++pos) memberStart_[pos + 1] += memberStart_[pos];
    members_.resize(memberStart_[n]);
    std::vector<std::size_t> filled(memberStart_.begin(), memberStart_.end() - 1);
    for (std::size_t g = 0; g < entries_.size(); ++g) {
      if (entries_[g] != kNone) members_[filled[entries_[g]]++] = g;
    }

    // Mates, by the part of their fixed face: the list of each moved part, in mate order.
    for (const Relation& r : doc_.relations) {
      auto [fixedFrom, fixedTo] = equalRange(byId_, r.fixed.anchor);
      auto [movedFrom, movedTo] = equalRange(byId_, r.moved.anchor);
      if (fixedFrom == fixedTo || movedFrom == movedTo) continue;
      const Id fixedPart = features_[fixedFrom->second].part;
      const Id movedPart = features_[movedFrom->second].part;
      if (movedPart == kNoId || movedPart == fixedPart) continue;
      const std::size_t movedList = equalRange(partLists_, movedPart).first->second;
      matedBy_.emplace_back(fixedPart, movedList);
      // Both seats are read as the whole timeline leaves them: whatever changes either seat's
      // body, wherever it stands, moves the placed part.
      seatBy_.emplace_back(r.fixed.anchor, movedList);
      seatBy_.emplace_back(r.moved.anchor, movedList);
      // The placed part's own face is seated too: on undo and redo, where a feature of the part
      // can come back or go, any of them reaches the whole part.
      if (fresh_) matedBy_.emplace_back(movedPart, movedList);
    }
    std::stable_sort(matedBy_.begin(), matedBy_.end(),
                     [](const Keyed& a, const Keyed& b) { return a.first < b.first; });
    std::sort(seatBy_.begin(), seatBy_.end());
    seatBy_.erase(std::unique(seatBy_.begin(), seatBy_.end()), seatBy_.end());
  }

  Document& doc_;
  const std::vector<Feature>& features_;
  const bool fresh_;
  std::unordered_set<Id> inList_;  // fresh only: the ids the dirty list holds
  std::vector<Keyed> byId_;      // (id, position): equal ids side by side
  std::vector<std::size_t> idRun_;  // position -> first entry of its id in byId_; kNone for id 0
  std::vector<std::size_t> anchorFrom_, anchorTo_;  // run -> its references in byAnchor_
  std::vector<char> listedAt_;   // per position
  std::unordered_set<Id> listedOther_;  // listed ids that no feature has
  std::vector<Keyed> byAnchor_;  // (anchor, position) of every reference
  std::vector<Keyed> byEntity_;  // the same for sketch-entity references
  std::vector<std::size_t> touchedStart_;  // position -> its run in touched_
  std::vector<Id> touched_;                // bodies, ascending per position
  std::vector<std::size_t> entries_;       // the lists, one after another
  std::vector<std::size_t> skip_;          // per entry: itself, or a later entry to try
  std::vector<List> lists_;
  std::vector<Keyed> partLists_;  // (part, list)
  std::vector<Keyed> bodyLists_;  // (body, list): the later features a body reaches
  std::vector<std::size_t> memberStart_, members_;  // position -> its entries
  std::vector<Keyed> matedBy_;  // (fixed part, list of a moved part), in mate order per part
  std::vector<Keyed> seatBy_;   // (a seat's body, list of the part its mate places)
  std::vector<Frame> stack_;
  std::vector<std::size_t> buffer_;
};

}  // namespace

bool Document::marksOnlyItself(Id id) const {
  if (id < freshFloor_ || features.empty() || features.back().id != id) return false;
  if (featureIndexOf(id) != features.size() - 1) return false;
  const Id part = features.back().part;
  std::vector<Id> touched;
  features.back().collectTouchedBodies(touched);
  auto seats = [&touched](const Relation& r) {
    return std::any_of(touched.begin(), touched.end(),
                       [&r](Id body) { return body == r.moved.anchor || body == r.fixed.anchor; });
  };
  for (const Relation& r : relations) {
    const Feature* fixed = feature(r.fixed.anchor);
    if (fixed != nullptr && fixed->part == part) return false;
    if (seats(r)) return false;
  }
  return true;
}

void Document::markFeatureDirty(Id id) {
  if (id == kNoId || isDirty(id)) return;
  // The common case of a new feature needs no index of the whole timeline.
  if (marksOnlyItself(id)) {
    dirtyFeatures.push_back(id);
    return;
  }
  Marker(*this).mark(id);
}

void Document::markPartsMatedTo(Id part) {
  if (part == kNoId) return;
  Marker(*this).markPartsMatedTo(part);
}

void Document::markSymbolDirty(Id symbol) { markSymbolWith(symbol, false); }

void Document::markSymbolWith(Id symbol, bool fresh) {
  if (symbol == kNoId) return;
  std::vector<Id> reached = symbols.transitiveDependents(symbol);
  const std::unordered_set<Id> affected(reached.begin(), reached.end());
  auto hit = [&affected](Id id) { return id != kNoId && affected.contains(id); };
  // The timeline is indexed only once something is to be marked.
  std::optional<Marker> marker;
  auto marking = [&]() -> Marker& {
    if (!marker) marker.emplace(*this, fresh);
    return *marker;
  };
  std::vector<Id> owned;
  for (std::size_t i = 0; i < features.size(); ++i) {
    owned.clear();
    features[i].collectOwnedDimensions(owned);
    if (std::any_of(owned.begin(), owned.end(), hit)) marking().markAt(i);
  }
  for (const Part& p : parts) {
    if (hit(p.offsetX) || hit(p.offsetY) || hit(p.offsetZ) || hit(p.rotateX) || hit(p.rotateY) || hit(p.rotateZ)) {
      marking().markPart(p.id);
    }
  }
  for (const Relation& r : relations) {
    if (!hit(r.offset)) continue;
    if (const Feature* moved = feature(r.moved.anchor)) marking().markPart(moved->part);
  }
}

void Document::markEverythingDirty() {
  Marker marker(*this);
  for (std::size_t i = 0; i < features.size(); ++i) marker.markAt(i);
}

namespace {

// The kinds whose marking reads the symbol table only (body and feature names reach nothing).
bool marksBySymbol(CommandKind kind) {
  const CommandKindInfo* info = commandKindInfo(kind);
  return !info || info->group == KindGroup::symbols || kind == CommandKind::RenameBody ||
         kind == CommandKind::SetBodyMaterial || kind == CommandKind::RenameFeature;
}

// Kinds that leave unchanged what any feature reaches: the features, their references and
// touched bodies, the curves of sketches and the mates. What their rule marks is the same on
// both sides of them, so one side is enough.
bool keepsReach(CommandKind kind) {
  switch (kind) {
    case CommandKind::SketchAddPoint:
    case CommandKind::SketchAddCircle:
    case CommandKind::SketchAddCircleFree:
    case CommandKind::SketchAddConstraint:
    case CommandKind::SketchAddDimension:
    case CommandKind::SketchSetConstruction:
    case CommandKind::SketchSetPositions:
    case CommandKind::SketchReverseArc:
    case CommandKind::SketchAddText:
    case CommandKind::SketchSetText:
    case CommandKind::SetFeatureSuppressed:
    case CommandKind::CreatePart:
    case CommandKind::RenamePart:
    case CommandKind::ActivatePart:
    case CommandKind::SetPartFrame:
    case CommandKind::SetRelationSuppressed:
    case CommandKind::SetRelationOffset: return true;
    default: return marksBySymbol(kind);
  }
}

}  // namespace

void Document::markDirtyFor(const Command& command, Id subject) { markByRule(command, subject, false); }

// The side without the command is marked only for kinds that change what features reach: there a
// sketch curve, a pick, a host, a part or a mate the command took away may still reach features.
// A deleted feature is there, and it and what it reaches are marked (the later features on its
// bodies, which the rule on the other side cannot see).
void Document::markAcross(const Command& command, Id subject, bool withCommand) {
  if (!withCommand && keepsReach(command.kind)) return;
  if (command.kind == CommandKind::DeleteFeature && !withCommand) {
    Marker(*this, true).mark(subject);
    return;
  }
  markByRule(command, subject, true);
}

void Document::markReachOf(Id id) { Marker(*this, true).markReachOf(id); }

void Document::markByRule(const Command& command, Id subject, bool fresh) {
  switch (command.kind) {
    case CommandKind::DeleteFeature: {
      Marker marker(*this, fresh);
      for (std::size_t i = 0; i < features.size(); ++i) {
        if (features[i].state == FeatureState::failed) marker.markAt(i);
      }
      for (std::size_t i = 0; i < features.size(); ++i) {
        const Sketch* s = features[i].sketch();
        if (s != nullptr && s->face.anchor != kNoId) marker.markAt(i);
      }
      return;
    }
    case CommandKind::CreatePart:
    case CommandKind::RenamePart:
    case CommandKind::ActivatePart: return;
    case CommandKind::DeletePart:
    case CommandKind::DeleteRelation: markEverythingDirty(); return;
    case CommandKind::SetPartFrame:
    case CommandKind::DuplicatePart: Marker(*this, fresh).markPart(subject); return;
    case CommandKind::CreateMate:
    case CommandKind::SetRelationSuppressed:
    case CommandKind::SetRelationOffset: {
      const Relation* r = relation(subject);
      if (r == nullptr) return;
      if (const Feature* moved = feature(r->moved.anchor)) Marker(*this, fresh).markPart(moved->part);
      return;
    }
    default: break;
  }
  if (marksBySymbol(command.kind)) {
    markSymbolWith(subject, fresh);
  } else if (!fresh) {
    markFeatureDirty(subject);
  } else if (subject != kNoId) {
    Marker(*this, true).mark(subject);
  }
}

void Document::failDependentsOf(Id id, std::vector<SavedState>& saved) {
  std::vector<Ref> refs;
  for (Feature& p : features) {
    refs.clear();
    p.collectRefs(refs);
    const bool refers = std::any_of(refs.begin(), refs.end(), [id](const Ref& r) { return r.anchor == id; });
    if (!refers) continue;
    saved.push_back(SavedState{p.id, p.state, p.failure});
    p.state = FeatureState::failed;
    p.failure = "lost reference";
  }
}

}  // namespace dulko::doc
