// A body state that a later pump replaced is held by nothing of the engine's: the mesh a client
// took with a mesh event lives exactly as long as the client's handle.
#include <gtest/gtest.h>

#include <memory>

#include "tests/capi/body_fixtures.h"

namespace dulko::capi {
namespace {

class StateLifetime : public testing::BodyTest {
 protected:
  // Pumps and takes the mesh handle of the event for `body`; every other event is dropped.
  DkMesh* pumpAndTake(Id body) {
    dk_engine_pump(e);
    DkMesh* taken = nullptr;
    DkEvent* event = nullptr;
    while (dk_engine_poll_event(e, &event) == DK_STATUS_OK && event != nullptr) {
      if (dk_event_kind(event) == DK_EVENT_MESH && dk_event_subject(event) == body) taken = dk_event_take_mesh(event);
      dk_event_free(event);
    }
    return taken;
  }
};

TEST_F(StateLifetime, AReplacedMeshLivesAsLongAsItsHandle) {
  const Id sketch = rectSketch(0, 0, 10, 10);
  const Id box = apply(extrudeOf(sketch, "5"));
  DkMesh* first = pumpAndTake(box);
  ASSERT_NE(first, nullptr);
  const std::weak_ptr<MeshData const> firstData = first->mesh;
  const geom::ShapePtr firstShape = shape(box);

  ASSERT_TRUE(geom::faceList(firstShape).ok());  // builds its classifier
  ASSERT_TRUE(geom::holdsClassifier(firstShape));

  // A pad joined on top replaces the body's state, twice over.
  for (const char* height : {"9", "12"}) {
    const Id top = rectSketch(2, 2, 4, 4);
    doc::Command join = extrudeOf(top, height);
    join.op = doc::ExtrudeOp::join;
    join.ids = {box};
    apply(std::move(join));
    DkMesh* later = pumpAndTake(box);
    ASSERT_NE(later, nullptr);
    dk_mesh_release(later);
  }
  ASSERT_NE(shape(box), firstShape);
  EXPECT_FALSE(geom::holdsClassifier(firstShape));
  EXPECT_FALSE(firstData.expired()) << "the client's handle holds the mesh";
  EXPECT_EQ(firstData.use_count(), 1) << "and nothing else does";
  dk_mesh_release(first);
  EXPECT_TRUE(firstData.expired());
  // The live state's mesh stays with the engine.
  EXPECT_NE(e->cache.meshes.at(box), nullptr);
}

}  // namespace
}  // namespace dulko::capi
