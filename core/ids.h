#pragma once
#include <cstdint>

namespace dulko {

// One id space for every object of a document; minted ids start at kFirstDynamicId.
using Id = std::uint64_t;

inline constexpr Id kNoId = 0;
inline constexpr Id kOriginPlaneXY = 1;
inline constexpr Id kOriginPlaneXZ = 2;
inline constexpr Id kOriginPlaneYZ = 3;
inline constexpr Id kDefaultPartId = 4;
inline constexpr Id kFirstDynamicId = 1024;

}  // namespace dulko
