#pragma once
#include <cstdint>
#include <limits>

#include "core/error.h"
#include "core/result.h"

namespace dulko {

// One id space for every object of a document; minted ids start at kFirstDynamicId.
using Id = std::uint64_t;

inline constexpr Id kNoId = 0;
inline constexpr Id kOriginPlaneXY = 1;
inline constexpr Id kOriginPlaneXZ = 2;
inline constexpr Id kOriginPlaneYZ = 3;
inline constexpr Id kDefaultPartId = 4;
inline constexpr Id kFirstDynamicId = 1024;

// True for an id that may name an object: not kNoId, and not the largest id, past which a
// counter would wrap to kNoId.
constexpr bool isUsableId(Id id) { return id != kNoId && id != std::numeric_limits<Id>::max(); }

// Draws the next id from a document's counter: gives the counter's value and raises the counter
// by one. Every minting of a document goes through here, so that no id is handed out twice and
// none is kNoId: once the counter stands at an id that is not usable, it refuses and leaves the
// counter as it is.
inline Result<Id, Error> mintNextId(Id& counter) {
  if (!isUsableId(counter)) return makeError(ErrorCode::NameInUse, "no id is left in this document");
  return counter++;
}

}  // namespace dulko
