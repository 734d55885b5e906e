// Accepting picks again: every stored pick of a feature is stamped afresh from what it matches
// now, so that its names match exactly from then on. Refused when every pick matches exactly
// already, so accepting never silently does nothing.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/commands/part_kinds.h"
#include "doc/model/vec3.h"

namespace dulko::doc::part_kinds {
namespace {

// The pointer leads into the feature's own payload, so writing through it changes the document.
// Null means the kind of feature has no profile list, which is different from an empty list.
std::vector<Ref>* profilesOf(Feature& f) {
  if (auto* p = std::get_if<ExtrudePayload>(&f.payload)) return &p->profiles;
  if (auto* p = std::get_if<RevolvePayload>(&f.payload)) return &p->profiles;
  if (auto* p = std::get_if<SweepPayload>(&f.payload)) return &p->profiles;
  return nullptr;
}

Error noOracle() { return invalid("no geometry is available to accept against"); }

// A world point at (u, v) of a frame; none when the frame cannot be derived now.
std::optional<Vec3> witnessPoint(const Result<Frame, Error>& frame, double u, double v) {
  // The frame's error is dropped here on purpose of matching: without a point the oracle is still
  // asked, only with no witness to go by.
  if (!frame) return std::nullopt;
  return planePoint(*frame, u, v);
}

std::optional<Vec3> faceWitness(const Document& d, const Ref& ref, std::uint64_t asOf) {
  if (!ref.hasFaceWitness) return std::nullopt;
  return witnessPoint(d.faceFrame(ref, asOf), ref.faceU, ref.faceV);
}

// Asks the oracle with the witness when there is one.
template <class Ask>
auto withWitness(const std::optional<Vec3>& witness, const Ask& ask) {
  // Both calls must return the same type, as the return type is deduced. The array lives only
  // until ask returns, so the pointer is good for the duration of the call and no longer.
  if (!witness) return ask(nullptr);
  const double point[3] = {witness->x, witness->y, witness->z};
  return ask(point);
}

// The face picks matched and stamped again; whether some match was not exact.
struct Restamped {
  std::vector<Ref> refs;
  bool changed = false;
};

// Dereferences the oracle without a test, so callers must have ruled out a null one first.
Result<FaceMatch, Error> matchFace(const Document& d, const Ref& ref, std::uint64_t asOf) {
  return withWitness(faceWitness(d, ref, asOf), [&](const double* witness) {
    return d.faceOracle->match(ref.anchor, asOf, ref.face, ref.selectorIndex, witness);
  });
}

// The new picks are gathered in a list of their own, in the order of the old ones. An error at any
// face therefore leaves the feature as it was, and the caller swaps the whole list in at once.
Result<Restamped, Error> restampFaces(const Document& d, const std::vector<Ref>& faces, std::uint64_t asOf) {
  Restamped out;
  out.refs.reserve(faces.size());
  for (const Ref& ref : faces) {
    auto m = matchFace(d, ref, asOf);
    if (!m) return *m.error;
    // Shells and threads take every piece of a split face: a tie among the pieces is no guess.
    out.changed = out.changed || !(m->exact || m->onlyPieces);
    // Exact picks are stamped again too. With one exact and one inexact match, changed is true and
    // both entries are replaced.
    auto stamped = d.stampFace(ref.anchor, asOf, m->index, false);
    if (!stamped) return *stamped.error;
    out.refs.push_back(std::move(*stamped));
  }
  return out;
}

}  // namespace

Result<Done, Error> acceptProfile(Document& d, const Command& c, Out& out) {
  Feature* f = d.findFeature(c.subject);
  if (f == nullptr) return Document::notFound("feature");
  std::vector<Ref>* profiles = profilesOf(*f);
  if (profiles == nullptr) {
    return makeError(ErrorCode::WrongFeatureKind, "only an extrude, a revolve or a sweep has a profile");
  }
  const char* const exact = "this profile already names the region it builds";
  if (profiles->empty()) return invalid(exact);
  // The first pass only resolves, and the second one writes. If the third of three profiles fails
  // to resolve, the first two have not been touched. Entry i of matched belongs to profile i.
  std::vector<std::uint32_t> matched;
  bool fallback = false;
  for (const Ref& profile : *profiles) {
    auto resolved = d.resolve(profile);
    if (!resolved) return *resolved.error;
    matched.push_back(resolved->index);
    fallback = fallback || resolved->fallback;
  }
  // One profile found by fallback is enough to go on, and then all of them are stamped again.
  if (!fallback) return invalid(exact);

  out.inverse.kind = InverseKind::RestoreProfiles;
  out.inverse.subject = f->id;
  // This must be a copy taken before the loop below, which overwrites the picks in place; undo
  // needs the old ones.
  out.inverse.refs = *profiles;
  for (std::size_t i = 0; i < profiles->size(); ++i) {
    Ref& profile = (*profiles)[i];
    // The index found in the first pass and the emptied entity list are set before stamping, so
    // nothing of the old pick's entities is left over when the profile is stamped.
    profile.selectorIndex = matched[i];
    profile.profileEntities.clear();
    d.stampProfile(profile);
  }
  out.subject = f->id;
  return Done{};
}

Result<Done, Error> acceptFace(Document& d, const Command& c, Out& out) {
  Feature* f = d.findFeature(c.subject);
  if (f == nullptr) return Document::notFound("feature");
  if (d.faceOracle == nullptr) return noOracle();
  // The same feature index goes into every match and stamp below, so a pick is matched and named
  // against one and the same state.
  const std::uint64_t asOf = d.featureIndexOf(f->id);

  // Stays null for anything but a shell or a thread; the code below reads null as the case of a
  // sketch on a face.
  std::vector<Ref>* faces = nullptr;
  const char* exact = nullptr;
  if (auto* shell = std::get_if<ShellPayload>(&f->payload)) {
    faces = &shell->faces;
    exact = "this shell already names the faces it removes";
  } else if (auto* thread = std::get_if<ThreadPayload>(&f->payload)) {
    faces = &thread->faces;
    exact = "this thread already names the faces it rides";
  }
  Sketch* sketch = f->sketch();
  // Past this test either faces is set or sketch is not null and has a face anchor, which the else
  // branch further down relies on.
  if (faces == nullptr && (sketch == nullptr || sketch->face.anchor == kNoId)) {
    return makeError(ErrorCode::WrongFeatureKind, "only a sketch on a face, a shell or a thread has faces to accept");
  }

  if (faces != nullptr) {
    if (faces->empty()) return invalid(exact);
    auto restamped = restampFaces(d, *faces, asOf);
    if (!restamped) return *restamped.error;
    if (!restamped->changed) return invalid(exact);
    // The exchange installs the new list and hands the old one to the inverse in one step. It
    // comes after the last refusal, so a refused command changes nothing.
    out.inverse.refs = std::exchange(*faces, std::move(restamped->refs));
  } else {
    const Ref& host = sketch->face;
    auto m = matchFace(d, host, asOf);
    if (!m) return *m.error;
    // A sketch sits on a single face, so a tie among the pieces of a split face does not count as
    // exact here, unlike in the lists of shells and threads.
    if (m->exact) return invalid("this sketch already names the face it sits on");
    auto stamped = d.stampFace(host.anchor, asOf, m->index, true);
    if (!stamped) return *stamped.error;
    // The reference host names this same field, so it reads as the new pick from here on. The old
    // pick moves into a list of one, the same form the other branch leaves for undo.
    out.inverse.refs = {std::exchange(sketch->face, std::move(*stamped))};
  }
  out.inverse.kind = InverseKind::RestoreFacePicks;
  out.inverse.subject = f->id;
  out.subject = f->id;
  return Done{};
}

Result<Done, Error> acceptEdge(Document& d, const Command& c, Out& out) {
  Feature* f = d.findFeature(c.subject);
  if (f == nullptr) return Document::notFound("feature");
  auto* bevel = std::get_if<BevelPayload>(&f->payload);
  if (bevel == nullptr) return makeError(ErrorCode::WrongFeatureKind, "only a fillet or a chamfer has edges to accept");
  if (d.faceOracle == nullptr) return noOracle();
  // The flag picks the wording of the refusals and is also passed on when each edge is stamped.
  const bool chamfer = f->kind == FeatureKind::chamfer;
  const char* const exact =
      chamfer ? "this chamfer already names the edges it bevels" : "this fillet already names the edges it rounds";
  if (bevel->edges.empty()) return invalid(exact);
  const std::uint64_t asOf = d.featureIndexOf(f->id);

  std::vector<Ref> refs;
  refs.reserve(bevel->edges.size());
  bool changed = false;
  for (const Ref& ref : bevel->edges) {
    std::optional<Vec3> witness;
    // Without a stored witness the optional stays empty and the oracle gets a null point, just as
    // when the frame cannot be derived.
    if (ref.edgeWitness != EdgeWitnessSide::none) {
      witness = witnessPoint(d.edgeWitnessFrame(ref, asOf), ref.edgeU, ref.edgeV);
    }
    auto m = withWitness(witness, [&](const double* point) {
      return d.faceOracle->matchEdge(ref.anchor, asOf, ref.edge, ref.selectorIndex, point);
    });
    // The oracle's lost edge speaks of a fillet; a chamfer's is said in its own words.
    if (!m) {
      // Only a lost reference is reworded; other errors, and those of a fillet, pass through as
      // the oracle gave them.
      if (chamfer && m.error->code == ErrorCode::LostReference) {
        return makeError(ErrorCode::LostReference, "an edge this chamfer bevels is gone");
      }
      return *m.error;
    }
    changed = changed || !(m->exact || m->onlyPieces);  // every piece of a split edge is taken
    auto stamped = d.stampEdge(ref.anchor, asOf, m->index, chamfer);
    if (!stamped) return *stamped.error;
    refs.push_back(std::move(*stamped));
  }
  // When every match was exact or a tie among pieces, the freshly stamped list is thrown away and
  // the stored edges stay as they are.
  if (!changed) return invalid(exact);
  out.inverse.kind = InverseKind::RestoreEdgePicks;
  out.inverse.subject = f->id;
  out.inverse.refs = std::exchange(bevel->edges, std::move(refs));
  out.subject = f->id;
  return Done{};
}

}  // namespace dulko::doc::part_kinds
