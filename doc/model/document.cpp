/*
 * Answers id lookups over the model's records, sets up a new document, hands out default feature
 * names and applies two settings made from outside. Feature lookups go through featureIndexOf,
 * whose cached index is brought up to date on demand; the other searches walk their lists in
 * stored order. A failed lookup gives null, kNoId or the list size, and callers here test for that
 * before they go on. The two setters check their ids first, then store the value and request a
 * re-evaluation if it differs.
 */
#include "doc/model/document.h"

#include <algorithm>
#include <string>
#include <utility>

namespace dulko::doc {

// Points into this object, so a caller can read and advance the counter in place. A kind without a
// case here falls through to null, and mintFeatureName then gives it an unnumbered name.
std::uint32_t* NameCounters::of(FeatureKind kind) {
  switch (kind) {
    case FeatureKind::sketch: return &sketch;
    case FeatureKind::extrude: return &extrude;
    case FeatureKind::plane: return &plane;
    case FeatureKind::revolve: return &revolve;
    case FeatureKind::combine: return &combine;
    case FeatureKind::fillet: return &fillet;
    case FeatureKind::chamfer: return &chamfer;
    case FeatureKind::shell: return &shell;
    case FeatureKind::move: return &move;
    case FeatureKind::copy: return &copy;
    case FeatureKind::pattern: return &pattern;
    case FeatureKind::import: return &import;
    case FeatureKind::sweep: return &sweep;
    case FeatureKind::thread: return &thread;
    case FeatureKind::mirror: return &mirror;
    case FeatureKind::canvas: return &canvas;
    case FeatureKind::remove: return &remove;
    case FeatureKind::paste: return &paste;
  }
  return nullptr;
}

const std::uint32_t* NameCounters::of(FeatureKind kind) const {
  // Casting const away is harmless here: the other overload just takes an address, and the result
  // becomes const again on return.
  return const_cast<NameCounters*>(this)->of(kind);
}

// The symbol table keeps drawing ids through this pointer, so nextId must stay at one address for
// the document's lifetime. The default part uses fixed ids and takes none from the counter.
Document::Document() : symbols(&nextId) {
  Part first;
  first.id = kDefaultPartId;
  first.name = "Part 1";
  first.planeXY = kOriginPlaneXY;
  first.planeXZ = kOriginPlaneXZ;
  first.planeYZ = kOriginPlaneYZ;
  parts.push_back(std::move(first));
}

Document::~Document() = default;

const Feature* Document::feature(Id id) const {
  const std::size_t i = featureIndexOf(id);
  return i < features.size() ? &features[i] : nullptr;
}

Feature* Document::findFeature(Id id) { return const_cast<Feature*>(std::as_const(*this).feature(id)); }

// Const, yet it may rewrite the mutable index. Position and size share one return value, so
// callers must compare the result with features.size() before using it.
std::size_t Document::featureIndexOf(Id id) const {
  FeatureIndex& index = featureIndex_;
  // The last id joins the stamp, so that a removal and an append between two lookups, which
  // keep the size, are seen even where no version was noted.
  const Id lastId = features.empty() ? kNoId : features.back().id;
  // The address catches replaced storage and the size catches growth. Swapping two features in the
  // middle changes neither of these nor the last id, so there the version alone reveals it.
  const bool current = index.made && index.data == features.data() && index.size == features.size() &&
                       index.version == featuresVersion_ && index.lastId == lastId;
  if (!current) {
    // An append keeps the positions already indexed; anything else is indexed afresh.
    const bool appended = index.made && index.version == featuresVersion_ && index.size < features.size() &&
                          (index.size == 0 || features[index.size - 1].id == index.lastId);
    // With ids 1024 and 1025 indexed, appending 1026 takes the size from 2 to 3 while features[1]
    // still holds 1025. The old entries stay, the loop starts at 2 and adds just 1026.
    if (!appended) index.positions.clear();
    const std::size_t from = appended ? index.size : 0;
    index.positions.reserve(features.size());
    // try_emplace leaves an existing entry alone, so a duplicate id keeps its first position, as a
    // forward scan would find it.
    for (std::size_t i = from; i < features.size(); ++i) index.positions.try_emplace(features[i].id, i);
    index.data = features.data();
    index.size = features.size();
    index.version = featuresVersion_;
    index.lastId = lastId;
    index.made = true;
  }
  auto it = index.positions.find(id);
  // A miss is final and starts no scan, which is why an id changed in place has to be reported
  // through noteFeaturesChanged.
  if (it == index.positions.end()) return features.size();
  // A stale entry (an id changed in place) is found by the check, and the scan answers.
  if (it->second < features.size() && features[it->second].id == id) return it->second;
  for (std::size_t i = 0; i < features.size(); ++i) {
    if (features[i].id == id) return i;
  }
  return features.size();
}

const Part* Document::part(Id id) const {
  for (const Part& p : parts) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

Part* Document::findPartRecord(Id id) { return const_cast<Part*>(std::as_const(*this).part(id)); }

const Part* Document::partOwningPlane(Id id) const {
  // Without this guard, a plane field holding kNoId would match a lookup for no plane.
  if (id == kNoId) return nullptr;
  for (const Part& p : parts) {
    if (p.planeXY == id || p.planeXZ == id || p.planeYZ == id) return &p;
  }
  return nullptr;
}

const Relation* Document::relation(Id id) const {
  for (const Relation& r : relations) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

Relation* Document::findRelation(Id id) { return const_cast<Relation*>(std::as_const(*this).relation(id)); }

// Gives kNoId when the anchor's feature is not in the timeline, the same value as for no part.
Id Document::partOfAnchor(const Ref& ref) const {
  const Feature* f = feature(ref.anchor);
  return f != nullptr ? f->part : kNoId;
}

const Relation* Document::relationPlacing(Id partId) const {
  // A mate whose moved anchor is gone also yields kNoId from partOfAnchor, so asking for no part
  // would wrongly match it.
  if (partId == kNoId) return nullptr;
  for (const Relation& r : relations) {
    // Suppressed and failed mates still place their part.
    if (partOfAnchor(r.moved) == partId) return &r;
  }
  return nullptr;
}

// An unknown part and a part that is not rolled back both give kNoId; a caller that must tell them
// apart has to look up the part itself.
Id Document::partRollback(Id partId) const {
  const Part* p = part(partId);
  return p != nullptr ? p->rollback : kNoId;
}

const Feature* Document::sketchOwningLine(Id id) const {
  if (id == kNoId) return nullptr;
  for (const Feature& f : features) {
    const SketchPayload* s = f.sketch();
    if (s == nullptr) continue;
    for (const SketchLine& l : s->lines) {
      if (l.id == id) return &f;
    }
  }
  return nullptr;
}

const Feature* Document::sketchOwningCurve(Id id) const {
  if (id == kNoId) return nullptr;
  // Generic over the item type, since lines, arcs and cubics are separate lists that share just
  // the id field used here.
  auto holds = [id](const auto& items) {
    return std::any_of(items.begin(), items.end(), [id](const auto& item) { return item.id == id; });
  };
  for (const Feature& f : features) {
    const SketchPayload* s = f.sketch();
    if (s != nullptr && (holds(s->lines) || holds(s->arcs) || holds(s->cubics))) return &f;
  }
  return nullptr;
}

bool Document::isDirty(Id id) const {
  return std::find(dirtyFeatures.begin(), dirtyFeatures.end(), id) != dirtyFeatures.end();
}

// Both stepped lists must be sorted for the binary searches. The first test ignores asOf, because
// a body touched by a removed feature is outdated at every position; the second looks at the
// features before asOf.
bool Document::steppedSinceBuilt(Id body, std::uint64_t asOf) const {
  if (body == kNoId) return false;
  // A body whose own feature is gone has no geometry to pick: the plain answer says so.
  if (std::binary_search(steppedBodies.begin(), steppedBodies.end(), body) && feature(body) != nullptr) return true;
  if (steppedFeatures.empty()) return false;
  // An asOf past the end means the whole timeline: with 3 features, 5 becomes 3. Taking the
  // minimum in 64 bits before the cast keeps a large asOf from being cut short where size_t is
  // narrower.
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(asOf, features.size()));
  std::vector<Id> touched;
  for (std::size_t i = 0; i < count; ++i) {
    const Feature& f = features[i];
    if (!std::binary_search(steppedFeatures.begin(), steppedFeatures.end(), f.id)) continue;
    touched.clear();
    f.collectTouchedBodies(touched);
    if (std::find(touched.begin(), touched.end(), body) != touched.end()) return true;
  }
  return false;
}

void Document::noteLeaving(const Feature& f) {
  // Must run while the feature's payload is still intact, as the bodies are read from it. Outside
  // an undo or redo leaving_ is null and nothing is gathered.
  if (leaving_ != nullptr) f.collectTouchedBodies(*leaving_);
}

// A counter at 3 gives the kind's word followed by 3 and moves on to 4. Existing names are not
// consulted, so uniqueness is not promised.
std::string Document::mintFeatureName(FeatureKind kind) {
  std::uint32_t* counter = counters.of(kind);
  if (counter == nullptr) return "Feature";
  std::string name(featureNameWord(kind));
  name += std::to_string(*counter);
  ++*counter;  // wraps as an unsigned 32-bit number
  return name;
}

Result<Done, Error> Document::setPartRollback(Id partId, Id featureId) {
  Part* p = findPartRecord(partId);
  if (p == nullptr) return notFound("part");
  // kNoId skips the checks and clears the rollback. Other ids must name a feature of this same
  // part, and a refusal comes before anything is written.
  if (featureId != kNoId) {
    const Feature* f = feature(featureId);
    if (f == nullptr) return notFound("feature");
    if (f->part != partId) {
      return makeError(ErrorCode::InvalidArgument, "'" + f->name + "' does not belong to part '" + p->name +
                                                       "' — a part is rolled back to a feature of its own");
    }
  }
  // Setting the value already held requests no re-evaluation and leaves the step marks usable by a
  // following redo.
  if (p->rollback != featureId) {
    p->rollback = featureId;
    reevaluate = true;
    stepMarks_.clear();  // a redo must not give back marks from before this
  }
  return Done{};
}

Result<Done, Error> Document::setSketchScope(Id sketchId) {
  // kNoId closes the scope, so it needs no lookup.
  if (sketchId != kNoId) {
    const Feature* f = feature(sketchId);
    if (f == nullptr) return notFound("feature");
    if (f->sketch() == nullptr) {
      return makeError(ErrorCode::InvalidArgument,
                       "'" + f->name + "' is not a sketch — the editing scope is the sketch a session has open");
    }
  }
  if (sketchScope != sketchId) {
    sketchScope = sketchId;
    reevaluate = true;
    stepMarks_.clear();  // a redo must not give back marks from before this
  }
  return Done{};
}

Error Document::notFound(const char* what) {
  // Building a string from a null pointer is undefined, so null is replaced by an empty word.
  return makeError(ErrorCode::NotFound, std::string("no such ") + (what != nullptr ? what : ""));
}

Result<Done, Error> Document::notFoundStatus() { return notFound("feature"); }

// Meant for a plane already found unsuitable: it picks the wording without checking the origin
// planes, so passing a valid one would still report it as absent. An id that names a feature gets
// the general message, an unknown one is quoted.
Error Document::notADatumPlane(Id plane) const {
  if (plane == kNoId || feature(plane) != nullptr) {
    return makeError(ErrorCode::InvalidPlane, "a sketch attaches to a datum plane");
  }
  return makeError(ErrorCode::InvalidPlane, "there is no datum plane " + std::to_string(plane) +
                                                " — a sketch attaches to a part's origin plane (XY, XZ or YZ) or to "
                                                "a plane feature");
}

}  // namespace dulko::doc
