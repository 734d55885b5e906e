// Previews: meshes of what a fillet, chamfer, pattern, mirror or sweep would make, from the
// document and the last regeneration's bodies. Nothing is cached and nothing is changed; a
// pattern preview meshes each seed once and copies its triangles to every placement.
#include <utility>

#include "doc/frames/frames.h"
#include "geom/bevel.h"
#include "geom/tessellate.h"
#include "rebuild/preview_mesh.h"
#include "rebuild/face_query.h"
#include "rebuild/rebuild.h"
#include "rebuild/tool_solid.h"

namespace dulko::rebuild {

namespace {

using PreviewResult = Result<std::shared_ptr<MeshData const>, Error>;

// Covers both a body with no shape in the cache and a seed body that the last regeneration did not
// leave alive.
Error notBuilt(const std::string& what) { return makeError(ErrorCode::LostReference, what + " has not been built yet"); }

Error tooManyVertices() { return makeError(ErrorCode::InvalidArgument, "the preview holds too many vertices"); }

}  // namespace

// Copies a mesh into the growing one, moved into the frame's axes and origin. The limit is checked
// before anything is written, so a false return leaves the target as it was.
bool appendPlaced(MeshData& into, const MeshData& mesh, const Frame& placement, std::uint64_t vertexLimit) {
  const std::uint64_t base = into.positions.size() / 3;
  const std::uint64_t added = mesh.positions.size() / 3;
  // Testing the base first keeps the subtraction from wrapping below zero. With a limit of 10 and
  // 8 vertices present, 3 more are refused because only 2 still fit.
  if (base > vertexLimit || added > vertexLimit - base) return false;
  into.positions.reserve(into.positions.size() + mesh.positions.size());
  into.normals.reserve(into.normals.size() + mesh.normals.size());
  into.indices.reserve(into.indices.size() + mesh.indices.size());
  into.lines.reserve(into.lines.size() + mesh.lines.size());
  const Frame& f = placement;
  for (std::size_t p = 0; p + 2 < mesh.positions.size(); p += 3) {
    const double x = mesh.positions[p], y = mesh.positions[p + 1], z = mesh.positions[p + 2];
    for (int r = 0; r < 3; ++r) {
      into.positions.push_back(static_cast<float>(f.origin[r] + x * f.u[r] + y * f.v[r] + z * f.normal[r]));
    }
  }
  // Normals are directions, so they turn with the axes but take no origin. They are not rescaled,
  // so they stay unit length only if the frame's axes are orthonormal.
  for (std::size_t p = 0; p + 2 < mesh.normals.size(); p += 3) {
    const double x = mesh.normals[p], y = mesh.normals[p + 1], z = mesh.normals[p + 2];
    for (int r = 0; r < 3; ++r) into.normals.push_back(static_cast<float>(x * f.u[r] + y * f.v[r] + z * f.normal[r]));
  }
  // The determinant of the axes is negative when the placement mirrors. With u = (-1, 0, 0) and
  // the other axes unchanged it is -1, and triangle 0, 1, 2 is written as 0, 2, 1 so that its
  // winding still agrees with its normals.
  const double det = f.u[0] * (f.v[1] * f.normal[2] - f.v[2] * f.normal[1]) -
                     f.u[1] * (f.v[0] * f.normal[2] - f.v[2] * f.normal[0]) +
                     f.u[2] * (f.v[0] * f.normal[1] - f.v[1] * f.normal[0]);
  // The narrowing loses nothing as long as the vertex limit fits in 32 bits.
  const auto b = static_cast<std::uint32_t>(base);
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    into.indices.push_back(b + mesh.indices[t]);
    if (det >= 0) {
      into.indices.push_back(b + mesh.indices[t + 1]);
      into.indices.push_back(b + mesh.indices[t + 2]);
    } else {
      into.indices.push_back(b + mesh.indices[t + 2]);
      into.indices.push_back(b + mesh.indices[t + 1]);
    }
  }
  for (std::uint32_t index : mesh.lines) into.lines.push_back(b + index);
  return true;
}

// Bevels the body as the last regeneration left it, so the edge ordinals must belong to that
// shape. Kernel and meshing errors are returned unchanged.
PreviewResult bevelPreview(const doc::Document&, const Cache& cache, Id body,
                           const std::vector<std::uint32_t>& edges, double size, bool chamfer,
                           geom::Deflection deflection) {
  geom::ShapePtr shape = cache.bodyShape(body);
  if (!shape) {
    return notBuilt(bodyWords(body));
  }
  // The kernel takes one size per edge; the preview gives each the same.
  const std::vector<double> sizes(edges.size(), size);
  auto made = chamfer ? geom::chamfer(shape, edges.data(), sizes.data(), edges.size(), 0, nullptr, nullptr)
                      : geom::fillet(shape, edges.data(), sizes.data(), edges.size(), 0, nullptr, nullptr);
  if (!made) return *made.error;
  auto mesh = geom::tessellate(*made, deflection);
  if (!mesh) return *mesh.error;
  return std::make_shared<MeshData const>(std::move(*mesh));
}

// With `bodies` set, the seeds are body ids and their finished shapes are repeated; otherwise they
// are features and their tool solids are. Two seeds at three placements take two tessellations and
// six appends. An error at any seed discards what was gathered so far.
PreviewResult patternPreview(const doc::Document& document, const Cache& cache, const std::vector<Id>& seeds,
                             bool bodies, const std::vector<Frame>& placements, geom::Deflection deflection) {
  MeshData out;
  for (Id id : seeds) {
    const doc::Feature* seed = document.feature(id);
    if (seed == nullptr) return makeError(ErrorCode::LostReference, "a patterned feature is gone");
    if (bodies) {
      geom::ShapePtr shape = cache.bodyShape(id);
      if (!shape) return notBuilt("'" + seed->name + "'");
      auto mesh = geom::tessellate(shape, deflection);
      if (!mesh) return *mesh.error;
      for (const Frame& placement : placements) {
        if (!appendPlaced(out, *mesh, placement)) return tooManyVertices();
      }
      continue;
    }
    if (seed->suppressed) {
      return makeError(ErrorCode::InvalidArgument, "'" + seed->name + "' is suppressed, so there is nothing to repeat");
    }
    // A bevel seed adds no triangles, so a pattern of bevels alone returns an empty mesh, not an
    // error.
    if (std::holds_alternative<doc::BevelPayload>(seed->payload)) continue;
    auto tool = sweepToolShape(document, cache, *seed, 0);
    if (!tool) return *tool.error;
    // The carry depends on the seed and not on the placement, so it is fetched once and combined
    // with each placement below. The position passed is one past the last feature.
    auto carry = document.patternSeedCarry(*seed, document.features.size());
    if (!carry) return *carry.error;
    auto mesh = geom::tessellate(*tool, deflection);
    if (!mesh) return *mesh.error;
    for (const Frame& placement : placements) {
      if (!appendPlaced(out, *mesh, doc::placedFrame(placement, *carry))) return tooManyVertices();
    }
  }
  return std::make_shared<MeshData const>(std::move(out));
}

// Builds a temporary sweep feature that never enters the document and meshes its tool solid alone,
// without joining it to or cutting it from a body.
PreviewResult sweepPreview(const doc::Document& document, const Cache& cache, const std::vector<doc::Ref>& profiles,
                           const doc::Ref& path, geom::Deflection deflection) {
  doc::Feature sweep;
  sweep.id = kNoId;
  sweep.kind = doc::FeatureKind::sweep;
  sweep.name = "the sweep";
  doc::SweepPayload payload;
  payload.profiles = profiles;
  payload.path = path;
  sweep.payload = std::move(payload);
  auto tool = sweepToolShape(document, cache, sweep, 0);
  if (!tool) return *tool.error;
  auto mesh = geom::tessellate(*tool, deflection);
  if (!mesh) return *mesh.error;
  return std::make_shared<MeshData const>(std::move(*mesh));
}

}  // namespace dulko::rebuild
