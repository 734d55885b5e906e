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
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/document.h"

namespace dulko::doc {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

class Marker {
 public:
  explicit Marker(Document& doc) : doc_(doc), features_(doc.features) {
    index();
    for (Id id : doc_.dirtyFeatures) {
      if (listed_.insert(id).second) dropFromLists(id);
    }
  }

  // Lists `id` and everything its listing reaches, depth first as the marking rules read.
  void mark(Id id) {
    if (!list(id)) return;
    walk(expand(id));
  }

  // Lists every feature of each part that a mate places on `part`.
  void markPartsMatedTo(Id part) {
    if (part == kNoId) return;
    Frame root;
    root.part = part;
    root.last = Phase::mates;
    walk(std::move(root));
  }

  // The features of a part, in timeline order.
  void markPart(Id part) {
    auto it = partList_.find(part);
    if (it == partList_.end()) return;
    for (std::size_t pos : lists_[it->second]) mark(features_[pos].id);
  }

 private:
  enum class Phase : std::uint8_t { mates, referrers, downstream, done };

  // One listed feature whose consequences are being drawn: the kinds of consequence in order,
  // each a lazy walk over the index.
  struct Frame {
    std::size_t pos = kNone;  // the feature with the listed id; kNone when there is none
    Id part = kNoId;          // whose mates are followed
    Phase phase = Phase::mates;
    Phase last = Phase::downstream;
    std::size_t mate = 0;  // mates: entry of matedBy_[part], and the position within its list
    std::size_t at = 0;
    bool built = false;                  // referrers or downstream cursors gathered
    std::vector<std::size_t> referrers;  // positions, ascending
    std::vector<std::pair<std::size_t, std::size_t>> cursors;  // downstream: (list, index)
  };

  void walk(Frame first) {
    std::vector<Frame> stack;
    stack.push_back(std::move(first));
    while (!stack.empty()) {
      const std::size_t child = nextChild(stack.back());
      if (child == kNone) {
        stack.pop_back();
        continue;
      }
      const Id id = features_[child].id;
      if (list(id)) stack.push_back(expand(id));
    }
  }

  // Appends `id` to the dirty list; false when it was there already (or is 0).
  bool list(Id id) {
    if (id == kNoId || !listed_.insert(id).second) return false;
    doc_.dirtyFeatures.push_back(id);
    dropFromLists(id);
    return true;
  }

  Frame expand(Id id) {
    Frame frame;
    auto it = first_.find(id);
    if (it == first_.end()) {
      frame.phase = Phase::referrers;  // no feature: only what refers to the id
      frame.last = Phase::referrers;
      frame.referrers = referrersOf(id, kNone);
      frame.built = true;
      return frame;
    }
    frame.pos = it->second;
    frame.part = features_[frame.pos].part;
    return frame;
  }

  std::size_t nextChild(Frame& f) {
    while (true) {
      switch (f.phase) {
        case Phase::mates: {
          auto it = f.part != kNoId ? matedBy_.find(f.part) : matedBy_.end();
          if (it != matedBy_.end()) {
            const std::vector<std::size_t>& lists = it->second;
            while (f.mate < lists.size()) {
              const std::size_t at = nextUnlisted(lists[f.mate], f.at);
              if (at < lists_[lists[f.mate]].size()) {
                f.at = at;
                return lists_[lists[f.mate]][at];
              }
              ++f.mate;
              f.at = 0;
            }
          }
          break;
        }
        case Phase::referrers: {
          if (!f.built) {
            f.referrers = referrersOf(features_[f.pos].id, f.pos);
            f.built = true;
          }
          while (f.at < f.referrers.size()) {
            const std::size_t pos = f.referrers[f.at++];
            if (!listed_.contains(features_[pos].id)) return pos;
          }
          break;
        }
        case Phase::downstream: {
          if (!f.built) {
            f.cursors = downstreamCursors(f.pos);
            f.built = true;
          }
          std::size_t best = kNone;
          for (auto& [list, at] : f.cursors) {
            at = nextUnlisted(list, at);
            if (at < lists_[list].size()) best = std::min(best, lists_[list][at]);
          }
          if (best != kNone) return best;
          break;
        }
        case Phase::done: return kNone;
      }
      f.phase = f.phase == f.last ? Phase::done : static_cast<Phase>(static_cast<int>(f.phase) + 1);
      f.at = 0;
      f.built = false;
    }
  }

  // Features other than the one at `self` with a reference anchored on `id`, and, when `id` is
  // a sketch, those with a sketch-entity reference to one of its lines, arcs or cubics.
  std::vector<std::size_t> referrersOf(Id id, std::size_t self) const {
    std::vector<std::size_t> out;
    auto add = [&out](const std::unordered_map<Id, std::vector<std::size_t>>& map, Id key) {
      auto it = map.find(key);
      if (it != map.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    };
    add(byAnchor_, id);
    if (self != kNone) {
      if (const Sketch* s = features_[self].sketch()) {
        for (const SketchLine& c : s->lines) add(byEntity_, c.id);
        for (const SketchArc& c : s->arcs) add(byEntity_, c.id);
        for (const SketchCubic& c : s->cubics) add(byEntity_, c.id);
      }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (self != kNone) out.erase(std::remove(out.begin(), out.end(), self), out.end());
    return out;
  }

  // Cursors over the later features that each body of the feature at `pos` reaches.
  std::vector<std::pair<std::size_t, std::size_t>> downstreamCursors(std::size_t pos) const {
    std::vector<std::pair<std::size_t, std::size_t>> cursors;
    for (Id body : touched_[pos]) {
      auto it = bodyList_.find(body);
      if (it == bodyList_.end()) continue;
      const std::vector<std::size_t>& list = lists_[it->second];
      const auto from = std::upper_bound(list.begin(), list.end(), pos) - list.begin();
      cursors.emplace_back(it->second, static_cast<std::size_t>(from));
    }
    return cursors;
  }

  // The first entry at or after `at` of a list whose feature is not listed yet (the list's size
  // when none is left). Listed entries are skipped by pointers that are shortened on the way.
  std::size_t nextUnlisted(std::size_t list, std::size_t at) {
    std::vector<std::size_t>& skip = skip_[list];
    std::size_t root = at;
    while (skip[root] != root) root = skip[root];
    while (skip[at] != root) {
      const std::size_t next = skip[at];
      skip[at] = root;
      at = next;
    }
    return root;
  }

  void dropFromLists(Id id) {
    auto it = first_.find(id);
    if (it == first_.end()) return;
    for (std::size_t pos = it->second; pos != kNone; pos = sameId_[pos]) {
      for (auto [list, at] : memberships_[pos]) skip_[list][at] = at + 1;
    }
  }

  std::size_t newList() {
    lists_.emplace_back();
    return lists_.size() - 1;
  }

  void addTo(std::size_t list, std::size_t pos) {
    std::vector<std::size_t>& entries = lists_[list];
    if (!entries.empty() && entries.back() == pos) return;
    memberships_[pos].emplace_back(list, entries.size());
    entries.push_back(pos);
  }

  void index() {
    const std::size_t n = features_.size();
    sameId_.assign(n, kNone);
    touched_.resize(n);
    memberships_.resize(n);
    std::unordered_map<Id, std::size_t> lastOfId;
    std::vector<Ref> refs;
    for (std::size_t pos = 0; pos < n; ++pos) {
      const Feature& g = features_[pos];
      // A feature with id 0 can never be listed: it is left out of every list.
      if (g.id == kNoId) continue;
      if (auto [it, fresh] = lastOfId.try_emplace(g.id, pos); fresh) {
        first_.emplace(g.id, pos);
      } else {
        sameId_[it->second] = pos;
        it->second = pos;
      }

      refs.clear();
      g.collectRefs(refs);
      for (const Ref& r : refs) {
        std::vector<std::size_t>& users = byAnchor_[r.anchor];
        if (users.empty() || users.back() != pos) users.push_back(pos);
        if (r.anchorKind == AnchorKind::sketchEntity) {
          std::vector<std::size_t>& entityUsers = byEntity_[r.anchor];
          if (entityUsers.empty() || entityUsers.back() != pos) entityUsers.push_back(pos);
        }
      }

      auto partIt = partList_.try_emplace(g.part, kNone).first;
      if (partIt->second == kNone) partIt->second = newList();
      addTo(partIt->second, pos);

      std::vector<Id>& bodies = touched_[pos];
      g.collectTouchedBodies(bodies);
      std::sort(bodies.begin(), bodies.end());
      bodies.erase(std::unique(bodies.begin(), bodies.end()), bodies.end());
      // A later sketch is reached through the body its host face lies on, any other feature
      // through the bodies it touches.
      auto reach = [&](Id body) {
        auto bodyIt = bodyList_.try_emplace(body, kNone).first;
        if (bodyIt->second == kNone) bodyIt->second = newList();
        addTo(bodyIt->second, pos);
      };
      if (const Sketch* s = g.sketch()) {
        if (s->face.anchor != kNoId) reach(s->face.anchor);
      } else {
        for (Id body : bodies) reach(body);
      }
    }
    skip_.resize(lists_.size());
    for (std::size_t l = 0; l < lists_.size(); ++l) {
      skip_[l].resize(lists_[l].size() + 1);
      for (std::size_t i = 0; i < skip_[l].size(); ++i) skip_[l][i] = i;
    }

    // Mates, by the part of their fixed face: the part list of each moved part, in mate order.
    for (const Relation& r : doc_.relations) {
      auto fixed = first_.find(r.fixed.anchor);
      auto moved = first_.find(r.moved.anchor);
      if (fixed == first_.end() || moved == first_.end()) continue;
      const Id fixedPart = features_[fixed->second].part;
      const Id movedPart = features_[moved->second].part;
      if (movedPart == kNoId || movedPart == fixedPart) continue;
      matedBy_[fixedPart].push_back(partList_.at(movedPart));
    }
  }

  Document& doc_;
  const std::vector<Feature>& features_;
  std::unordered_set<Id> listed_;
  std::unordered_map<Id, std::size_t> first_;  // id -> first position
  std::vector<std::size_t> sameId_;            // position -> next position with the same id
  std::unordered_map<Id, std::vector<std::size_t>> byAnchor_;  // anchor -> positions referring
  std::unordered_map<Id, std::vector<std::size_t>> byEntity_;  // sketch entity -> positions
  std::vector<std::vector<Id>> touched_;                        // position -> bodies, ascending
  // Position lists (ascending) with their skip pointers: one per part, one per reached body.
  std::vector<std::vector<std::size_t>> lists_;
  std::vector<std::vector<std::size_t>> skip_;
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> memberships_;  // position -> (list, index)
  std::unordered_map<Id, std::size_t> partList_;
  std::unordered_map<Id, std::size_t> bodyList_;
  std::unordered_map<Id, std::vector<std::size_t>> matedBy_;  // fixed part -> moved parts' lists
};

}  // namespace

void Document::markFeatureDirty(Id id) {
  if (id == kNoId || isDirty(id)) return;
  Marker(*this).mark(id);
}

void Document::markPartsMatedTo(Id part) {
  if (part == kNoId) return;
  Marker(*this).markPartsMatedTo(part);
}

void Document::markSymbolDirty(Id symbol) {
  if (symbol == kNoId) return;
  std::vector<Id> reached = symbols.transitiveDependents(symbol);
  const std::unordered_set<Id> affected(reached.begin(), reached.end());
  auto hit = [&affected](Id id) { return id != kNoId && affected.contains(id); };
  Marker marker(*this);
  std::vector<Id> owned;
  for (std::size_t i = 0; i < features.size(); ++i) {
    owned.clear();
    features[i].collectOwnedDimensions(owned);
    if (std::any_of(owned.begin(), owned.end(), hit)) marker.mark(features[i].id);
  }
  for (const Part& p : parts) {
    if (hit(p.offsetX) || hit(p.offsetY) || hit(p.offsetZ) || hit(p.rotateX) || hit(p.rotateY) || hit(p.rotateZ)) {
      marker.markPart(p.id);
    }
  }
  for (const Relation& r : relations) {
    if (!hit(r.offset)) continue;
    if (const Feature* moved = feature(r.moved.anchor)) marker.markPart(moved->part);
  }
}

void Document::markEverythingDirty() {
  Marker marker(*this);
  for (std::size_t i = 0; i < features.size(); ++i) marker.mark(features[i].id);
}

void Document::markDirtyFor(const Command& command, Id subject) {
  switch (command.kind) {
    case CommandKind::DeleteFeature: {
      Marker marker(*this);
      for (std::size_t i = 0; i < features.size(); ++i) {
        if (features[i].state == FeatureState::failed) marker.mark(features[i].id);
      }
      for (std::size_t i = 0; i < features.size(); ++i) {
        const Sketch* s = features[i].sketch();
        if (s != nullptr && s->face.anchor != kNoId) marker.mark(features[i].id);
      }
      return;
    }
    case CommandKind::CreatePart:
    case CommandKind::RenamePart:
    case CommandKind::ActivatePart: return;
    case CommandKind::DeletePart:
    case CommandKind::DeleteRelation: markEverythingDirty(); return;
    case CommandKind::SetPartFrame:
    case CommandKind::DuplicatePart: Marker(*this).markPart(subject); return;
    case CommandKind::CreateMate:
    case CommandKind::SetRelationSuppressed:
    case CommandKind::SetRelationOffset: {
      const Relation* r = relation(subject);
      if (r == nullptr) return;
      if (const Feature* moved = feature(r->moved.anchor)) Marker(*this).markPart(moved->part);
      return;
    }
    default: break;
  }
  const auto kind = static_cast<int>(command.kind);
  const bool symbolKind = kind <= static_cast<int>(CommandKind::DeleteDimension) ||
                          command.kind == CommandKind::RenameBody || command.kind == CommandKind::SetBodyMaterial ||
                          command.kind == CommandKind::RenameFeature || kind >= kCommandKindCount;
  if (symbolKind) {
    markSymbolDirty(subject);
  } else {
    markFeatureDirty(subject);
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
