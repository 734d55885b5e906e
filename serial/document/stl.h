#pragma once
// Binary STL: an 80-byte header, a little-endian facet count, then 50 bytes per facet.
#include <cstdint>
#include <string>
#include <vector>

#include "geom/types.h"

namespace dulko::serial {

// All meshes in list order in one file; null entries, leftover indices, vertex numbers beyond the
// positions and degenerate triangles are left out silently, and the count matches the facets.
// Only positions and indices are read; the normal of each facet is computed in double precision.
std::string writeBinaryStl(const std::vector<const MeshData*>& meshes);

// Appends `value` as four bytes, least significant first.
void putU32(std::string& out, std::uint32_t value);

}  // namespace dulko::serial
