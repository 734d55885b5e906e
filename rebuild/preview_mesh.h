#pragma once
// Copying one mesh into another under a placement, as the pattern and mirror previews do.
// Internal to the regeneration; the previews themselves are declared in rebuild/rebuild.h.
#include <cstdint>

#include "geom/types.h"

namespace dulko::rebuild {

// The most vertices a mesh can hold while its indices stay 32-bit.
inline constexpr std::uint64_t kMeshVertexLimit = 4294967295u;

// Appends `mesh` with its positions moved by the placement and its normals turned by it; a
// mirroring placement (negative determinant) reverses the triangles so they still face outward.
// False, with nothing appended, when the result would hold more than `vertexLimit` vertices.
bool appendPlaced(MeshData& into, const MeshData& mesh, const Frame& placement,
                  std::uint64_t vertexLimit = kMeshVertexLimit);

}  // namespace dulko::rebuild
