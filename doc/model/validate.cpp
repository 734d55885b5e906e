// The argument checks that several command kinds and the previews share. Each reads only the
// document's records and stops at its first failing rule, so the order of the rules is the
// order in which a user meets the refusals.
#include <string>
#include <unordered_set>

#include "doc/model/document.h"

namespace dulko::doc {
namespace {

Error invalid(std::string message) { return makeError(ErrorCode::InvalidArgument, std::move(message)); }

Error wrongKind(std::string message) { return makeError(ErrorCode::WrongFeatureKind, std::move(message)); }

// The caller's word for what is checked; a null word reads as empty rather than crashing.
std::string word(const char* what) { return what != nullptr ? what : ""; }

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// "an extrude", "a revolve".
std::string withArticle(const std::string& word) {
  // Only the first letter counts, and only in lower case: "extrude" gives "an extrude", "sweep"
  // gives "a sweep", and an empty word takes "a " without word[0] being read.
  bool vowel = !word.empty() && std::string("aeiou").find(word[0]) != std::string::npos;
  return (vowel ? "an " : "a ") + word;
}

// Whatever the operation is, having one is enough here; the bodies branch of checkPatternSeeds is
// stricter and asks for newBody.
bool isBody(const Feature& f) { return f.bodyOperation().has_value(); }

}  // namespace

// A feature that belongs to no part passes, as does one in the active part. The owner is looked up
// only to name it in the refusal, with "?" when no such part is found.
Result<Done, Error> Document::checkFeatureInActivePart(const Feature& f) const {
  if (f.part == kNoId || f.part == activePart) return Done{};
  const Part* owner = part(f.part);
  return invalid(quoted(f.displayName()) + " belongs to part '" + (owner != nullptr ? owner->name : "?") +
                 "' — activate that part first");
}

Result<Done, Error> Document::checkPlaneInActivePart(Id plane, const char* what) const {
  Id owner = kNoId;
  // Origin planes are not features, so they are sought in the parts first; a datum plane takes its
  // part from its feature record.
  if (const Part* p = partOwningPlane(plane)) {
    owner = p->id;
  } else if (plane != kNoId) {
    if (const Feature* f = feature(plane)) owner = f->part;
  }
  // A plane that names nothing passes: its callers test existence themselves.
  if (owner == kNoId || owner == activePart) return Done{};
  const Part* p = part(owner);
  return invalid(word(what) + " belongs to part '" + (p != nullptr ? p->name : "?") +
                 "' — activate that part first");
}

Result<Done, Error> Document::checkHostPrecedes(const Feature& host, const Feature& sketch) const {
  // The comparison is strict, so a sketch cannot host itself: a host at place 2 serves a sketch at
  // place 5, but not one at place 2 or 1.
  if (featureIndexOf(host.id) < featureIndexOf(sketch.id)) return Done{};
  return invalid(quoted(host.name) + " comes after " + quoted(sketch.name) +
                 " in the timeline — a sketch can only sit on something built before it");
}

Result<Done, Error> Document::checkProfiles(const std::vector<Ref>& profiles, const char* what) const {
  const std::string kind = word(what);
  if (profiles.empty()) return invalid(withArticle(kind) + " needs a profile");
  const Id sketchId = profiles.front().anchor;
  // An anchor that names no feature is not refused here; resolve() in the loop reports it as a
  // lost reference, once the anchor kind and selector have passed.
  if (const Feature* f = feature(sketchId)) {
    if (auto inPart = checkFeatureInActivePart(*f); !inPart) return inPart;
  }
  std::unordered_set<std::uint32_t> seen;  // region ordinals; every anchor is the first one's
  for (const Ref& profile : profiles) {
    // A plane, a curve or a face is no region: refused here rather than failing at the pump, and
    // never written as a profile clause that would read back as a region of another object.
    if (profile.anchorKind != AnchorKind::feature || profile.selector != Selector::profileIndex) {
      return invalid("a profile must name a sketch region");
    }
    // Only the error matters: a profile that resolves to the region sharing most, with fallback
    // set, is accepted. This also refuses an anchor that is not a sketch.
    if (auto resolved = resolve(profile); !resolved) return *resolved.error;
    if (profile.anchor != sketchId) return invalid("every profile of one " + kind + " must come from the same sketch");
    // Stored ordinals are compared, not the regions matched now: ordinals 0, 2, 0 are refused at
    // the third profile. The anchor test above must come first, since ordinal 0 of two sketches
    // means two different regions.
    if (!seen.insert(profile.selectorIndex).second) return invalid("the same profile is listed twice");
  }
  return Done{};
}

// The path's own faults are reported before its relation to the profile. An empty profile list
// skips the last rule, so the path can be judged by itself.
Result<Done, Error> Document::checkSweepPath(const std::vector<Ref>& profiles, const Ref& path) const {
  const Feature* holder = path.anchorKind == AnchorKind::sketchEntity ? sketchOwningCurve(path.anchor) : nullptr;
  if (holder == nullptr) return invalid("a sweep's path is a line or an arc in a sketch");
  if (auto inPart = checkFeatureInActivePart(*holder); !inPart) return inPart;
  // Datum lines are a sketch's axes. An arc's id matches no line here, so it passes through the
  // loop untouched.
  for (const SketchLine& line : holder->sketch()->lines) {
    if (line.id == path.anchor && line.datum) return invalid("a sketch's axis is not a path to sweep along");
  }
  // Looking at the first profile is enough in checkSweep, because checkProfiles has already made
  // sure that all of them share one sketch.
  if (!profiles.empty() && profiles.front().anchor == holder->id) {
    return invalid(
        "a sweep's path must be in a different sketch from its profile — a path in the profile's own plane "
        "sweeps no volume");
  }
  return Done{};
}

Result<Done, Error> Document::checkSweep(const std::vector<Ref>& profiles, const Ref& path) const {
  if (auto checked = checkProfiles(profiles, "sweep"); !checked) return checked;
  return checkSweepPath(profiles, path);
}

// Hands back the sketch that holds the path, so the caller gets the owner along with the verdict.
// Unlike checkSweepPath, it lets a datum axis through.
Result<const Feature*, Error> Document::checkPlanePath(const Ref& path) const {
  const Feature* holder = path.anchorKind == AnchorKind::sketchEntity ? sketchOwningCurve(path.anchor) : nullptr;
  if (holder == nullptr) return invalid("a plane along a path rides a line or an arc in a sketch");
  // The error is unwrapped and returned anew because the two results carry different value types.
  if (auto inPart = checkFeatureInActivePart(*holder); !inPart) return *inPart.error;
  return holder;
}

Result<Done, Error> Document::checkPatternAxis(const Ref& axis) const {
  // Any line counts, a sketch's datum axes too; arcs and cubics do not.
  const Feature* holder = sketchOwningLine(axis.anchor);
  // Both tests are needed: an id that belongs to a line is still refused when the reference stores
  // it under another anchor kind.
  if (holder != nullptr && axis.anchorKind == AnchorKind::sketchEntity) return checkFeatureInActivePart(*holder);
  return invalid("a circular pattern's axis is a line in a sketch");
}

Result<Done, Error> Document::checkPatternSeeds(const std::vector<Id>& seeds, bool bodies, const char* what) const {
  if (seeds.empty()) return invalid("a " + word(what) + " needs a feature to repeat");
  // The whole list is gathered before the loop, so a bevel may stand ahead of the feature whose
  // edges it rounds.
  const std::unordered_set<Id> seeded(seeds.begin(), seeds.end());
  std::unordered_set<Id> seen;
  for (Id seed : seeds) {
    const Feature* f = feature(seed);
    // A repeat is reported before the id is looked at again; its first entry passed, so it exists.
    if (!seen.insert(seed).second && f != nullptr) return invalid(quoted(f->name) + " is listed twice");
    if (f == nullptr) return notFound("feature");
    if (auto inPart = checkFeatureInActivePart(*f); !inPart) return inPart;
    // With bodies set, each seed must itself start a new body, and the feature rules below are
    // skipped.
    if (bodies) {
      auto operation = f->bodyOperation();
      if (!operation || operation->op != ExtrudeOp::newBody) return wrongKind(quoted(f->name) + " is not a body");
      continue;
    }
    if (std::holds_alternative<ExtrudePayload>(f->payload) || std::holds_alternative<RevolvePayload>(f->payload) ||
        std::holds_alternative<SweepPayload>(f->payload)) {
      continue;
    }
    if (const auto* bevel = std::get_if<BevelPayload>(&f->payload)) {
      // Starts false for a bevel without edges, which is therefore refused.
      bool repeated = !bevel->edges.empty();
      for (const Ref& edge : bevel->edges) {
        // An edge is repeated when at least one of its two faces was made by a seed. With seeds 7
        // and 9, where 9 is the bevel, an edge between faces made by 7 and 3 passes; one between
        // faces made by 3 and 4 refuses the whole bevel.
        if (!seeded.contains(edge.edge.a.maker) && !seeded.contains(edge.edge.b.maker)) repeated = false;
      }
      if (repeated) continue;
      return wrongKind(quoted(f->name) + " rounds an edge this " + word(what) + " does not repeat");
    }
    return wrongKind(quoted(f->name) + " is not an extrude, a revolve or a sweep, so there is nothing to repeat");
  }
  return Done{};
}

// An empty list passes, so callers that need bodies test the count first. A repeat is reported
// last, once the id is known to be a body in the active part.
Result<Done, Error> Document::checkBodyList(const std::vector<Id>& bodies) const {
  std::unordered_set<Id> seen;
  for (Id body : bodies) {
    const Feature* f = feature(body);
    if (f == nullptr) return notFound("target body");
    if (!isBody(*f)) return wrongKind(quoted(f->displayName()) + " is not a body");
    if (auto inPart = checkFeatureInActivePart(*f); !inPart) return inPart;
    if (!seen.insert(body).second) return invalid(quoted(f->displayName()) + " is listed twice");
  }
  return Done{};
}

Result<Done, Error> Document::checkBodyTargets(ExtrudeOp op, const std::vector<Id>& targets, const char* what) const {
  switch (op) {
    case ExtrudeOp::newBody:
      // A new body merges with nothing, so the empty list is the valid one and checkBodyList is
      // not needed.
      if (targets.empty()) return Done{};
      return invalid("a new-body " + word(what) + " takes no targets");
    case ExtrudeOp::join:
      if (targets.empty()) return invalid("a join needs at least one body to merge into");
      break;
    case ExtrudeOp::cut:
    case ExtrudeOp::intersect:
      if (targets.empty()) return invalid("a cut needs at least one body to cut");
      break;
  }
  return checkBodyList(targets);
}

Result<Done, Error> Document::checkCombineBodies(ExtrudeOp op, const std::vector<Id>& bodies) const {
  if (op == ExtrudeOp::newBody) return invalid("a combine folds bodies together; it cannot make a new one");
  // This counts entries, not distinct bodies: the list 4, 4 gets past it and is then refused by
  // checkBodyList as listed twice.
  if (bodies.size() < 2) return invalid("a combine takes a body and at least one more");
  return checkBodyList(bodies);
}

}  // namespace dulko::doc
