#pragma once
// Placing and collecting whole bodies: move or copy, mirror, gather.
#include <vector>

#include "core/result.h"
#include "geom/shape.h"
#include "geom/types.h"

namespace dulko::geom {

// The body moved by the placement (columns u, v, normal; translation origin). A move keeps
// the face names; a copy is unnamed unless a step is given, which is appended to them.
Result<ShapePtr> transform(ShapePtr const& shape, Frame const& placement, bool copy, NameStep const* step);

// The reflected copy; every solid keeps a positive volume. Named only when a step is given.
Result<ShapePtr> mirror(ShapePtr const& shape, Frame const& reflection, NameStep const* step);

// One value holding every member's solids and names; a single member is handed back as is.
Result<ShapePtr> gather(std::vector<ShapePtr> const& shapes);

}  // namespace dulko::geom
