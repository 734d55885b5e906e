// What lies behind the bodies in the kernel: a body moved many times carries one composed
// location, never a chain of them; a body whose final state cannot be meshed.
#include <gtest/gtest.h>

#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include "geom/occt_shape.h"
#include "tests/rebuild/model_fixtures.h"

namespace dulko::rebuild {
namespace {

int depth(TopLoc_Location location) {
  int items = 0;
  for (; !location.IsIdentity(); location = location.NextLocation()) ++items;
  return items;
}

TEST(MovedBodies, TwentyMovesLeaveOneLocationAndTheNamesInPlace) {
  testing::Model m;
  Id pad = m.pad(0, 0, 10, 10, "5");
  for (int i = 0; i < 20; ++i) m.move(doc::CommandKind::CreateMove, pad, {"1", "0", "0", "0", "0", "3"});
  m.pump();
  ASSERT_EQ(m.f(pad).state, doc::FeatureState::ok);
  EXPECT_LE(depth(m.shape(pad)->shape.Location()), 1);
  auto names = geom::faceNameList(m.shape(pad));
  ASSERT_TRUE(names.ok());
  ASSERT_EQ(names->size(), 6u);
  for (const FaceIdentity& n : *names) EXPECT_EQ(n.maker, pad);
  EXPECT_NEAR(m.volume(pad), 500, 1e-4);
  // Sixty degrees about z in all, then twenty to the side along the turned x axes.
  EXPECT_NEAR(m.box(pad)[2], 0, 1e-6);
}

// A state that cannot be meshed fails the feature that made it; the body keeps what the last
// pump showed, and no mesh event is sent.
TEST(FinalMeshes, AStateThatCannotBeMeshedFailsTheFeatureThatMadeIt) {
  testing::World w;
  Id body = w.body();
  w.d.reevaluate = true;
  Report first = w.pump();
  ASSERT_EQ(first.meshes.size(), 1u);
  const auto shape = w.cache.bodyShape(body);
  const auto mesh = w.cache.meshes.at(body);

  geom::Shape hollow;
  TopoDS_Compound nothing;
  BRep_Builder().MakeCompound(nothing);
  hollow.shape = nothing;
  Id change = w.change(body, FeatureOutput{{}, {{body, geom::detail::makeShapePtr(std::move(hollow)), nullptr}}, {}});
  w.d.reevaluate = true;
  Report r = w.pump();
  EXPECT_EQ(r.failed, (std::vector<Id>{change}));
  EXPECT_EQ(w.f(change).state, doc::FeatureState::failed);
  EXPECT_EQ(w.f(change).failure, "tessellation produced nothing");
  EXPECT_FALSE(w.cache.outputs.contains(change));
  EXPECT_TRUE(r.meshes.empty());
  EXPECT_EQ(r.bodies, (std::vector<Id>{body}));
  EXPECT_EQ(w.cache.meshes.at(body), mesh);
  EXPECT_EQ(w.cache.bodyShape(body), shape);
  testing::expectSettled(w.d, w.cache, r);
}

// A body no pump has shown has nothing to fall back to: it leaves the list, so no export writes
// the shape its failed feature left.
TEST(FinalMeshes, AFirstStateThatCannotBeMeshedLeavesNoBody) {
  testing::World w;
  Id kept = w.body();
  geom::Shape hollow;
  TopoDS_Compound nothing;
  BRep_Builder().MakeCompound(nothing);
  hollow.shape = nothing;
  Id body = w.body();
  w.store(body, FeatureOutput{{}, {{body, geom::detail::makeShapePtr(std::move(hollow)), nullptr}}, {}});
  w.d.reevaluate = true;
  Report r = w.pump();
  EXPECT_EQ(r.failed, (std::vector<Id>{body}));
  EXPECT_EQ(w.f(body).state, doc::FeatureState::failed);
  EXPECT_EQ(w.f(body).failure, "tessellation produced nothing");
  EXPECT_EQ(r.bodies, (std::vector<Id>{kept}));
  EXPECT_FALSE(w.cache.shapes.contains(body));
  EXPECT_FALSE(w.cache.meshes.contains(body));
  testing::expectSettled(w.d, w.cache, r);
}

}  // namespace
}  // namespace dulko::rebuild
