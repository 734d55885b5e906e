#pragma once
// Sweeping a planar profile face along a sketched path.
#include <cstdint>
#include <vector>

#include "core/result.h"
#include "geom/shape.h"
#include "geom/types.h"

namespace dulko::geom {

// Moves the profile face along the path (segments laid into the path sketch's frame, each
// starting where the previous ends). The section keeps the frame normal as a fixed binormal,
// and corners are joined by extending both sides until they meet. Holes are swept on their own
// and cut away. With maker != 0 the caps and the walls of tagged profile edges are named as an
// extrusion names them.
Result<ShapePtr> sweep(ShapePtr const& face, Frame const& frame, std::vector<PathSegment> const& path,
                       std::uint64_t maker);

}  // namespace dulko::geom
