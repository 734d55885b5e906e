// Relation commands: create a mate between two parts, delete it, suppress it, and give it an
// offset. Creating a mate only stores where its seats lie and how it turns; placing the part
// from it is left to the frame code.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <unordered_set>
#include <utility>

#include "doc/commands/part_kinds.h"
#include "doc/model/vec3.h"

namespace dulko::doc::part_kinds {
namespace {

// Edits the document's list of relations and fills Out with the subject and the inverse for undo.
// createMate checks the picks, the parts and the seats, works out the seat coordinates and the
// twist, and appends the relation last, so a refusal on the way leaves the list as it was. The
// other commands find the relation by id and change it in place or erase it. An offset lives in
// the symbol table and the relation holds just its id, so the symbol has to be saved before it is
// redefined or removed.
constexpr double kSeatTolerance = 0.001;  // mm off the face's plane
constexpr double kTwistTolerance = 1e-9;

// Looks the feature up without judging its kind; createMate tests for a body operation once both
// picks are found.
Result<const Feature*, Error> mateBody(const Document& d, Id anchor) {
  const Feature* f = d.feature(anchor);
  if (f == nullptr) return Document::notFound("body");
  return f;
}

// The seat given for a face, dropped onto the face's plane when it lies close enough to it.
Result<Vec3, Error> seat(const double given[3], const OracleFace& face, const char* word) {
  const Vec3 p = vec(given);
  // NaN has to be caught here: the tolerance test below uses >, which is false for NaN, so such a
  // point would pass as lying on the plane.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
    return invalid(std::string("that ") + word + " seat point needs finite coordinates");
  }
  const Vec3 n = vec(face.normal);
  const double off = dot(p - vec(face.point), n);
  if (std::abs(off) > kSeatTolerance) {
    return invalid(std::string("that ") + word + " seat point is not on its face's plane");
  }
  // Relies on a unit normal. For a plane at z = 5 with normal (0, 0, 1), a point at z = 5.0004 has
  // off = 0.0004 and comes back at z = 5, while one at z = 5.002 is refused.
  return p - off * n;
}

// Returns the position rather than a pointer because deleteRelation both records it for undo and
// erases by it.
Result<std::size_t, Error> relationIndex(const Document& d, Id id) {
  for (std::size_t i = 0; i < d.relations.size(); ++i) {
    if (d.relations[i].id == id) return i;
  }
  return Document::notFound("relation");
}

}  // namespace

Result<Done, Error> createMate(Document& d, const Command& c, Out& out) {
  if (c.refs.size() != 2) return invalid("a mate takes exactly two faces");
  const Ref& movedPick = c.refs[0];
  const Ref& fixedPick = c.refs[1];
  auto movedBody = mateBody(d, movedPick.anchor);
  if (!movedBody) return *movedBody.error;
  auto fixedBody = mateBody(d, fixedPick.anchor);
  if (!fixedBody) return *fixedBody.error;
  for (const Feature* body : {*movedBody, *fixedBody}) {
    if (!body->bodyOperation()) return makeError(ErrorCode::WrongFeatureKind, "'" + body->name + "' is not a body");
  }
  const Id movedPart = (*movedBody)->part;
  const Id fixedPart = (*fixedBody)->part;
  if (movedPart == fixedPart) {
    return invalid("a mate stands between two parts, and both of those faces are in the same one");
  }
  if (d.relationPlacing(movedPart) != nullptr) {
    const Part* p = d.part(movedPart);
    return invalid((p != nullptr ? "'" + p->name + "'" : std::string("that part")) +
                   " is already placed by a mate — one relation fully places one part");
  }
  // Follow the parts that place one another from the fixed part; a loop read from a file that
  // does not pass through the moved part ends the walk when it comes round.
  std::unordered_set<Id> seen;
  // If B is already placed on A, a mate moving A onto B starts at B, steps to A and is refused
  // there. The walk ends normally at a part that no relation places.
  for (Id current = fixedPart; current != kNoId && seen.insert(current).second;) {
    if (current == movedPart) return invalid("that mate would make two parts place each other");
    const Relation* placing = d.relationPlacing(current);
    if (placing == nullptr) break;
    current = d.partOfAnchor(placing->fixed);
  }

  // One asOf, the full feature count, serves the stamps, the frames and the oracle's faces, so
  // seats and axes are measured on the same state of the model.
  const std::uint64_t asOf = d.features.size();
  auto moved = d.stampFace(movedPick.anchor, asOf, movedPick.selectorIndex, true);
  if (!moved) return *moved.error;
  auto fixed = d.stampFace(fixedPick.anchor, asOf, fixedPick.selectorIndex, true);
  if (!fixed) return *fixed.error;
  auto movedFrame = d.faceFrame(*moved, asOf);
  if (!movedFrame) return *movedFrame.error;
  auto fixedFrame = d.faceFrame(*fixed, asOf);
  if (!fixedFrame) return *fixedFrame.error;
  auto movedFace = d.faceOracle->face(movedPick.anchor, asOf, movedPick.selectorIndex);
  if (!movedFace) return *movedFace.error;
  auto fixedFace = d.faceOracle->face(fixedPick.anchor, asOf, fixedPick.selectorIndex);
  if (!fixedFace) return *fixedFace.error;

  // Without a given seat the face's own reference point is used; the plane is defined through it,
  // so it needs no projection.
  Vec3 movedSeat = vec(movedFace->point);
  if (c.hasMovedAt) {
    auto s = seat(c.movedAt, *movedFace, "moved");
    if (!s) return *s.error;
    movedSeat = *s;
  }
  Vec3 fixedSeat = vec(fixedFace->point);
  if (c.hasFixedAt) {
    auto s = seat(c.fixedAt, *fixedFace, "fixed");
    if (!s) return *s.error;
    fixedSeat = *s;
  }

  const Frame& M = *movedFrame;
  const Frame& F = *fixedFrame;
  Relation mate;
  mate.moved = std::move(*moved);
  mate.fixed = std::move(*fixed);
  mate.flipped = c.flag;
  // Seats are kept as in-plane coordinates of their face's frame. With origin (10, 0, 0) and axes
  // along x and y, a seat at (13, 4, 0) is stored as U = 3, V = 4.
  mate.movedU = dot(movedSeat - vec(M.origin), vec(M.u));
  mate.movedV = dot(movedSeat - vec(M.origin), vec(M.v));
  mate.fixedU = dot(fixedSeat - vec(F.origin), vec(F.u));
  mate.fixedV = dot(fixedSeat - vec(F.origin), vec(F.v));
  // The angle that turns the moved face's u onto the fixed face's, seen across the seat.
  const Vec3 w = c.flag ? vec(F.v) : -vec(F.v);
  // y and x are the unscaled sine and cosine of the turn. With F.u = (1, 0, 0), F.v = (0, 1, 0),
  // M.u = (0, 1, 0), M.v = (1, 0, 0) and no flip, w is (0, -1, 0), y = -1 - 1 = -2 and x = 0, so
  // the twist is -90 degrees.
  const double y = dot(w, vec(M.u)) - dot(vec(F.u), vec(M.v));
  const double x = dot(vec(F.u), vec(M.u)) + dot(w, vec(M.v));
  // Both sums can vanish: two identical frames without a flip give y = 0 and x = 1 - 1 = 0. atan2
  // would then turn rounding noise into an arbitrary angle, so the twist is set to 0.
  const bool turned = std::abs(y) > kTwistTolerance || std::abs(x) > kTwistTolerance;
  mate.twist = turned ? std::atan2(y, x) * 180 / std::numbers::pi : 0;

  // The id is drawn after the last check that can refuse, and copied into out before the mate is
  // moved into the list.
  auto id = d.mintNext(out);
  if (!id) return *id.error;
  mate.id = *id;
  out.subject = mate.id;
  out.inverse.kind = InverseKind::RemoveRelation;
  out.inverse.subject = mate.id;
  d.relations.push_back(std::move(mate));
  return Done{};
}

Result<Done, Error> deleteRelation(Document& d, const Command& c, Out& out) {
  auto index = relationIndex(d, c.subject);
  if (!index) return *index.error;
  const Relation& r = d.relations[*index];
  // Tested before anything changes, since removing the symbol would leave the expressions that use
  // it without their source.
  if (r.offset != kNoId && !d.symbols.dependents(r.offset).empty()) {
    return makeError(ErrorCode::StillReferenced, "'" + d.symbols.nameOf(r.offset) + "' is used by another expression");
  }
  out.inverse.kind = InverseKind::RestoreRelations;
  out.inverse.subject = c.subject;
  // An offset id that names no symbol has nothing to remove and nothing for undo to re-create.
  if (r.offset != kNoId && d.symbols.find(r.offset) != nullptr) {
    // The definition must be captured first; after the removal there is nothing left to save.
    SavedSymbol saved = savedDimension(d, r.offset);
    auto removed = d.symbols.remove(r.offset);
    if (!removed) return *removed.error;
    out.inverse.savedSymbols.push_back(std::move(saved));
  }
  // r refers into the vector, so its copy has to be taken before the erase. The index is kept with
  // it to record where the relation stood.
  out.inverse.relations.push_back({*index, r});
  d.relations.erase(d.relations.begin() + static_cast<std::ptrdiff_t>(*index));
  out.subject = c.subject;
  return Done{};
}

Result<Done, Error> setRelationSuppressed(Document& d, const Command& c, Out& out) {
  Relation* r = d.findRelation(c.subject);
  if (r == nullptr) return Document::notFound("relation");
  out.inverse.kind = InverseKind::RestoreRelationSuppressed;
  out.inverse.subject = r->id;
  // exchange stores the new flag and hands the old one to the inverse, so setting the state it
  // already has still undoes correctly.
  out.inverse.flag = std::exchange(r->suppressed, c.flag);
  out.subject = r->id;
  return Done{};
}

Result<Done, Error> setRelationOffset(Document& d, const Command& c, Out& out) {
  Relation* r = d.findRelation(c.subject);
  if (r == nullptr) return Document::notFound("relation");
  Inverse& inverse = out.inverse;
  inverse.kind = InverseKind::RestoreRelationOffset;
  inverse.subject = r->id;
  if (r->offset != kNoId) {
    // Taken before setDefinition overwrites the expression. The relation keeps the same symbol id
    // on this path.
    inverse.savedSymbols.push_back(savedDimension(d, r->offset));
    auto set = d.symbols.setDefinition(r->offset, c.expression);
    if (!set) return *set.error;
  } else {
    auto made = d.mintDimension(c.expression, expr::Unit::Length, out);
    if (!made) return *made.error;
    r->offset = *made;
    // Tells undo that this command created the offset, as opposed to redefining one whose earlier
    // definition is in savedSymbols.
    inverse.flag = true;
    inverse.createdSymbols = {*made};
  }
  out.subject = r->id;
  return Done{};
}

}  // namespace dulko::doc::part_kinds
