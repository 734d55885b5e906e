#pragma once
// Parts group features and carry their own origin planes and placement; relations (mates) place
// one part against another by seating a face of the moved part on a face of the fixed part.
#include <cstdint>
#include <string>

#include "core/ids.h"
#include "doc/records/ref.h"

namespace dulko::doc {

struct Part {
  Id id = kNoId;
  std::string name;  // "Part " and the part counter, or what a rename gave
  // Origin planes, minted with the part; they are not features.
  Id planeXY = kNoId;
  Id planeXZ = kNoId;
  Id planeYZ = kNoId;
  // Frame dimensions: all six set or all kNoId; the part has a frame of its own exactly when
  // offsetX is set.
  Id offsetX = kNoId;
  Id offsetY = kNoId;
  Id offsetZ = kNoId;
  Id rotateX = kNoId;
  Id rotateY = kNoId;
  Id rotateZ = kNoId;
  // This feature and every later feature of the part are rolled back; a setting, not stored.
  Id rollback = kNoId;

  bool hasFrame() const { return offsetX != kNoId; }

  friend bool operator==(const Part&, const Part&) = default;
};

enum class RelationKind : std::uint8_t { mate = 0 };

struct Relation {
  Id id = kNoId;
  RelationKind kind = RelationKind::mate;
  Ref moved;  // a face pick on a body of the part this mate places
  Ref fixed;  // a face pick on a body of the part it is placed against
  bool flipped = false;
  // Seat points in the coordinates of each face's frame, mm.
  double movedU = 0;
  double movedV = 0;
  double fixedU = 0;
  double fixedV = 0;
  double twist = 0;      // degrees about the face normal, measured when the mate was made
  Id offset = kNoId;     // length dimension; kNoId for none
  bool suppressed = false;
  // Results of the last settling, not stored in the file.
  bool failed = false;
  std::string failure;

  friend bool operator==(const Relation&, const Relation&) = default;
};

// The state a relation reports: suppressed wins over failed.
enum class RelationState : std::uint8_t { ok = 0, suppressed = 1, failed = 2 };

inline RelationState relationState(const Relation& r) {
  if (r.suppressed) return RelationState::suppressed;
  return r.failed ? RelationState::failed : RelationState::ok;
}

}  // namespace dulko::doc
