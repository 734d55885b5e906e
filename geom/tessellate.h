#pragma once
// Triangle meshes of bodies: the display mesh, the export mesh and the cap of a section plane.
#include <string>

#include "core/result.h"
#include "geom/shape.h"
#include "geom/types.h"

namespace dulko::geom {

// The finest linear deflection a body is meshed at, rounded up to two significant digits and
// never below 1e-6 mm: the larger of a hundred-thousandth of its bounding box's diagonal and the
// deflection at which its mesh is foreseen to hold 150,000 triangles (foreseenTriangles). Below
// the first the mesher's cost grows far faster than its triangles (a 20 mm washer at 1e-6 mm
// takes minutes and gigabytes for 65,000 triangles) and near the kernel's 1e-7 mm it fails; the
// second bounds curved bodies, whose triangles grow as 1 / deflection (a torus of radii 30 and 10
// at 0.0012 mm: half a million triangles, over a minute and 1.4 GB). At its floor a body meshes
// within about 20 s and 1 GB on one core. Worked out once per shape. The value prints exactly
// with %g.
double finestDeflection(ShapePtr const& shape);

// The triangles a mesh of the body at this deflection is foreseen to hold, from the curvature and
// extent of its faces and edges, before any meshing; it grows as 1 / deflection. 0 for no shape.
double foreseenTriangles(ShapePtr const& shape, double deflection);

// "deflection D mm is finer than <what> can be meshed at: the smallest accepted is F mm".
std::string tooFineMessage(double deflection, std::string const& what, double finest);

// Display mesh: positions, per-vertex normals, triangles and the sharp edges as lines. The mesh
// for a deflection is the same whatever the shape (or a body sharing its faces) was meshed at
// before. Leaves its triangulation on the shape's faces, and meshes only the faces that lack one
// for the tolerance, so a shape is meshed from one thread at a time.
// A tolerance finer than the body's finest deflection is raised to it.
Result<MeshData> tessellate(ShapePtr const& shape, Deflection deflection);

// Export mesh at exactly this deflection: positions and triangles only; fails rather than
// leave a face out, naming the face (numbered as in geom/numbering.h) and why. A deflection
// finer than the body's finest is refused (invalid argument). The shape keeps no triangulation
// afterwards.
Result<MeshData> tessellateForExport(ShapePtr const& shape, double deflection);

// Mesh of the flat region the plane through `point` facing `normal` cuts out of the body;
// empty when the plane misses it.
Result<MeshData> sectionCap(ShapePtr const& shape, double const* point, double const* normal, double deflection);

}  // namespace dulko::geom
