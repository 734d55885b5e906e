/*
 * Finds the face or edge of a rebuilt body that a stored name stands for, and answers questions
 * about faces, edges, outlines and imported frames from the cache of built shapes. The matchers
 * read a body's name list, wrap the geometry calls as callbacks and leave the choice to the detail
 * functions, which work on names and callbacks alone. The oracle methods that take a body first
 * replay the cached feature outputs up to `asOf` to find its shape. Those that take a face or edge
 * number also refuse a body that has changed since it was built. Imported frames skip the replay
 * and are remembered per asset and ordinal.
 */
#include "rebuild/face_query.h"

#include <algorithm>
#include <utility>

#include "core/number_text.h"
#include "geom/exchange.h"
#include "geom/measure.h"
#include "geom/numbering.h"
#include "geom/outline.h"

namespace dulko::rebuild {

namespace {

constexpr const char* kFaceGone = "the face this sketch was drawn on is gone";
constexpr const char* kEdgeGone = "an edge this fillet rounds is gone";

Error lost(const char* message) { return makeError(ErrorCode::LostReference, message); }

}  // namespace

Error edgeGone(bool chamfer) { return lost(chamfer ? "an edge this chamfer bevels is gone" : kEdgeGone); }

namespace {

bool namesFace(const FaceIdentity& face) { return face.maker != 0 && face.role != FaceRole::none; }

// A face or edge that may stand for the stored name.
struct MatchCandidate {
  // Position in the body's name list, which is also the face or edge number passed to the probes
  // and measures.
  std::uint32_t index = 0;
  bool exact = false;
  // Entity ids shared with the stored name; for an edge, the sum over its two faces.
  std::int64_t score = 0;
  // Ids the candidate carries beyond the shared ones. It breaks ties in score, the smaller
  // winning.
  std::int64_t extra = 0;
};

// The shared ids of two ascending lists.
std::int64_t sharedIds(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
  std::int64_t count = 0;
  std::size_t i = 0;
  std::size_t j = 0;
  // A merge walk that steps past the smaller id, so both lists must be ascending or shared ids are
  // missed. {1, 3, 5} and {3, 4, 5} give 2.
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      ++count;
      ++i;
      ++j;
    } else if (a[i] < b[j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return count;
}

std::int64_t entityCount(const FaceIdentity& face) { return static_cast<std::int64_t>(face.entities.size()); }

// The selection both matchers share, over candidates in face (edge) order.
Result<doc::FaceMatch, Error> select(const std::vector<MatchCandidate>& candidates, std::uint32_t hint,
                                     const detail::Probe* hits, const detail::Measure& size, const char* gone) {
  // Exact names come first. One alone settles the match; several are told apart by the witness
  // point, then the hint, then the size. Scores count only when there is no exact name at all.
  std::vector<const MatchCandidate*> exact;
  for (const MatchCandidate& c : candidates) {
    if (c.exact) exact.push_back(&c);
  }
  if (exact.size() == 1) return doc::FaceMatch{exact.front()->index, true};
  if (exact.size() > 1) {
    if (hits != nullptr) {
      // Every exact candidate is tested: a second hit cancels the witness.
      const MatchCandidate* hit = nullptr;
      int count = 0;
      for (const MatchCandidate* c : exact) {
        if ((*hits)(c->index)) {
          hit = c;
          ++count;
        }
      }
      // No hit, or several, proves nothing, so the choice falls through to the hint and the size.
      if (count == 1) return doc::FaceMatch{hit->index, true};
    }
    // The hint is believed only when it is itself an exact candidate, and the result is still
    // marked inexact because a number may have shifted between builds.
    for (const MatchCandidate* c : exact) {
      if (c->index == hint) return doc::FaceMatch{hint, false};
    }
    const MatchCandidate* best = nullptr;
    double bestSize = 0;
    for (const MatchCandidate* c : exact) {
      const double s = size(c->index);
      // The first candidate is taken even at size 0, so `best` is set after the loop. The strict
      // comparison leaves ties with the lowest index.
      if (best == nullptr || s > bestSize) {
        best = c;
        bestSize = s;
      }
    }
    return doc::FaceMatch{best->index, false};
  }
  const MatchCandidate* best = nullptr;
  for (const MatchCandidate& c : candidates) {
    // A score of 0 means the right kind of face but no shared id, which is not enough to stand for
    // the stored name.
    if (c.score <= 0) continue;
    // For stored ids {4, 7}, a candidate {4, 7, 9} has score 2 and extra 1, and beats {4, 7, 8, 9}
    // with score 2 and extra 2. On a full tie the earlier candidate stays.
    if (best == nullptr || c.score > best->score || (c.score == best->score && c.extra < best->extra)) best = &c;
  }
  if (best == nullptr) return lost(gone);
  return doc::FaceMatch{best->index, false};
}

// A failed measurement counts as size 0, so the candidate stays eligible but loses to one with a
// positive size.
double sizeOr0(const Result<double>& measured) { return measured ? *measured : 0.0; }

// A failed test counts as a miss, so it cannot end the match with an error.
bool containsOrFalse(const Result<bool>& tested) { return tested && *tested; }

// A plain narrowing cast: it relies on the list position fitting in 32 bits.
std::uint32_t clampOrdinal(std::size_t i) { return static_cast<std::uint32_t>(i); }

// Whether the exact name is carried by `chosen` and its `pieces` and by no other face (edge).
template <class Name>
bool onlyPiecesOf(const std::vector<Name>& names, const Name& stored, std::uint32_t chosen, std::size_t pieces) {
  // A face or edge chosen by score carries a different name from the stored one, so the answer is
  // then false.
  if (chosen >= names.size() || !(names[chosen] == stored)) return false;
  // The added 1 is `chosen` itself. A name borne by three faces with two pieces found gives 3 == 2
  // + 1; a fourth bearer elsewhere makes it false.
  return static_cast<std::size_t>(std::count(names.begin(), names.end(), stored)) == pieces + 1;
}

// Collects, in ascending order and without `chosen` itself, the entries with the same name that
// `joined` accepts. Names are compared first, so the geometric test runs on namesakes alone.
template <class Name>
std::vector<std::uint32_t> piecesOf(const std::vector<Name>& names, std::uint32_t chosen,
                                    const detail::Joined& joined) {
  std::vector<std::uint32_t> out;
  if (chosen >= names.size()) return out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i == chosen || !(names[i] == names[chosen])) continue;
    if (joined(chosen, clampOrdinal(i))) out.push_back(clampOrdinal(i));
  }
  return out;
}

}  // namespace

// Gives -1 when maker, role or steps differ, so the two can never match; 0 when they agree but
// share no entity id; otherwise the number of shared ids. chooseEdge relies on the split between
// -1 and 0, since one side may score 0 while the other carries the match.
std::int64_t faceScore(const FaceIdentity& a, const FaceIdentity& b) {
  if (a.maker != b.maker || a.role != b.role || a.steps != b.steps) return -1;
  if (a.entities.empty() || b.entities.empty()) return 0;
  return sharedIds(a.entities, b.entities);
}

namespace detail {

Result<doc::FaceMatch, Error> chooseFace(const std::vector<FaceIdentity>& names, const FaceIdentity& stored,
                                         std::uint32_t hint, const Probe* hits, const Measure& size) {
  if (!namesFace(stored)) return lost(kFaceGone);
  std::vector<MatchCandidate> candidates;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const FaceIdentity& name = names[i];
    if (name.maker != stored.maker || name.role != stored.role || name.steps != stored.steps) continue;
    MatchCandidate c;
    c.index = clampOrdinal(i);
    // Maker, role and steps already agree here, so equal entities make the whole name equal. Two
    // empty lists are exact with score 0, which select accepts through its exact branch.
    c.exact = name.entities == stored.entities;
    c.score = faceScore(name, stored);
    c.extra = entityCount(name) - c.score;
    candidates.push_back(c);
  }
  return select(candidates, hint, hits, size, kFaceGone);
}

Result<doc::FaceMatch, Error> chooseEdge(const std::vector<EdgeIdentity>& names, const EdgeIdentity& stored,
                                         std::uint32_t hint, const Probe* hits, const Measure& size) {
  // An edge is named by its two faces, so both must be named and they must differ.
  if (!namesFace(stored.a) || !namesFace(stored.b) || stored.a == stored.b) return lost(kEdgeGone);
  std::vector<MatchCandidate> candidates;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const FaceIdentity& a = names[i].a;
    const FaceIdentity& b = names[i].b;
    if (!namesFace(a) || !namesFace(b) || a == b) continue;
    std::int64_t score = -1;
    const std::int64_t straightA = faceScore(a, stored.a);
    const std::int64_t straightB = faceScore(b, stored.b);
    if (straightA >= 0 && straightB >= 0) score = straightA + straightB;
    // The two names are kept in sorted order, so a change of ids can swap them. With the same
    // maker, role and steps, stored {4, 7} and {5} against {5} and {7} score 0 straight but 2
    // crossed.
    const std::int64_t crossedA = faceScore(a, stored.b);
    const std::int64_t crossedB = faceScore(b, stored.a);
    if (crossedA >= 0 && crossedB >= 0) score = std::max(score, crossedA + crossedB);
    // A score of 0 is kept because the pair may still be exact when its faces have no entities;
    // select drops it otherwise.
    if (score < 0) continue;
    MatchCandidate c;
    c.index = clampOrdinal(i);
    // Testing the straight order is enough because both identities hold the smaller name first.
    c.exact = a == stored.a && b == stored.b;
    c.score = score;
    c.extra = entityCount(a) + entityCount(b) - score;
    candidates.push_back(c);
  }
  return select(candidates, hint, hits, size, kEdgeGone);
}

std::vector<std::uint32_t> otherPieces(const std::vector<FaceIdentity>& names, std::uint32_t chosen,
                                       const Joined& joined) {
  return piecesOf(names, chosen, joined);
}

std::vector<std::uint32_t> otherPieces(const std::vector<EdgeIdentity>& names, std::uint32_t chosen,
                                       const Joined& joined) {
  return piecesOf(names, chosen, joined);
}

bool onlyPieces(const std::vector<FaceIdentity>& names, const FaceIdentity& stored, std::uint32_t chosen,
                std::size_t pieces) {
  return onlyPiecesOf(names, stored, chosen, pieces);
}

bool onlyPieces(const std::vector<EdgeIdentity>& names, const EdgeIdentity& stored, std::uint32_t chosen,
                std::size_t pieces) {
  return onlyPiecesOf(names, stored, chosen, pieces);
}

}  // namespace detail

Result<doc::FaceMatch, Error> matchFace(const geom::ShapePtr& shape, const FaceIdentity& stored, std::uint32_t hint,
                                        const double* witness, std::vector<std::uint32_t>* others) {
  if (!shape || !namesFace(stored)) return lost(kFaceGone);
  auto names = geom::faceNameList(shape);
  if (!names) return *names.error;
  const detail::Probe hits = [&](std::uint32_t i) { return containsOrFalse(geom::faceContainsPoint(shape, i, witness)); };
  const detail::Measure area = [&](std::uint32_t i) { return sizeOr0(geom::faceArea(shape, i)); };
  // The probe reads `witness`, so it is handed over only when there is one; chooseFace then goes
  // without that test.
  auto found = detail::chooseFace(*names, stored, hint, witness != nullptr ? &hits : nullptr, area);
  // An exact match needs no further proof, so the search for pieces is skipped unless the caller
  // wants the list.
  if (!found || (found->exact && others == nullptr)) return found;
  const detail::Joined onSurface = [&](std::uint32_t a, std::uint32_t b) {
    return containsOrFalse(geom::faceOnSurfaceOf(shape, a, b));
  };
  std::vector<std::uint32_t> pieces = detail::otherPieces(*names, found->index, onSurface);
  // For an inexact match this tells whether the doubt is only between pieces of one split face:
  // every bearer of the stored name is then the chosen face or lies on its surface.
  if (!found->exact) found->onlyPieces = detail::onlyPieces(*names, stored, found->index, pieces.size());
  // Pieces are appended, so whatever the caller's list already holds stays.
  if (others != nullptr) others->insert(others->end(), pieces.begin(), pieces.end());
  return found;
}

// Follows the same steps as matchFace, with edge length as the size and a shared curve in place of
// a shared surface.
Result<doc::FaceMatch, Error> matchEdge(const geom::ShapePtr& shape, const EdgeIdentity& stored, std::uint32_t hint,
                                        const double* witness, std::vector<std::uint32_t>* others) {
  if (!shape || !namesFace(stored.a) || !namesFace(stored.b) || stored.a == stored.b) return lost(kEdgeGone);
  auto names = geom::edgeNameList(shape);
  if (!names) return *names.error;
  const detail::Probe hits = [&](std::uint32_t i) { return containsOrFalse(geom::edgeContainsPoint(shape, i, witness)); };
  const detail::Measure length = [&](std::uint32_t i) { return sizeOr0(geom::edgeLength(shape, i)); };
  auto found = detail::chooseEdge(*names, stored, hint, witness != nullptr ? &hits : nullptr, length);
  if (!found || (found->exact && others == nullptr)) return found;
  const detail::Joined onCurve = [&](std::uint32_t a, std::uint32_t b) {
    return containsOrFalse(geom::edgeOnCurveOf(shape, a, b));
  };
  std::vector<std::uint32_t> pieces = detail::otherPieces(*names, found->index, onCurve);
  if (!found->exact) found->onlyPieces = detail::onlyPieces(*names, stored, found->index, pieces.size());
  if (others != nullptr) others->insert(others->end(), pieces.begin(), pieces.end());
  return found;
}

// Replays the outputs of the first `asOf` features in order, the latest shape of the body
// replacing earlier ones. A body made by feature 0 and removed by feature 2 has a shape at `asOf`
// 2 and none at 3. An `asOf` beyond the feature list means the whole list.
geom::ShapePtr bodyShapeAt(const doc::Document& document, const Cache& cache, std::uint64_t asOf, Id body) {
  // Only the asked body is followed: a list holds at most one entry per id, so its fate is the
  // fate of that entry.
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(asOf, document.features.size()));
  bool present = false;
  geom::ShapePtr shape;
  for (std::size_t i = 0; i < count; ++i) {
    auto it = cache.outputs.find(document.features[i].id);
    // A feature without a cached output is passed over, so the body keeps the shape it had before
    // it.
    if (it == cache.outputs.end()) continue;
    const FeatureOutput& output = it->second;
    // Removals are applied before the feature's own bodies; a feature that removes a body and
    // makes it again under the same id therefore leaves it present.
    if (present && std::find(output.removed.begin(), output.removed.end(), body) != output.removed.end()) {
      present = false;
      shape = nullptr;
    }
    for (const BodyOutput& made : output.bodies) {
      if (made.body == body) {
        present = true;
        shape = made.shape;
      }
    }
  }
  return present ? shape : nullptr;
}

std::string bodyWords(Id body) { return "body " + std::to_string(body); }

Error noShapeHere(const doc::Document&, Id body) {
  return makeError(ErrorCode::NotFound,
                   bodyWords(body) + " has no geometry here — nothing has been built yet, or the body was consumed");
}

Error steppedSinceBuilt(const doc::Document&, Id body) {
  return makeError(ErrorCode::NotFound, bodyWords(body) +
                                            " is not built as it stands — an undo or redo changed it since the last "
                                            "pump; pump first, then pick again");
}

namespace {

// A face or edge number past the body's last: the body and how many it has are named, so that
// the number can be put right. Other failures pass as they are.
Error numberedPast(Id body, const geom::ShapePtr& shape, bool edges,
                   std::uint32_t number, Error error) {
  if (error.code != ErrorCode::NotFound) return error;
  auto count = edges ? geom::edgeCount(shape) : geom::faceCount(shape);
  // A number within range failed for some other reason, so its error is kept, as it is when the
  // count cannot be read. With 6 faces, number 6 is reworded and number 5 is not.
  if (!count || number < *count) return error;
  const char* word = edges ? "edge" : "face";
  error.message = bodyWords(body) + " has no " + word + " " + std::to_string(number) + " — it has " +
                  numberedFrom0(*count, word, edges ? "edges" : "faces");
  return error;
}

}  // namespace

Result<doc::OracleFace, Error> CacheFaceOracle::face(Id body, std::uint64_t asOf, std::uint32_t face) const {
  // Checked before the lookup, because the cache can still hold the shape from before an undo or
  // redo and would answer with faces of that older body.
  if (document_->steppedSinceBuilt(body, asOf)) return steppedSinceBuilt(*document_, body);
  geom::ShapePtr shape = bodyShapeAt(*document_, *cache_, asOf, body);
  if (!shape) return noShapeHere(*document_, body);
  auto info = geom::faceAt(shape, face);
  if (!info) return numberedPast(body, shape, false, face, *info.error);
  doc::OracleFace out;
  out.planar = info->planar;
  out.identity = std::move(info->identity);
  std::copy_n(info->normal, 3, out.normal);
  std::copy_n(info->centroid, 3, out.point);
  return out;
}

Result<doc::FaceMatch, Error> CacheFaceOracle::match(Id body, std::uint64_t asOf, const FaceIdentity& identity,
                                                     std::uint32_t hint, const double* witness) const {
  // A body without a shape is passed on as null, which matchFace reports as a lost face.
  return matchFace(bodyShapeAt(*document_, *cache_, asOf, body), identity, hint, witness);
}

Result<doc::OracleEdge, Error> CacheFaceOracle::edge(Id body, std::uint64_t asOf, std::uint32_t edge) const {
  if (document_->steppedSinceBuilt(body, asOf)) return steppedSinceBuilt(*document_, body);
  geom::ShapePtr shape = bodyShapeAt(*document_, *cache_, asOf, body);
  if (!shape) return noShapeHere(*document_, body);
  auto info = geom::edgeAt(shape, edge);
  if (!info) return numberedPast(body, shape, true, edge, *info.error);
  doc::OracleEdge out;
  out.identity = std::move(info->identity);
  std::copy_n(info->midpoint, 3, out.point);
  // The normals are copied whether or not they are known, so this flag has to be read before they
  // are used.
  out.hasNormals = info->normalsKnown;
  std::copy_n(info->normalA, 3, out.normalA);
  std::copy_n(info->normalB, 3, out.normalB);
  return out;
}

Result<doc::FaceMatch, Error> CacheFaceOracle::matchEdge(Id body, std::uint64_t asOf, const EdgeIdentity& identity,
                                                         std::uint32_t hint, const double* witness) const {
  // The qualifier is needed: inside this class the plain name finds the member function, which
  // hides the free one.
  return rebuild::matchEdge(bodyShapeAt(*document_, *cache_, asOf, body), identity, hint, witness);
}

// Copies the outline loop by loop, keeping the order of loops and of curves within them, into
// types free of geom.
Result<doc::OracleOutline, Error> CacheFaceOracle::outline(Id body, std::uint64_t asOf, std::uint32_t face) const {
  if (document_->steppedSinceBuilt(body, asOf)) return steppedSinceBuilt(*document_, body);
  geom::ShapePtr shape = bodyShapeAt(*document_, *cache_, asOf, body);
  if (!shape) return noShapeHere(*document_, body);
  auto read = geom::faceOutline(shape, face);
  if (!read) return numberedPast(body, shape, false, face, *read.error);
  doc::OracleOutline out;
  out.loops.reserve(read->loops.size());
  for (const auto& loop : read->loops) {
    std::vector<doc::OracleCurve>& curves = out.loops.emplace_back();
    curves.reserve(loop.size());
    for (const geom::OutlineCurve& c : loop) {
      doc::OracleCurve& curve = curves.emplace_back();
      switch (c.kind) {
        case geom::OutlineCurveKind::arc: curve.kind = doc::OracleCurveKind::arc; break;
        case geom::OutlineCurveKind::circle: curve.kind = doc::OracleCurveKind::circle; break;
        // Every kind other than arc and circle is passed on as a line.
        default: curve.kind = doc::OracleCurveKind::line; break;
      }
      std::copy_n(c.start, 3, curve.start);
      std::copy_n(c.end, 3, curve.end);
      std::copy_n(c.centre, 3, curve.centre);
      std::copy_n(c.axis, 3, curve.axis);
      curve.radius = c.radius;
    }
  }
  return out;
}

// Looks for the finished frame first, then for the asset's shape, and reads the stored bytes only
// when both are absent. Ordinals count from 1, so 0 is refused; it would also wrap around in the
// subtraction below.
Result<Frame, Error> CacheFaceOracle::assetFaceFrame(const std::string& asset, std::uint32_t ordinal) const {
  if (ordinal == 0) return lost("that imported face names no ordinal");
  const std::string key = asset + "#" + std::to_string(ordinal);
  if (auto known = cache_->assetFrames.find(key); known != cache_->assetFrames.end()) return known->second;

  geom::ShapePtr shape;
  if (auto stored = cache_->assetShapes.find(asset); stored != cache_->assetShapes.end()) shape = stored->second;
  if (!shape) {
    const std::string* bytes = document_->assets != nullptr ? document_->assets->bytes(asset) : nullptr;
    if (bytes == nullptr) return lost("the imported geometry is missing from this project");
    // Unnamed faces: only the geometry is needed. A damaged text is not kept, so it is read
    // again (and refused again) at the next question.
    auto read = geom::readBrep(*bytes, 0);
    if (!read) return *read.error;
    shape = *read;
    // Kept before the frame is computed, so a question about another face of the same asset need
    // not read the text again, even if this face yields no frame.
    cache_->assetShapes[asset] = shape;
  }
  // Ordinal 3 asks for face 2, since the body's own numbering starts at 0.
  auto frame = geom::planarFaceFrame(shape, ordinal - 1);
  // Only a frame that was found is remembered; a failure is worked out again at the next question.
  if (frame) cache_->assetFrames.emplace(key, *frame);
  return frame;
}

}  // namespace dulko::rebuild
