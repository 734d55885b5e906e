// Mates place a part in closed form by seating one of its faces on a face of another part.
#include <cmath>

#include "doc/model/document.h"
#include "doc/frames/frame_session.h"
#include "doc/frames/frames.h"
#include "doc/model/vec3.h"

namespace dulko::doc {

Result<Frame> Document::matePlacement(const Relation& mate) const {
  SessionScope scope(*this);
  const std::uint64_t n = features.size();
  auto fixed = faceFrame(mate.fixed, n);
  if (!fixed) return fixed;
  auto moved = faceFrame(mate.moved, n);
  if (!moved) return moved;
  const Frame& F = *fixed;
  const Frame& M = *moved;
  const Vec3 movedSeat = planePoint(M, mate.movedU, mate.movedV);
  const Vec3 fixedSeat = planePoint(F, mate.fixedU, mate.fixedV);
  // Unflipped, the moved face turns half a turn about the fixed face's u to face it.
  const Vec3 tn = mate.flipped ? vec(F.normal) : -vec(F.normal);
  const Vec3 tu = vec(F.u);
  const Vec3 tv = mate.flipped ? vec(F.v) : -vec(F.v);
  const double theta = mate.twist * kDegree;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  Vec3 origin = fixedSeat;
  if (mate.offset != kNoId) {
    auto d = dimensionValue(*this, mate.offset);
    if (!d) return *d.error;
    origin = origin + *d * vec(F.normal);
  }
  const Frame seat = makeFrame(origin, tn, c * tu + s * tv, c * tv - s * tu);
  return placedFrame(seat, inverseFrame(makeFrame(movedSeat, vec(M.normal), vec(M.u), vec(M.v))));
}

std::vector<Id> Document::settleRelations() {
  std::vector<Id> changed;
  for (Relation& mate : relations) {
    bool failed = false;
    std::string failure;
    if (!mate.suppressed) {
      // One computation per mate, so that a chain too long for one mate fails only that mate.
      SessionScope scope(*this);
      const Feature* moved = scope.session().feature(mate.moved.anchor);
      PlacingPart placing(*this, moved ? moved->part : kNoId);
      auto placed = matePlacement(mate);
      if (!placed) {
        failed = true;
        failure = placed.error->message;
      }
    }
    if (failed != mate.failed || failure != mate.failure) {
      mate.failed = failed;
      mate.failure = std::move(failure);
      changed.push_back(mate.id);
    }
  }
  return changed;
}

}  // namespace dulko::doc
