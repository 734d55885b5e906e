/*
 * Takes a command back by applying the Inverse kept for it to the document's lists and its symbol
 * table. keepMoved fills in the part of an Inverse that records positions and radii shifted by a
 * solve, and applyInverse plays an Inverse back. It first handles the kinds that need no existing
 * target, then looks up the feature, part or relation for the others, then edits that target.
 * Kinds that bring items back restore the saved dimensions first, so a refusal there ends the undo
 * before any list is touched. Saved indexes fit only the lists as the command left them.
 */
#include <algorithm>
#include <cstring>
#include <cstddef>
#include <functional>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/model/document.h"
#include "doc/model/sketch_items.h"

namespace dulko::doc {
namespace {

// Puts items back where they were taken from: last to first, each at its old index (or at the
// end when the list has since become shorter), which undoes removals made one after another.
template <class T>
void putBack(std::vector<T>& list, const std::vector<SavedAt<T>>& saved) {
  // With A B C D, taking B and then C saves both at index 1, because C had moved down by then.
  // Going backwards, C goes in at 1 to give A C D, then B at 1 to give A B C D. Going forwards
  // would swap them.
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
    // Clamping to the size keeps the insert position within the list; an index equal to the size
    // appends.
    const std::size_t at = std::min<std::uint64_t>(it->index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), it->item);
  }
}

// Removes the first item whose id is `id`.
template <class T>
void removeById(std::vector<T>& list, Id id) {
  auto it = std::find_if(list.begin(), list.end(), [id](const T& item) { return item.id == id; });
  if (it != list.end()) list.erase(it);
}

// Removes the first distance or angle driven by dimension `id`.
template <class T>
void removeByDimension(std::vector<T>& list, Id id) {
  // A distance or angle is found by the dimension that drives it, not by an id of its own, so the
  // caller passes a symbol id here.
  auto it = std::find_if(list.begin(), list.end(), [id](const T& item) { return item.dimension == id; });
  if (it != list.end()) list.erase(it);
}

// An id that is not in the list changes nothing, so callers can try the same id on several lists
// without knowing which one holds it.
template <class T>
void setConstruction(std::vector<T>& list, Id id, bool flag) {
  for (T& item : list) {
    if (item.id == id) item.construction = flag;
  }
}

// Replaces the whole item in place, keeping its position in the list. It cannot bring back an item
// that has been removed: without an item of the same id nothing is written.
template <class T>
void overwrite(std::vector<T>& list, const T& saved) {
  for (T& item : list) {
    if (item.id == saved.id) item = saved;
  }
}

// Used when a saved reference belongs to a feature that is a sketch and not a user of profiles.
void restoreHostFace(Sketch& sketch, const Ref& ref) {
  // Only a sketch that sits on a face has its face reference written back.
  if (sketch.face.anchor != kNoId) sketch.face = ref;
}

// Compares the stored bytes, not the numbers: 0.0 and -0.0 count as different, and a NaN equals an
// identical NaN. An undo can then give back the exact value, where == would miss the first change
// and report the second for ever.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Calls `pair` with each item of `before` and the item of the same id in `after`, if any; items
// usually keep their places, so the ids are indexed only when one has not.
template <class T, class Pair>
void pairById(const std::vector<T>& before, const std::vector<T>& after, Pair pair) {
  // Filled on the first item found out of place and reused for the rest of the walk, so two lists
  // in the same order never pay for hashing.
  std::unordered_map<Id, std::size_t> at;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const T* now = nullptr;
    if (i < after.size() && after[i].id == before[i].id) {
      now = &after[i];
    } else {
      // emplace keeps the first position it sees for an id, so a repeated id pairs with its
      // earliest item.
      if (at.empty()) {
        for (std::size_t k = 0; k < after.size(); ++k) at.emplace(after[k].id, k);
      }
      if (auto it = at.find(before[i].id); it != at.end()) now = &after[it->second];
    }
    // Items present on one side only are passed over: one that was removed has no partner, and one
    // that was added is never visited.
    if (now != nullptr) pair(before[i], *now);
  }
}

// Puts back what the command's own solve moved; items gone since are skipped.
void restoreMoved(Sketch& s, const Inverse& inverse) {
  // moved and movedFrom run in parallel, entry k of one belonging to entry k of the other; the
  // shorter length bounds the walk.
  const std::size_t n = std::min(inverse.moved.size(), inverse.movedFrom.size());
  if (n == 0) return;
  std::unordered_map<Id, std::size_t> point, circle;
  for (std::size_t k = 0; k < s.points.size(); ++k) point.emplace(s.points[k].id, k);
  for (std::size_t k = 0; k < s.circles.size(); ++k) circle.emplace(s.circles[k].id, k);
  // The pair means (u, v) for a point and (radius, unused) for a circle, as keepMoved writes it.
  // Nothing in the record says which, so the id decides, with points looked up first.
  for (std::size_t k = 0; k < n; ++k) {
    const auto [a, b] = inverse.movedFrom[k];
    if (auto p = point.find(inverse.moved[k]); p != point.end()) {
      s.points[p->second].u = a;
      s.points[p->second].v = b;
    } else if (auto c = circle.find(inverse.moved[k]); c != circle.end()) {
      s.circles[c->second].radiusMm = a;
    }
  }
}

// Points into the feature's own payload, so the result must not outlive a change to the features
// list or to that payload. Null means the kind holds no profile list, which the callers use to
// choose another path or to do nothing.
std::vector<Ref>* profilesOf(Feature& f) {
  if (auto* p = std::get_if<ExtrudePayload>(&f.payload)) return &p->profiles;
  if (auto* p = std::get_if<RevolvePayload>(&f.payload)) return &p->profiles;
  if (auto* p = std::get_if<SweepPayload>(&f.payload)) return &p->profiles;
  return nullptr;
}

}  // namespace

void Document::restoreRelations(const Inverse& inverse) { putBack(relations, inverse.relations); }

// Call with the sketch as it was and as the solve left it. Entries are appended, points before
// circles, and only for items whose bits differ, so an untouched sketch adds nothing. Items the
// command created have no earlier value and are left out.
void Document::keepMoved(const Sketch& before, const Sketch& after, Inverse& inverse) {
  pairById(before.points, after.points, [&inverse](const SketchPoint& was, const SketchPoint& now) {
    if (sameBits(was.u, now.u) && sameBits(was.v, now.v)) return;
    inverse.moved.push_back(was.id);
    inverse.movedFrom.emplace_back(was.u, was.v);
  });
  pairById(before.circles, after.circles, [&inverse](const SketchCircle& was, const SketchCircle& now) {
    if (sameBits(was.radiusMm, now.radiusMm)) return;
    inverse.moved.push_back(was.id);
    // The second number only fills the pair; restoreMoved ignores it for circles.
    inverse.movedFrom.emplace_back(was.radiusMm, 0.0);
  });
}

Result<Done, Error> Document::applyInverse(const Inverse& inverse) {
  // Re-creates the saved dimensions, last to first; the first refusal ends the undo.
  auto restoreSavedSymbols = [this, &inverse]() -> Result<Done, Error> {
    for (auto it = inverse.savedSymbols.rbegin(); it != inverse.savedSymbols.rend(); ++it) {
      auto restored = symbols.restoreDimension(it->id, it->name, it->text, it->unit);
      if (!restored) return restored;
    }
    return Done{};
  };
  // The results are dropped on purpose: a symbol that cannot be removed does not stop the undo.
  // Sketch kinds first clear the distances, angles or radii that name these ids.
  auto removeCreatedSymbols = [this, &inverse]() {
    for (Id id : inverse.createdSymbols) (void)symbols.remove(id);
  };
  // The active part falls back to the smallest remaining part id when `gone` was active.
  auto activePartFallback = [this](Id gone) {
    // Call this after the part has left the list, or it could be chosen again. With parts 12, 5
    // and 9 remaining, 5 becomes active; with none remaining, activePart stays as it is.
    if (activePart != gone || parts.empty()) return;
    Id smallest = parts.front().id;
    for (const Part& p : parts) smallest = std::min(smallest, p.id);
    activePart = smallest;
  };
  // Null when the feature is not a sketch; each use tests for that and then skips the sketch
  // edits.
  auto sketchOf = [](Feature& feature) { return feature.sketch(); };

  // At most one of these is set by the lookup below, and the ones left null carry meaning: the
  // shared frame and offset case tells a part from a relation by whether p is null.
  Feature* f = nullptr;
  Part* p = nullptr;
  Relation* r = nullptr;

  switch (inverse.kind) {
    case InverseKind::None: return Done{};
    case InverseKind::RemoveSymbol: return symbols.remove(inverse.subject);
    case InverseKind::RestoreParameter:
      return symbols.restoreParameter(inverse.subject, inverse.name, inverse.text, inverse.unit);
    case InverseKind::RestoreDimension:
      return symbols.restoreDimension(inverse.subject, inverse.name, inverse.text, inverse.unit);
    case InverseKind::RestoreDefinition: return symbols.setDefinition(inverse.subject, inverse.text);
    case InverseKind::RestoreSymbolName: return symbols.rename(inverse.subject, inverse.name);

    case InverseKind::RestoreFeature: {
      if (auto restored = restoreSavedSymbols(); !restored) return restored;
      // The feature returns to its old place in the list, or to the end if the list is now shorter
      // than the saved index.
      if (inverse.feature) {
        const std::size_t at = std::min<std::uint64_t>(inverse.index, features.size());
        features.insert(features.begin() + static_cast<std::ptrdiff_t>(at), *inverse.feature);
        noteFeaturesChanged();
      }
      // Gives the other features named in the record the state and failure they had before. This
      // follows the insert so that the restored feature can be found too; an id that no longer
      // exists is skipped.
      for (const SavedState& s : inverse.states) {
        if (Feature* dependent = findFeature(s.feature)) {
          dependent->state = s.state;
          dependent->failure = s.failure;
        }
      }
      return Done{};
    }
    case InverseKind::RestorePart: {
      if (auto restored = restoreSavedSymbols(); !restored) return restored;
      putBack(features, inverse.features);
      if (inverse.part) {
        const std::size_t at = std::min<std::uint64_t>(inverse.index, parts.size());
        parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(at), *inverse.part);
      }
      // kNoId here means the active part is to be left as it is.
      if (inverse.activePart != kNoId) activePart = inverse.activePart;
      restoreRelations(inverse);
      return Done{};
    }
    case InverseKind::RestoreRelations: {
      if (auto restored = restoreSavedSymbols(); !restored) return restored;
      restoreRelations(inverse);
      return Done{};
    }
    case InverseKind::RemoveDuplicate: {
      // Walks from the end so that an erase shifts only items already visited. noteLeaving needs
      // the feature while it is still in the list, so it comes before the erase.
      for (std::size_t i = features.size(); i-- > 0;) {
        if (features[i].part == inverse.subject) {
          noteLeaving(features[i]);
          features.erase(features.begin() + static_cast<std::ptrdiff_t>(i));
          noteFeaturesChanged();
          reevaluate = true;
        }
      }
      // Each copied dimension goes only after the copies that use it, earliest listed first.
      // `waiting` counts, per listed id, its direct users that are still listed.
      std::vector<Id> order;
      std::unordered_map<Id, std::size_t> at;
      for (Id id : inverse.createdSymbols) {
        // A repeated id is taken once, at its first place, so order and waiting share one index
        // per dimension.
        if (at.emplace(id, order.size()).second) order.push_back(id);
      }
      std::vector<std::size_t> waiting(order.size(), 0);
      for (std::size_t i = 0; i < order.size(); ++i) {
        // Users outside the list are not counted, since nothing in this loop would ever release
        // them.
        for (Id user : symbols.dependents(order[i])) waiting[i] += at.contains(user) ? 1 : 0;
      }
      // A min-heap on the list index: among the dimensions free to go, the one listed earliest
      // leaves first, which makes the order the same on each run.
      std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
      for (std::size_t i = 0; i < order.size(); ++i) {
        if (waiting[i] == 0) ready.push(i);
      }
      std::vector<bool> taken(order.size(), false);
      // Example: 10, 11 and 12 are listed, 11 uses 10 and 12 uses 11. The counts start as 1, 1, 0,
      // so 12 goes first, which brings 11 to 0, and removing 11 then frees 10.
      while (!ready.empty()) {
        const std::size_t i = ready.top();
        ready.pop();
        taken[i] = true;
        std::vector<Id> uses;
        // Copied before the removal, because the symbol and its expression are gone afterwards.
        if (const expr::Symbol* s = symbols.find(order[i])) uses = s->expression.refs;
        std::sort(uses.begin(), uses.end());
        // An expression can name one symbol twice, as in a + a. It must release that symbol once
        // only: a second decrement from 0 would wrap the unsigned count.
        uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
        (void)symbols.remove(order[i]);
        for (Id used : uses) {
          auto it = at.find(used);
          if (it == at.end() || taken[it->second]) continue;
          if (--waiting[it->second] == 0) ready.push(it->second);
        }
      }
      auto part = std::find_if(parts.begin(), parts.end(), [&](const Part& q) { return q.id == inverse.subject; });
      if (part != parts.end()) parts.erase(part);
      activePartFallback(inverse.subject);
      return Done{};
    }
    default: break;
  }

  // The remaining kinds act on one feature, part, relation or body, which must still exist.
  switch (inverse.kind) {
    case InverseKind::RemovePart:
    case InverseKind::RestorePartName:
    case InverseKind::RestoreActivePart:
    case InverseKind::RestorePartFrame:
      p = findPartRecord(inverse.subject);
      if (p == nullptr) return notFound("part");
      break;
    case InverseKind::RemoveRelation:
    case InverseKind::RestoreRelationSuppressed:
    case InverseKind::RestoreRelationOffset:
      r = findRelation(inverse.subject);
      if (r == nullptr) return notFound("relation");
      break;
    case InverseKind::RestoreBodyName:
    case InverseKind::RestoreMaterial:
      f = findFeature(inverse.subject);
      if (f == nullptr) return notFound("body");
      break;
    default:
      // Kinds numbered above RemoveDuplicate do nothing and report success, without their subject
      // being looked up as a feature. A kind that needs an undo must therefore be placed at or
      // below it, or get a case of its own above.
      if (static_cast<int>(inverse.kind) > static_cast<int>(InverseKind::RemoveDuplicate)) return Done{};
      f = findFeature(inverse.subject);
      if (f == nullptr) return notFound("feature");
      break;
  }

  switch (inverse.kind) {
    case InverseKind::RemoveFeature:
      // Must precede the erase, after which f refers to the next feature or past the end.
      noteLeaving(*f);
      features.erase(features.begin() + static_cast<std::ptrdiff_t>(f - features.data()));
      noteFeaturesChanged();
      reevaluate = true;
      removeCreatedSymbols();
      return Done{};

    case InverseKind::RemoveSketchItems: {
      if (Sketch* s = sketchOf(*f)) {
        // Created items go first, then whatever the created dimensions drive, and the dimensions
        // themselves last, so no distance, angle or radius in this sketch still names a removed
        // symbol.
        for (Id id : inverse.createdItems) removeSketchItem(*s, id);
        for (Id id : inverse.createdSymbols) {
          removeByDimension(s->distances, id);
          removeByDimension(s->angles, id);
          for (SketchCircle& c : s->circles) {
            // The circle stays and only loses its link to the dimension; its radius value is
            // untouched here and may be reset by restoreMoved.
            if (c.radius == id) c.radius = kNoId;
          }
        }
      }
      removeCreatedSymbols();
      if (Sketch* s = sketchOf(*f)) restoreMoved(*s, inverse);
      return Done{};
    }

    case InverseKind::RestoreSketchItems: {
      if (auto restored = restoreSavedSymbols(); !restored) return restored;
      if (Sketch* s = sketchOf(*f)) {
        const SavedSketchItems& saved = inverse.sketchItems;
        putBack(s->points, saved.points);
        putBack(s->lines, saved.lines);
        putBack(s->arcs, saved.arcs);
        putBack(s->circles, saved.circles);
        putBack(s->cubics, saved.cubics);
        putBack(s->texts, saved.texts);
        putBack(s->constraints, saved.constraints);
        putBack(s->distances, saved.distances);
        putBack(s->angles, saved.angles);
        // Relinks circles to their radius dimension. It follows the circles being put back, so a
        // link to one of those is found as well.
        for (const SavedRadius& radius : saved.radii) {
          for (SketchCircle& c : s->circles) {
            if (c.id == radius.circle) c.radius = radius.dimension;
          }
        }
      }
      return Done{};
    }

    case InverseKind::RestorePositions:
      if (Sketch* s = sketchOf(*f)) {
        const std::size_t n = std::min(inverse.entities.size(), inverse.positions.size());
        for (std::size_t k = 0; k < n; ++k) {
          // Points are matched by id, so their order in the sketch may have changed since; a point
          // that is gone is skipped.
          auto point = std::find_if(s->points.begin(), s->points.end(),
                                    [&](const SketchPoint& q) { return q.id == inverse.entities[k]; });
          if (point != s->points.end()) {
            point->u = inverse.positions[k].first;
            point->v = inverse.positions[k].second;
          }
        }
      }
      return Done{};

    case InverseKind::RestoreConstruction:
      if (Sketch* s = sketchOf(*f); s != nullptr && !inverse.entities.empty()) {
        const Id id = inverse.entities[0];
        // The record holds an id but not its type, so each kind of item is tried and only the list
        // holding that id changes.
        setConstruction(s->points, id, inverse.flag);
        setConstruction(s->lines, id, inverse.flag);
        setConstruction(s->circles, id, inverse.flag);
        setConstruction(s->arcs, id, inverse.flag);
        setConstruction(s->cubics, id, inverse.flag);
        setConstruction(s->texts, id, inverse.flag);
      }
      return Done{};

    case InverseKind::RestoreSuppressed: f->suppressed = inverse.flag; return Done{};

    case InverseKind::UnfilletCorner: {
      if (Sketch* s = sketchOf(*f)) {
        for (SketchPoint& q : s->points) {
          if (q.id == inverse.cornerPoint) q.construction = inverse.cornerConstruction;
        }
        // The lines that met at the corner are written back whole, so they no longer end on the
        // points the fillet made by the time those are removed below.
        for (const SketchLine& saved : inverse.cornerLines) overwrite(s->lines, saved);
        for (Id id : inverse.createdItems) {
          removeById(s->points, id);
          removeById(s->arcs, id);
          removeById(s->constraints, id);
        }
        for (Id id : inverse.createdSymbols) removeByDimension(s->distances, id);
        restoreMoved(*s, inverse);
      }
      removeCreatedSymbols();
      // Profile users and hosted sketches elsewhere in the document referred to this sketch's
      // geometry, so their old references return as well. A user that is gone, or whose profile
      // list is now too short for the saved index, is passed over.
      for (const SavedProfileRef& saved : inverse.profileRefs) {
        Feature* user = findFeature(saved.feature);
        if (user == nullptr) continue;
        if (std::vector<Ref>* profiles = profilesOf(*user)) {
          if (saved.index < profiles->size()) (*profiles)[saved.index] = saved.ref;
        } else if (Sketch* hosted = user->sketch()) {
          restoreHostFace(*hosted, saved.ref);
        }
      }
      return Done{};
    }

    case InverseKind::UntrimCurve: {
      if (auto restored = restoreSavedSymbols(); !restored) return restored;
      if (Sketch* s = sketchOf(*f)) {
        const SavedSketchItems& saved = inverse.sketchItems;
        putBack(s->points, saved.points);
        putBack(s->constraints, saved.constraints);
        putBack(s->distances, saved.distances);
        putBack(s->angles, saved.angles);
        // A line or arc still has its id in the list and is overwritten in place. A circle is
        // inserted instead, at its old index or at the end, since overwrite would find nothing to
        // replace.
        switch (inverse.trimmedKind) {
          case 1: overwrite(s->lines, inverse.trimmedLine); break;
          case 2: overwrite(s->arcs, inverse.trimmedArc); break;
          case 3: {
            const std::size_t at = std::min<std::uint64_t>(inverse.trimmedCircleIndex, s->circles.size());
            s->circles.insert(s->circles.begin() + static_cast<std::ptrdiff_t>(at), inverse.trimmedCircle);
            break;
          }
          default: break;
        }
        for (Id id : inverse.createdItems) {
          removeById(s->points, id);
          removeById(s->lines, id);
          removeById(s->arcs, id);
        }
        // Runs last so that the lookup by id is built on the final lists and also reaches points
        // just put back.
        restoreMoved(*s, inverse);
      }
      return Done{};
    }

    case InverseKind::RestoreText:
      if (Sketch* s = sketchOf(*f)) {
        for (const SavedAt<SketchText>& saved : inverse.sketchItems.texts) {
          // Uses only the saved item; its index is ignored because the text is still in the sketch
          // and keeps its place.
          auto text = std::find_if(s->texts.begin(), s->texts.end(),
                                   [&](const SketchText& t) { return t.id == saved.item.id; });
          if (text != s->texts.end()) *text = saved.item;
        }
      }
      return Done{};

    case InverseKind::ReverseArc:
      if (Sketch* s = sketchOf(*f); s != nullptr && !inverse.entities.empty()) {
        for (SketchArc& a : s->arcs) {
          // Swapping the ends is its own inverse, so no old ends need saving; only what the solve
          // moved has to be written back.
          if (a.id == inverse.entities[0]) std::swap(a.start, a.end);
        }
        restoreMoved(*s, inverse);
      }
      return Done{};

    case InverseKind::RestoreProfiles:
      if (std::vector<Ref>* profiles = profilesOf(*f)) *profiles = inverse.refs;
      return Done{};

    case InverseKind::RemovePart:
      // p is stale once this erase is done, which is why the fallback is given the subject id and
      // not p->id.
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(p - parts.data()));
      activePartFallback(inverse.subject);
      return Done{};

    case InverseKind::RestorePartName: p->name = inverse.name; return Done{};

    case InverseKind::RestoreActivePart: activePart = inverse.subject; return Done{};

    case InverseKind::RestorePartFrame:
    case InverseKind::RestoreRelationOffset:
      // With the flag set, the dimensions the command made are removed and the slots that held
      // them emptied. Otherwise the dimensions already existed, so only their old definitions are
      // written back and the slots keep their ids.
      if (inverse.flag) {
        removeCreatedSymbols();
        if (p != nullptr) {
          p->offsetX = p->offsetY = p->offsetZ = kNoId;
          p->rotateX = p->rotateY = p->rotateZ = kNoId;
        } else {
          r->offset = kNoId;
        }
        return Done{};
      }
      for (const SavedSymbol& saved : inverse.savedSymbols) {
        auto set = symbols.setDefinition(saved.id, saved.text);
        if (!set) return set;
      }
      return Done{};

    case InverseKind::RestoreFacePicks:
      if (Sketch* s = sketchOf(*f)) {
        // An empty list leaves the sketch's face alone here, unlike RestoreHost, where it clears
        // the face.
        if (!inverse.refs.empty()) s->face = inverse.refs[0];
      } else if (auto* shell = std::get_if<ShellPayload>(&f->payload)) {
        shell->faces = inverse.refs;
      } else if (auto* thread = std::get_if<ThreadPayload>(&f->payload)) {
        thread->faces = inverse.refs;
      }
      return Done{};

    case InverseKind::RestoreHost:
      if (Sketch* s = sketchOf(*f)) {
        // Plane and face are written together, since going from one kind of host to the other
        // changes both; an empty list means the sketch had no face before.
        s->plane = inverse.plane;
        s->face = inverse.refs.empty() ? Ref{} : inverse.refs[0];
      }
      return Done{};

    case InverseKind::RestoreEdgePicks:
      if (auto* bevel = std::get_if<BevelPayload>(&f->payload)) bevel->edges = inverse.refs;
      return Done{};

    case InverseKind::RestoreBodyName: f->bodyName = inverse.name; return Done{};

    case InverseKind::RemoveRelation:
      relations.erase(relations.begin() + static_cast<std::ptrdiff_t>(r - relations.data()));
      return Done{};

    case InverseKind::RestoreRelationSuppressed: r->suppressed = inverse.flag; return Done{};

    case InverseKind::RestoreMaterial:
      f->materialName = inverse.name;
      f->materialRgb = inverse.rgb;
      return Done{};

    case InverseKind::RestoreLabel: f->label = inverse.name; return Done{};

    default: return Done{};
  }
}

}  // namespace dulko::doc
