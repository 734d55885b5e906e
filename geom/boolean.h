#pragma once
// Boolean combination of two bodies; face names are carried from both, the first body's first.
#include "core/result.h"
#include "geom/shape.h"

namespace dulko::geom {

// a joined with b.
Result<ShapePtr> fuse(ShapePtr const& a, ShapePtr const& b);
// a minus b; a result without a solid is refused.
Result<ShapePtr> cut(ShapePtr const& a, ShapePtr const& b);
// The volume a and b share; a result without a solid is refused.
Result<ShapePtr> common(ShapePtr const& a, ShapePtr const& b);
// True when a and b share at least one solid's worth of volume.
Result<bool> overlaps(ShapePtr const& a, ShapePtr const& b);

}  // namespace dulko::geom
