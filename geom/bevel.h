#pragma once
// Rounding (fillet) and bevelling (chamfer) of a body's edges, chosen by edge number.
#include <cstddef>
#include <cstdint>

#include "core/result.h"
#include "geom/shape.h"
#include "geom/types.h"

namespace dulko::geom {

// Rounds edges[i] (edge numbering of the body) with radius radii[i], i < count. The body's
// face names are carried; with maker != 0 and slots given, the faces made from edge i are
// named {maker, bevel, [slots[i]], [steps[i]] when steps are given}; a slot of 0 leaves them
// unnamed. The size given first for a tangent chain holds for the whole chain.
Result<ShapePtr> fillet(ShapePtr const& shape, std::uint32_t const* edges, double const* radii, std::size_t count,
                        std::uint64_t maker, std::uint64_t const* slots, NameStep const* steps);

// As fillet, but cuts each edge off with the same distance on both of its faces.
Result<ShapePtr> chamfer(ShapePtr const& shape, std::uint32_t const* edges, double const* distances,
                         std::size_t count, std::uint64_t maker, std::uint64_t const* slots, NameStep const* steps);

}  // namespace dulko::geom
