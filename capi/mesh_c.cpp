// Mesh handles: shared, immutable mesh data read in place, with a plain reference count.
#include <cstring>
#include <new>
#include <utility>

#include "capi/engine.h"

namespace dulko::capi {

// Returns NULL instead of throwing when memory runs out, so callers must test the handle. The
// bounds are computed once here, and `dk_mesh_view` only copies them.
DkMesh* newMesh(rebuild::MeshPtr mesh, Id body) noexcept {
  DkMesh* handle = new (std::nothrow) DkMesh;
  if (handle == nullptr) return nullptr;
  handle->mesh = std::move(mesh);
  handle->body = body;
  fillBounds(handle);
  return handle;
}

// Stores the three minimums first and the three maximums after them. A missing or empty mesh gets
// all zeros.
void fillBounds(DkMesh* mesh) noexcept {
  float bounds[6] = {0, 0, 0, 0, 0, 0};
  if (mesh->mesh) {
    const std::vector<float>& p = mesh->mesh->positions;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      for (std::size_t i = axis; i < p.size(); i += 3) {
        // The first vertex sets both ends of the axis. Starting from zero instead would pull the
        // origin into the box: x values 2, 5, 3 must give 2 to 5, not 0 to 5.
        if (i == axis) {
          bounds[axis] = bounds[axis + 3] = p[i];
        } else if (p[i] < bounds[axis]) {
          bounds[axis] = p[i];
        } else if (p[i] > bounds[axis + 3]) {
          bounds[axis + 3] = p[i];
        }
      }
    }
  }
  std::memcpy(mesh->bounds, bounds, sizeof bounds);
}

}  // namespace dulko::capi

extern "C" {

// The view borrows the mesh's arrays without taking a reference, so its pointers last only as long
// as the mesh data does. A NULL or empty handle gives an all-zero view.
DkMeshView dk_mesh_view(const DkMesh* mesh) {
  DkMeshView view{};
  if (mesh == nullptr || !mesh->mesh) return view;
  const dulko::MeshData& data = *mesh->mesh;
  view.positions = data.positions.empty() ? nullptr : data.positions.data();
  view.normals = data.normals.empty() ? nullptr : data.normals.data();
  view.indices = data.indices.empty() ? nullptr : data.indices.data();
  view.lines = data.lines.empty() ? nullptr : data.lines.data();
  view.vertexCount = static_cast<uint32_t>(data.positions.size() / 3);
  view.triangleCount = static_cast<uint32_t>(data.indices.size() / 3);
  view.lineCount = static_cast<uint32_t>(data.lines.size() / 2);
  std::memcpy(view.bounds, mesh->bounds, sizeof view.bounds);
  return view;
}

DkMesh* dk_mesh_retain(DkMesh* mesh) {
  if (mesh != nullptr) ++mesh->refs;
  return mesh;
}

void dk_mesh_release(DkMesh* mesh) {
  // A caller must not touch the handle after giving up its reference, since the last release
  // deletes it.
  if (mesh != nullptr && --mesh->refs <= 0) delete mesh;
}

uint64_t dk_mesh_feature(const DkMesh* mesh) { return mesh != nullptr ? mesh->body : 0; }

}  // extern "C"
