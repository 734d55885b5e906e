#pragma once
// Sketch profiles to planar faces, and faces to solids by straight extrusion or rotation.
#include <cstdint>

#include "core/result.h"
#include "geom/shape.h"
#include "geom/types.h"

namespace dulko::geom {

// The face bounded by the profile's outer loop minus its holes, laid into the frame. The face
// remembers the profile's edges and entities so that sweeps can name their walls.
Result<ShapePtr> makePlanarFace(Frame const& frame, Profile2d const& profile);

// Sweeps the face along distance * frame.normal, starting start * frame.normal away.
// With maker != 0 the caps and the walls of tagged edges are named.
Result<ShapePtr> extrude(ShapePtr const& face, Frame const& frame, double start, double distance,
                         std::uint64_t maker);

// Turns the face about the axis; a positive angle turns clockwise seen from the axis tip.
// At most a full turn; a full turn has no caps.
Result<ShapePtr> revolve(ShapePtr const& face, Axis3d const& axis, double degrees, std::uint64_t maker);

}  // namespace dulko::geom
