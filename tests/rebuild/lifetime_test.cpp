// What the cache keeps of a body state once a later feature has replaced it: the shape, which
// the face oracle replays, but neither its mesh nor its point classifier. A mesh handed out with
// an event stays whole until its last holder lets it go.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geom/numbering.h"
#include "tests/rebuild/rebuild_fixtures.h"

namespace dulko::rebuild {
namespace {

using testing::bodyOf;
using testing::boxShape;
using testing::expectSettled;
using testing::World;

// Builds the shape's classifier the way every outward-normal query does.
void askNormals(const geom::ShapePtr& shape) {
  auto faces = geom::faceList(shape);
  ASSERT_TRUE(faces.ok());
  ASSERT_TRUE(geom::holdsClassifier(shape));
}

TEST(RebuildLifetime, ASupersededStateLetsItsMeshAndClassifierGo) {
  World w;
  const Id a = w.body();
  const Id other = w.body();
  const geom::ShapePtr first = w.cache.outputs.at(a).bodies[0].shape;
  const geom::ShapePtr untouched = w.cache.outputs.at(other).bodies[0].shape;
  const std::weak_ptr<MeshData const> firstMesh = w.cache.outputs.at(a).bodies[0].mesh;

  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  askNormals(first);
  askNormals(untouched);
  // Live states keep both.
  EXPECT_FALSE(firstMesh.expired());
  EXPECT_EQ(w.cache.outputs.at(a).bodies[0].mesh, w.cache.meshes.at(a));

  // A handle given out for the first state, as a mesh event hands it to a client.
  MeshPtr handle = w.cache.meshes.at(a);
  const Id moved = w.change(a, {{}, {bodyOf(a, boxShape(a, 20))}, {}});
  w.d.reevaluate = true;
  r = w.pump();
  expectSettled(w.d, w.cache, r);
  ASSERT_NE(w.cache.bodyShape(a), first);
  const BodyOutput& kept = w.cache.outputs.at(a).bodies[0];
  EXPECT_EQ(kept.shape, first) << "the face oracle still replays the state";
  EXPECT_EQ(kept.mesh, nullptr);
  EXPECT_FALSE(geom::holdsClassifier(first));
  EXPECT_TRUE(geom::holdsClassifier(untouched)) << "a live body keeps its classifier";
  EXPECT_NE(w.cache.meshes.at(other), nullptr);
  EXPECT_FALSE(firstMesh.expired()) << "the handle still holds it";
  handle.reset();
  EXPECT_TRUE(firstMesh.expired());

  // The released state still answers, building its classifier again on demand.
  auto again = geom::faceList(first);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->size(), 6u);

  // Suppressing the later feature makes the first state live again: meshed anew, reported as a
  // changed mesh, and kept with its output for the next replays.
  w.f(moved).suppressed = true;
  w.d.reevaluate = true;
  r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(w.cache.bodyShape(a), first);
  ASSERT_EQ(r.meshes.size(), 1u);
  EXPECT_EQ(r.meshes[0].body, a);
  ASSERT_NE(r.meshes[0].mesh, nullptr);
  EXPECT_GT(r.meshes[0].mesh->indices.size(), 0u);
  EXPECT_EQ(w.cache.outputs.at(a).bodies[0].mesh, r.meshes[0].mesh);
  w.d.reevaluate = true;
  r = w.pump();
  EXPECT_TRUE(r.meshes.empty()) << "replays hand out the same mesh object";
}

}  // namespace
}  // namespace dulko::rebuild
