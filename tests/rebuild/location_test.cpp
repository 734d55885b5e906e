// A body moved many times carries one composed location, never a chain of them.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace dulko::rebuild
