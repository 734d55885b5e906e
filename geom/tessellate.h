#pragma once
// Triangle meshes of bodies: the display mesh, the export mesh and the cap of a section plane.
#include "core/result.h"
#include "geom/shape.h"
#include "geom/types.h"

namespace dulko::geom {

// Display mesh: positions, per-vertex normals, triangles and the sharp edges as lines. The mesh
// for a deflection is the same whatever the shape (or a body sharing its faces) was meshed at
// before. Leaves its triangulation on the shape's faces, and meshes only the faces that lack one
// for the tolerance, so a shape is meshed from one thread at a time.
Result<MeshData> tessellate(ShapePtr const& shape, Deflection deflection);

// Export mesh at exactly this deflection: positions and triangles only; fails rather than
// leave a face out. The shape keeps no triangulation afterwards.
Result<MeshData> tessellateForExport(ShapePtr const& shape, double deflection);

// Mesh of the flat region the plane through `point` facing `normal` cuts out of the body;
// empty when the plane misses it.
Result<MeshData> sectionCap(ShapePtr const& shape, double const* point, double const* normal, double deflection);

}  // namespace dulko::geom
