// Mates place a part in closed form by seating one of its faces on a face of another part.
#include <algorithm>
#include <cmath>

#include "doc/model/document.h"
#include "doc/frames/frame_session.h"
#include "doc/frames/frames.h"
#include "doc/model/vec3.h"

namespace dulko::doc {

namespace {

// The text of a seat face that is no longer there, the one the face matchers give.
constexpr const char* kSeatGone = "the face this sketch was drawn on is gone";

// A seat whose body, maker or carrying feature is switched off has no face to seat on, although
// its recipe still gives a plane.
bool seatSwitchedOff(FrameSession& session, const Ref& seat) {
  auto off = [&session](Id id) {
    const Feature* f = id != kNoId ? session.feature(id) : nullptr;
    return f != nullptr && f->suppressed;
  };
  if (off(seat.anchor) || off(seat.face.maker)) return true;
  return std::any_of(seat.face.steps.begin(), seat.face.steps.end(), [&off](const NameStep& s) { return off(s.feature); });
}

}  // namespace

Result<Frame> Document::matePlacement(const Relation& mate) const {
  SessionScope scope(*this);
  const std::uint64_t n = features.size();
  if (seatSwitchedOff(scope.session(), mate.fixed) || seatSwitchedOff(scope.session(), mate.moved)) {
    return lostReference(kSeatGone);
  }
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
    auto d = offsetValue(*this, mate.offset, "a mate's offset");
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
      } else if (faceOracle != nullptr) {
        // Each seat must still be a face of its body as the whole timeline leaves it: a later
        // feature may have cut it away or consumed the body.
        for (const Ref* seat : {&mate.fixed, &mate.moved}) {
          auto found = faceOracle->match(seat->anchor, features.size(), seat->face, seat->selectorIndex, nullptr);
          if (found) continue;
          failed = true;
          failure = found.error->message;
          break;
        }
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
