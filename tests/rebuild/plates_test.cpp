// A model of many plates edited in one block: the other blocks are replayed, not rebuilt, and
// keep their meshes.
#include <gtest/gtest.h>

#include <algorithm>

#include "geom/measure.h"
#include "tests/rebuild/plates_model.h"

namespace dulko::rebuild {
namespace {

TEST(RebuildPlates, EditingOneBlocksPadRebuildsOnlyThatBlocksLaterFeatures) {
  testing::PlatesModel m(7);
  ASSERT_EQ(m.refused, "");
  ASSERT_EQ(m.blocks.size(), 7u);
  m.pumpAfterLoad();
  ASSERT_EQ(m.refused, "");
  const auto& five = m.blocks[5];
  ASSERT_EQ(five.features.size(), 10u);
  EXPECT_EQ(five.features[2], five.plate);
  ASSERT_TRUE(m.setDimension(five.padDistance, "12"));
  Report r = m.pump();
  EXPECT_EQ(m.refused, "");
  // The pad and everything after it in block 5; the datum plane and the sketch under the pad stay.
  EXPECT_EQ(r.rebuilt, std::vector<Id>(five.features.begin() + 2, five.features.end()));
  ASSERT_EQ(r.meshes.size(), 1u);
  EXPECT_EQ(r.meshes[0].body, five.plate);
  EXPECT_EQ(r.bodies.size(), 7u);
  auto box = geom::bounds(m.cache.bodyShape(five.plate));
  ASSERT_TRUE(box.ok());
  EXPECT_NEAR((*box)[5], 32, 0.2);  // the box has a small gap
}

}  // namespace
}  // namespace dulko::rebuild
