#pragma once
// Hollowing a body: chosen faces are opened and the rest becomes a wall of a given thickness.
#include <cstddef>
#include <cstdint>

#include "core/result.h"
#include "geom/shape.h"
#include "geom/types.h"

namespace dulko::geom {

// Opens faces[0..count) (face numbering of the body) and thickens the remaining surface
// inward by `thickness`. Each separate solid is hollowed on its own, and only when it owns an
// opened face. Names are carried; with maker != 0 each inner wall face is named after the
// outer face it was offset from, with a shell step {maker} appended.
Result<ShapePtr> shell(ShapePtr const& body, std::uint32_t const* faces, std::size_t count, double thickness,
                       std::uint64_t maker);

}  // namespace dulko::geom
